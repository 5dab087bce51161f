#include "core/crypto/reencrypt.hpp"

#include "core/crypto/envelope.hpp"
#include "core/json/json.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace tallyhour {
namespace {

SecretKey keyFilledWith(char fill)
{
  return std::move(*SecretKey::fromBytes(std::string(SecretKey::size, fill)));
}

// Parameters of a key made from raw bytes: re-encryption only stores them, so any valid record does.
DataCryptoParams paramsFor(char fill)
{
  return {310000, std::string(16, fill), {std::string(12, fill), std::string(20, fill)}};
}

DataEncryption encryptionFor(char fill)
{
  return {keyFilledWith(fill), paramsFor(fill)};
}

struct StoredRecord {
  std::int64_t revision;
  Json data; // plain state or a stored envelope
};

// Storage reduced to what re-encryption touches, encrypting and decrypting with the real envelope
// code. The `failAt`-th write (counting from 1) fails; with `failAfter`, every later write too.
class FakeStore : public ReencryptionStore {
public:
  std::map<std::string, StoredRecord> records;
  std::vector<std::string> order; // the order readAll hands the records out
  std::optional<SecretKey> key;
  std::optional<std::string> storedParameters;
  int failAt = 0;
  bool failAfter = false;
  bool failParameters = false;
  int writes = 0;
  std::vector<std::optional<std::string>> parametersAtWrite;

  void put(const std::string& id, std::int64_t revision, const std::string& text)
  {
    order.push_back(id);
    records[id] = {revision, key ? *encryptData(text, *key) : *parseJson(text)};
  }

  // The plain text of a record, read with `with` the way start-up reads it.
  std::string read(const std::string& id, const SecretKey* with) const
  {
    const Json& data = records.at(id).data;
    if (!isEnvelope(data))
      return dumpJson(data);
    if (!with)
      return "(encrypted)";
    const auto plain = decryptData(data, *with);
    return plain ? *plain : "(" + plain.error().code + ")";
  }

  Result<std::vector<PlainRecord>> readAll() override
  {
    std::vector<PlainRecord> plain;
    for (const std::string& id : order)
      plain.push_back({id, records.at(id).revision, read(id, key ? &*key : nullptr)});
    return plain;
  }

  Result<void> write(const PlainRecord& record, std::int64_t revision) override
  {
    ++writes;
    parametersAtWrite.push_back(storedParameters);
    if (writes == failAt || (failAfter && writes > failAt))
      return fail("write-failed", "disk full");
    records[record.id] = {revision, key ? *encryptData(record.text, *key) : *parseJson(record.text)};
    return {};
  }

  std::optional<std::string> parameters() const override { return storedParameters; }

  Result<void> setParameters(const std::optional<std::string>& text) override
  {
    if (failParameters)
      return fail("settings-full", "quota");
    storedParameters = text;
    return {};
  }

