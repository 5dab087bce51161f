#pragma once

// Real folders, files and environment for the shell service tests.

#include "core/base/error.hpp"
#include "core/json/json.hpp"
#include "test_environment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace tallyhour::shell::testing {

namespace fs = std::filesystem;

using tallyhour::testing::ScopedEnv;
using tallyhour::testing::TempDir;

// Sets the umask for one test.
class ScopedUmask {
public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
  mode_t old_;
};

inline void writeFile(const fs::path& path, std::string_view bytes)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out)
    throw std::runtime_error("cannot write " + path.string());
}

inline std::string readFile(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A result's error code, or "(success)".
inline std::string errorOf(const Result<Json>& result)
{
  return result ? "(success)" : result.error().code;
}

} // namespace tallyhour::shell::testing
