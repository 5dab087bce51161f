#pragma once

#include "core/plugins/host_services.hpp"

#include "https_test_server.hpp"

#include <string>
#include <string_view>

namespace tallyhour::test {

// A plugin's GET of `path` on the HTTPS test server, under the name the test network gives it.
inline PluginHttpRequest testServerRequest(std::string_view path)
{
  PluginHttpRequest request;
  request.url = std::string("https://") + testApiHost + std::string(path);
  return request;
}

} // namespace tallyhour::test