  std::optional<SecretKey> swapKey(std::optional<SecretKey> next) override
  {
    std::optional<SecretKey> previous = std::move(key);
    key = std::move(next);
    return previous;
  }
};

const std::string kActive = R"({"version":6,"projects":[{"id":"p-1","name":"Active"}]})";
const std::string kOther = R"({"version":6,"projects":[{"id":"p-2","name":"Other"}]})";
const std::string kRegistry = R"({"workspaces":[{"id":"ws_a"},{"id":"ws_b"}]})";

enum class Start { Plain, Encrypted };

// Active workspace at revision 7, another workspace at 3, the registry at 2; encrypted under key 'a'
// with parameters 'a' when the run starts from encryption.
void fill(FakeStore& store, Start start)
{
  if (start == Start::Encrypted) {
    store.key = keyFilledWith('a');
    store.storedParameters = dataCryptoParamsText(paramsFor('a'));
  }
  store.put("current", 7, kActive);
  store.put("ws:ws_b", 3, kOther);
  store.put("workspaces", 2, kRegistry);
}

TEST(ReencryptAll, SwitchingOnEncryptsEveryRecordAfterStoringTheParameters)
{
  FakeStore store;
  fill(store, Start::Plain);
  ASSERT_TRUE(reencryptAll(store, encryptionFor('b')));

  const std::string params = dataCryptoParamsText(paramsFor('b'));
  EXPECT_EQ(store.parameters(), params);
  EXPECT_EQ(store.parametersAtWrite, (std::vector<std::optional<std::string>>(3, params)));
  const SecretKey b = keyFilledWith('b');
  for (const auto& [id, text, revision] :
       {std::tuple{"current", kActive, 8}, std::tuple{"ws:ws_b", kOther, 4},
        std::tuple{"workspaces", kRegistry, 3}}) {
    EXPECT_TRUE(isEnvelope(store.records.at(id).data)) << id;
    EXPECT_EQ(store.read(id, &b), text) << id;
    EXPECT_EQ(store.records.at(id).revision, revision) << id;
  }
}

TEST(ReencryptAll, ChangingThePasswordMovesEveryRecordToTheNewKey)
{
  FakeStore store;
  fill(store, Start::Encrypted);
  ASSERT_TRUE(reencryptAll(store, encryptionFor('c')));

  EXPECT_EQ(store.parameters(), dataCryptoParamsText(paramsFor('c')));
  const SecretKey a = keyFilledWith('a');
  const SecretKey c = keyFilledWith('c');
  for (const std::string id : {"current", "ws:ws_b", "workspaces"}) {
    EXPECT_EQ(store.read(id, &a), "(decryption-failed)") << id;
    EXPECT_NE(store.read(id, &c), "(decryption-failed)") << id;
  }
  EXPECT_EQ(store.read("current", &c), kActive);
}

TEST(ReencryptAll, SwitchingOffLeavesPlainRecordsAtAHigherRevisionAndRemovesTheParameters)
{
  FakeStore store;
  fill(store, Start::Encrypted);
  const std::string before = *store.storedParameters;
  ASSERT_TRUE(reencryptAll(store, std::nullopt));

  // The parameters stay while the records are rewritten, so a run cut short can still be unlocked.
  EXPECT_EQ(store.parametersAtWrite, (std::vector<std::optional<std::string>>(3, before)));
  EXPECT_EQ(store.parameters(), std::nullopt);
  EXPECT_FALSE(store.key.has_value());
  for (const auto& [id, text, revision] :
       {std::tuple{"current", kActive, 8}, std::tuple{"ws:ws_b", kOther, 4},
        std::tuple{"workspaces", kRegistry, 3}}) {
    EXPECT_FALSE(isEnvelope(store.records.at(id).data)) << id;
    EXPECT_EQ(store.read(id, nullptr), text) << id;
    EXPECT_EQ(store.records.at(id).revision, revision) << id;
  }
}

struct Switch {
  const char* name;
  Start start;
  std::optional<char> next; // key and parameters to switch to; nullopt switches off
};
const Switch kSwitches[] = {
    {"switch on", Start::Plain, 'b'},
    {"change password", Start::Encrypted, 'c'},
    {"switch off", Start::Encrypted, std::nullopt},
};

std::optional<DataEncryption> target(const Switch& s)
{
  return s.next ? std::optional(encryptionFor(*s.next)) : std::nullopt;
}

// A failed write after some records were rewritten leaves every record readable with the previous
// key and the previous parameters in place, whichever write fails and whatever the switch was.
TEST(ReencryptAll, AFailedWriteRestoresThePreviousKeyParametersAndRecords)
{
  for (const Switch& s : kSwitches) {
    for (int failAt = 1; failAt <= 3; ++failAt) {
      SCOPED_TRACE(std::string(s.name) + ", write " + std::to_string(failAt) + " fails");
      FakeStore store;
      fill(store, s.start);
      store.failAt = failAt;
      const std::optional<std::string> parametersBefore = store.storedParameters;

      const auto result = reencryptAll(store, target(s));
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().code, "write-failed");

      EXPECT_EQ(store.parameters(), parametersBefore);
      const bool encrypted = s.start == Start::Encrypted;
      const std::optional<SecretKey> previous = encrypted ? std::optional(keyFilledWith('a')) : std::nullopt;
      const SecretKey* with = previous ? &*previous : nullptr;
      for (const auto& [id, text] : {std::pair{"current", kActive}, std::pair{"ws:ws_b", kOther},
                                     std::pair{"workspaces", kRegistry}}) {
        EXPECT_EQ(store.read(id, with), text) << id;
        EXPECT_EQ(isEnvelope(store.records.at(id).data), encrypted) << id;
      }
      // The active record and those rewritten before the failure were written again at + 2; the
      // rest were not touched.
      EXPECT_EQ(store.records.at("current").revision, 9);
      EXPECT_EQ(store.records.at("ws:ws_b").revision, failAt == 3 ? 5 : 3);
      EXPECT_EQ(store.records.at("workspaces").revision, 2);

      // The previous key is loaded again: later saves write what it reads.
      ASSERT_TRUE(store.write({"current", 9, kOther}, 10));
      EXPECT_EQ(store.read("current", with), kOther);
    }
  }
}

TEST(ReencryptAll, FailuresWhileRollingBackAreIgnoredAndTheFirstFailureIsReported)
{
  for (const Switch& s : kSwitches) {
    SCOPED_TRACE(s.name);
    FakeStore store;
    fill(store, s.start);
    store.failAt = 2;
    store.failAfter = true; // the rollback's writes fail as well
    const std::optional<std::string> parametersBefore = store.storedParameters;

    const auto result = reencryptAll(store, target(s));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "write-failed");
    EXPECT_EQ(store.writes, 3); // two of the run, one of the rollback
    EXPECT_EQ(store.parameters(), parametersBefore);
    EXPECT_EQ(store.key.has_value(), s.start == Start::Encrypted);
  }
}

TEST(ReencryptAll, ParametersThatCannotBeStoredChangeNothing)
{
  FakeStore store;
  fill(store, Start::Encrypted);
  store.failParameters = true;
  const std::map<std::string, StoredRecord> before = store.records;

  const auto result = reencryptAll(store, encryptionFor('c'));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().code, "settings-full");
  EXPECT_EQ(store.writes, 0);
  EXPECT_EQ(store.read("current", &*store.key), kActive);
  EXPECT_EQ(store.records.at("current").revision, before.at("current").revision);
}

TEST(ReencryptAll, ReadFailuresAreReportedBeforeAnythingChanges)
{
  struct Refusing final : FakeStore {
    Result<std::vector<PlainRecord>> readAll() override
    {
      return fail("data-encryption-needs-indexeddb", "degraded mode");
    }
  } store;
  fill(store, Start::Plain);
  const auto result = reencryptAll(store, encryptionFor('b'));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().code, "data-encryption-needs-indexeddb");
  EXPECT_EQ(store.parameters(), std::nullopt);
  EXPECT_EQ(store.writes, 0);
  EXPECT_FALSE(store.key.has_value());
}

} // namespace
} // namespace tallyhour
