#include "core/storage/settings_store.hpp"

#include "test_environment.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tallyhour {
namespace {

using testing::TempDir;

// Both parts of the settings store keep the same promises.
struct Part {
  const char* name;
  std::function<std::unique_ptr<KeyValueStore>(const TempDir&, std::size_t quota)> open;
};

const Part parts[] = {
    {"persistent",
     [](const TempDir& dir, std::size_t quota) -> std::unique_ptr<KeyValueStore> {
       auto store = SettingsStore::open(dir / "settings.sqlite3", quota);
       return store ? std::make_unique<SettingsStore>(std::move(*store)) : nullptr;
     }},
    {"session",
     [](const TempDir&, std::size_t quota) -> std::unique_ptr<KeyValueStore> {
       return std::make_unique<SessionStore>(quota);
     }},
};

class KeyValueStoreTest : public ::testing::TestWithParam<Part> {
protected:
  TempDir dir;
};

TEST_P(KeyValueStoreTest, RefusesWhatWouldPassTheQuotaAndKeepsWhatWasThere)
{
  // Quota 20 bytes, counted as UTF-8 bytes of keys and values.
  auto store = GetParam().open(dir, 20);
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->set("a", "123456789").has_value()); // 10 bytes
  ASSERT_TRUE(store->set("b", "12345678").has_value());  // 9 more: 19
  const auto full = store->set("c", "1");                // 21: one byte too many
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error().code, "storage-full");
  EXPECT_EQ(store->get("c").value(), std::nullopt);

  // Replacing a value counts the new size instead of the old one, in both directions.
  EXPECT_TRUE(store->set("a", "1234567890").has_value()); // exactly 20
  EXPECT_FALSE(store->set("a", "12345678901").has_value());
  EXPECT_EQ(store->get("a").value(), "1234567890");
  EXPECT_TRUE(store->set("a", "äöü").has_value()); // 6 bytes + key: 7, total 16
  EXPECT_TRUE(store->set("c", "12").has_value());  // 19
  ASSERT_TRUE(store->remove("b").has_value());
  EXPECT_TRUE(store->set("d", "12345678").has_value());
  EXPECT_EQ(store->keys("").value(), (std::vector<std::string>{"a", "c", "d"}));
}

TEST_P(KeyValueStoreTest, ListsKeysByPrefixInOrderAndTakesKeysAsData)
{
  auto store = GetParam().open(dir, KeyValueStore::defaultQuota);
  ASSERT_TRUE(store);
  for (const char* key : {"tallyhour-file|current|b", "tallyhour-file|current|a", "tallyhour-v1",
                          "tallyhour-file%", "x'; DROP TABLE settings; --"})
    ASSERT_TRUE(store->set(key, key).has_value());
  EXPECT_EQ(store->keys("tallyhour-file|").value(),
            (std::vector<std::string>{"tallyhour-file|current|a", "tallyhour-file|current|b"}));
  EXPECT_EQ(store->keys("tallyhour-file%").value(), (std::vector<std::string>{"tallyhour-file%"}));
  EXPECT_EQ(store->get("x'; DROP TABLE settings; --").value(), "x'; DROP TABLE settings; --");
  EXPECT_EQ(store->get("missing").value(), std::nullopt);
  EXPECT_TRUE(store->remove("missing").has_value());
}

INSTANTIATE_TEST_SUITE_P(Parts, KeyValueStoreTest, ::testing::ValuesIn(parts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsStoreTest, IsSharedThroughTheFileAndNoticesOtherWriters)
{
  const TempDir dir;
  auto first = SettingsStore::open(dir / "settings.sqlite3");
  auto second = SettingsStore::open(dir / "settings.sqlite3");
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->set("tallyhour-theme", "dark").has_value());
  EXPECT_FALSE(first->changedElsewhere().value()) << "its own writes are no news";
  EXPECT_TRUE(second->changedElsewhere().value());
  EXPECT_EQ(second->get("tallyhour-theme").value(), "dark");
  EXPECT_FALSE(second->changedElsewhere().value());
}

} // namespace
} // namespace tallyhour
