/*
 * Checks per-device plugin secrets, kept in the plugin's settings under deviceSecrets and gated by
 * EncryptedStorage. storeDeviceSecrets writes them only when encrypted storage is allowed, and
 * readDeviceSecrets hands them out only then. removeDeviceSecrets drops them and reports whether
 * anything was removed. The StoreFixture supplies load, store, the recorded changes and
 * expectRefused.
 */
#include "core/crypto/device_secrets.hpp"

#include "store_fixture.hpp"

namespace tallyhour {
namespace {

using DeviceSecrets = testing::StoreFixture;

// Mail settings with a device secret already stored.
const char* kWorkspace =
    R"({"plugins":{"settings":{"tallyhour.mail":{"host":"mail.example.test","deviceSecrets":{"smtpPassword":"old"}}}}})";

TEST_F(DeviceSecrets, StoredOnlyWhileEncryptedStorageIsAllowed)
{
  load(R"({"plugins":{"settings":{"tallyhour.mail":{"host":"mail.example.test"}}}})");
  const Json secrets = {{"smtpPassword", "s3cret"}};

  const Error refused = expectRefused(
      [&] { return storeDeviceSecrets(*store, "tallyhour.mail", secrets, EncryptedStorage::NotAllowed); });
  EXPECT_EQ(refused.code, "device-secrets-not-allowed");

  ASSERT_TRUE(storeDeviceSecrets(*store, "tallyhour.mail", secrets, EncryptedStorage::Allowed));
  // The secrets sit beside the other settings, which stay untouched.
  const Json expected = {{"host", "mail.example.test"}, {"deviceSecrets", secrets}};
  EXPECT_EQ(store->getPluginSettings("tallyhour.mail"), expected);
  EXPECT_EQ(readDeviceSecrets(*store, "tallyhour.mail", EncryptedStorage::Allowed), secrets);
}

TEST_F(DeviceSecrets, LeftOverSecretsAreNotHandedOutWithoutEncryptionAndRemovedOnRequest)
{
  load(kWorkspace);
  // While encryption is not allowed, secrets in the store come back as an empty object.
  EXPECT_EQ(readDeviceSecrets(*store, "tallyhour.mail", EncryptedStorage::NotAllowed), Json::object());
  EXPECT_EQ(readDeviceSecrets(*store, "tallyhour.mail", EncryptedStorage::Allowed),
            (Json{{"smtpPassword", "old"}}));

  EXPECT_EQ(removeDeviceSecrets(*store, "tallyhour.mail"), true);
  EXPECT_EQ(store->getPluginSettings("tallyhour.mail"), (Json{{"host", "mail.example.test"}}));
  const auto changesAfterRemoval = changes.size();
  EXPECT_EQ(removeDeviceSecrets(*store, "tallyhour.mail"), false);
  EXPECT_EQ(removeDeviceSecrets(*store, "tallyhour.calendar"), false);
  // The two removals that found nothing recorded no change.
  EXPECT_EQ(changes.size(), changesAfterRemoval);
}

TEST_F(DeviceSecrets, BadArgumentsChangeNothing)
{
  load(kWorkspace);
  struct Case {
    std::function<Result<void>()> operation;
    const char* code;
  };
  const Case cases[] = {
      {[&] { return storeDeviceSecrets(*store, "tallyhour.mail", "s3cret", EncryptedStorage::Allowed); },
       "invalid-device-secrets"},
      {[&] { return storeDeviceSecrets(*store, "tallyhour.mail", Json::array(), EncryptedStorage::Allowed); },
       "invalid-device-secrets"},
      {[&] { return storeDeviceSecrets(*store, "", Json::object(), EncryptedStorage::Allowed); },
       "pluginIdRequired"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(expectRefused(c.operation).code, c.code);
  // Removing under __proto__ reports nothing removed, and reading with an empty plugin id gives no
  // result.
  EXPECT_FALSE(removeDeviceSecrets(*store, "__proto__"));
  EXPECT_FALSE(readDeviceSecrets(*store, "", EncryptedStorage::Allowed));
}

} // namespace
} // namespace tallyhour
