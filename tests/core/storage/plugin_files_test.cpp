#include "core/storage/plugin_files.hpp"

#include "storage_fixture.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace tallyhour {
namespace {

using testing::StorageFixture;

// The files of plugins keep the same rules in the workspace database and, in degraded mode, in the
// settings store.
struct Backend {
  const char* name;
  StartMode mode;
};

const Backend backends[] = {{"database", StartMode::normal}, {"settingsStore", StartMode::limited}};

class PluginFilesTest : public StorageFixture, public ::testing::WithParamInterface<Backend> {
protected:
  PluginFiles start(std::size_t quota = KeyValueStore::defaultQuota)
  {
    storage = std::make_unique<Storage>(context(quota));
    if (auto loaded = storage->initialise(GetParam().mode); !loaded)
      throw std::runtime_error(loaded.error().message);
    auto files = storage->files();
    if (!files)
      throw std::runtime_error(files.error().message);
    return *files;
  }

  std::unique_ptr<Storage> storage;
};

TEST_P(PluginFilesTest, AcceptsNamesOfWordCharactersDotsHyphensAndSlashesOnly)
{
  struct Case {
    std::string pluginId;
    std::string name;
    bool accepted;
  };
  const Case cases[] = {
      {"tallyhour.notes", "../a", true}, // a name is part of a key, never a path
      {"tallyhour.notes", "exports/2026-01_week.json", true},
      {"tallyhour.notes", std::string(200, 'n'), true},
      {"tallyhour.notes", "a b", false},
      {"tallyhour.notes", "", false},
      {"tallyhour.notes", std::string(201, 'n'), false},
      {"tallyhour.notes", "notiz-ä", false},
      {"tallyhour.notes", "a|b", false},
      {"tallyhour.notes", "a\nb", false},
      {"", "a", false},
      {"tallyhour.notes|other", "a", false}, // would reach into another plugin's names
  };
  auto files = start();
  for (const auto& c : cases) {
    const auto written = files.write(c.pluginId, c.name, "text of " + c.name);
    const auto read = files.read(c.pluginId, c.name);
    if (c.accepted) {
      ASSERT_TRUE(written.has_value()) << c.name << ": " << written.error().message;
      EXPECT_EQ(read.value(), "text of " + c.name);
    } else {
      ASSERT_FALSE(written.has_value()) << c.name;
      EXPECT_EQ(written.error().code, "file-name-invalid") << c.name;
      ASSERT_FALSE(read.has_value()) << c.name;
      EXPECT_EQ(read.error().code, "file-name-invalid") << c.name;
      EXPECT_EQ(files.remove(c.pluginId, c.name).error().code, "file-name-invalid") << c.name;
    }
  }
  // Nothing but the accepted names arrived.
  EXPECT_EQ(files.list("tallyhour.notes", "").value().size(), 3u);
  EXPECT_EQ(files.list("", "").error().code, "file-name-invalid");
}

TEST_P(PluginFilesTest, HoldsAtMostFiveMebibytesCountedInUtf8Bytes)
{
  constexpr std::size_t limit = 5 * 1024 * 1024;
  auto files = start();
  ASSERT_TRUE(files.write("p", "big", std::string(limit, 'x')).has_value());
  EXPECT_EQ(files.list("p", "big").value().front().size, static_cast<std::int64_t>(limit));

  // Fewer characters than the limit, but more bytes: each "ä" takes two.
  std::string umlauts;
  for (std::size_t i = 0; i < limit / 2 + 1; ++i)
    umlauts += "ä";
  for (const auto& tooLarge : {std::string(limit + 1, 'y'), umlauts}) {
    const auto refused = files.write("p", "big", tooLarge);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, "file-too-large");
  }
  EXPECT_EQ(files.read("p", "big").value(), std::string(limit, 'x')) << "a refused write keeps the old text";
}

TEST_P(PluginFilesTest, ListsByNamePrefixPerPluginAndWorkspace)
{
  auto files = start();
  clock.set(1000);
  ASSERT_TRUE(files.write("p", "b/2", "zwei").has_value());
  clock.set(2000);
  ASSERT_TRUE(files.write("p", "a_1", "äh").has_value()); // three bytes
  ASSERT_TRUE(files.write("p", "ax1", "x").has_value());
  ASSERT_TRUE(files.write("p", "b/1", "eins").has_value());
  ASSERT_TRUE(files.write("q", "b/3", "other plugin").has_value());
  // Another workspace's files, through a connection of their own.
  auto db = database();
  auto settings = SettingsStore::open(folder() / "settings.sqlite3");
  ASSERT_TRUE(settings.has_value());
  PluginFiles other = GetParam().mode == StartMode::normal ? PluginFiles(db, "ws:ws_other", clock)
                                                           : PluginFiles(*settings, "ws:ws_other", clock);
  ASSERT_TRUE(other.write("p", "b/9", "elsewhere").has_value());

  using Info = PluginFileInfo;
  EXPECT_EQ(files.list("p", "").value(),
            (std::vector<Info>{{"a_1", 3, 2000}, {"ax1", 1, 2000}, {"b/1", 4, 2000}, {"b/2", 4, 1000}}));
  EXPECT_EQ(files.list("p", "b/").value(), (std::vector<Info>{{"b/1", 4, 2000}, {"b/2", 4, 1000}}));
  EXPECT_EQ(files.list("p", "a_").value(), (std::vector<Info>{{"a_1", 3, 2000}})) << "no wildcards";
  EXPECT_EQ(files.list("p", "%").value(), std::vector<Info>{});
  EXPECT_EQ(files.read("p", "missing").value(), std::nullopt);

  ASSERT_TRUE(files.remove("p", "b/1").has_value());
  EXPECT_EQ(files.read("p", "b/1").value(), std::nullopt);
  EXPECT_TRUE(files.remove("p", "b/1").has_value()) << "removing a missing file is no error";
  EXPECT_EQ(files.list("p", "b/").value().size(), 1u);

  ASSERT_TRUE(files.removeAll().has_value());
  EXPECT_EQ(files.list("p", "").value(), std::vector<Info>{});
  EXPECT_EQ(files.list("q", "").value(), std::vector<Info>{});
  EXPECT_EQ(other.read("p", "b/9").value(), "elsewhere") << "another workspace keeps its files";
}

TEST(PluginFilesDegradedTest, AFullSettingsStoreRefusesTheFileAndKeepsTheOldText)
{
  const testing::TempDir dir;
  testing::FixedClock clock;
  auto settings = SettingsStore::open(dir / "settings.sqlite3", 400);
  ASSERT_TRUE(settings.has_value());
  PluginFiles files(*settings, "current", clock);
  ASSERT_TRUE(files.write("p", "a", "small").has_value());
  const auto refused = files.write("p", "a", std::string(400, 'x'));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "file-not-saved");
  EXPECT_EQ(files.read("p", "a").value(), "small");
}

INSTANTIATE_TEST_SUITE_P(Backends, PluginFilesTest, ::testing::ValuesIn(backends),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tallyhour
