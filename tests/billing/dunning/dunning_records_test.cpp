/*
 * Tests how stored dunning settings and per-invoice dunning records are read from loosely typed
 * JSON. Each field is checked or clamped, and anything unusable falls back to its default. Writing
 * a value with `toJson` and reading it back must give it unchanged. The helpers `recordReminder`,
 * `markPaid` and `markUnpaid` are checked for sorting reminders by date and for leaving untouched
 * fields alone.
 */
#include "billing/dunning/dunning_records.hpp"

#include <gtest/gtest.h>

namespace tallyhour::dunning {
namespace {

TEST(DunningSettingsTest, NormalisesEveryField)
{
  struct Case {
    Json stored;
    DunningSettings expected;
  };
  const DunningSettings defaults;
  const auto with = [&](auto change) {
    DunningSettings settings = defaults;
    change(settings);
    return settings;
  };
  // Each case pairs stored JSON with the settings it must yield. `with` changes one field of the
  // defaults.
  const Case cases[] = {
      {Json(nullptr), defaults},
      {Json::array({1, 2}), defaults},
      {{{"interestRatePa", 9.125}}, with([](auto& s) { s.interestRateHundredths = 913; })},
      {{{"interestRatePa", -1}}, defaults},
      {{{"interestRatePa", "12"}}, defaults},
      {{{"interestRatePa", 1e300}}, with([](auto& s) { s.interestRateHundredths = maxRateHundredths; })},
      {{{"gracePeriodDays", 7.9}}, with([](auto& s) { s.gracePeriodDays = 7; })},
      {{{"gracePeriodDays", -3}}, defaults},
      {{{"gracePeriodDays", 1e12}}, with([](auto& s) { s.gracePeriodDays = maxDays; })},
      {{{"includeFlatFee", true}, {"flatFee", 40.005}}, with([](auto& s) {
         s.includeFlatFee = true;
         s.flatFee = 4001;
       })},
      {{{"includeFlatFee", "yes"}, {"flatFee", -5}}, defaults},
      {{{"reminderDeadlineDays", 0}}, with([](auto& s) { s.reminderDeadlineDays = 1; })},
      {{{"reminderDeadlineDays", "x"}}, defaults},
      {{{"reservePercent", 150}}, with([](auto& s) { s.reservePercentHundredths = 10'000; })},
      {{{"reservePercent", -1}}, defaults},
      {{{"reservePercent", 0}}, with([](auto& s) { s.reservePercentHundredths = 0; })},
  };
  for (const Case& c : cases) {
    const DunningSettings read = readSettings(c.stored);
    EXPECT_EQ(read, c.expected) << c.stored.dump();
    // Writing the read value and reading it again must give the same settings.
    EXPECT_EQ(readSettings(toJson(read)), read) << c.stored.dump();
  }
}

TEST(DunningRecordsTest, NormalisesStoredRecords)
{
  // Record `a` is valid. `b` is not an object and is dropped. `c` has only unusable fields and
  // becomes an empty record.
  const Json stored = {
      {"a",
       {{"paidDate", 1000.7},
        {"level", 3},
        {"history",
         Json::array({{{"level", 7}, {"date", 300}},
                      "not an entry",
                      {{"level", 2}, {"date", "yesterday"}},
                      {{"level", 0.5}, {"date", 100}, {"channel", "mail"}, {"to", {"x@y.test", "", 5}}},
                      {{"level", "two"}, {"date", 200}, {"channel", "fax"}}})}}},
      {"b", "not a record"},
      {"c", {{"paidDate", "soon"}, {"history", "none"}}}};
  const DunningRecords records = readRecords(stored);
  ASSERT_EQ(records.size(), 2U);
  const DunningRecord& a = records.at("a");
  EXPECT_EQ(a.paidDate, 1000);
  ASSERT_EQ(a.history.size(), 3U);
  // Bad entries are dropped: the text entry and the one with a string date. Levels are clamped
  // into 1 to 3: 0.5 and "two" become 1, and 7 becomes 3. Unknown channels fall back to the
  // default, and empty or non-string recipients are removed. The entries end up sorted by date.
  EXPECT_EQ(a.history[0],
            (ReminderEntry{.level = 1, .date = 100, .channel = Channel::mail, .to = {"x@y.test"}}));
  EXPECT_EQ(a.history[1], (ReminderEntry{.level = 1, .date = 200}));
  EXPECT_EQ(a.history[2], (ReminderEntry{.level = 3, .date = 300}));
  EXPECT_EQ(a.level(), 3);
  EXPECT_EQ(records.at("c"), DunningRecord{});
  EXPECT_EQ(recordOf(records, "missing"), DunningRecord{});
  // The JSON form also carries a `level` field derived from the history.
  EXPECT_EQ(toJson(records.at("c")), (Json{{"paidDate", nullptr}, {"history", Json::array()}, {"level", 0}}));
  EXPECT_EQ(readRecords(toJson(records)), records);
  EXPECT_TRUE(readRecords(Json::array()).empty());
}

TEST(DunningRecordsTest, KeepsAtMostTwentyRecipients)
{
  Json to = Json::array();
  for (int i = 0; i < 25; ++i)
    to.push_back("r" + std::to_string(i) + "@x.test");
  // Of 25 recipients only the first 20 stay, so the last one kept is r19.
  const DunningRecord read = readRecord({{"history", Json::array({{{"date", 1}, {"to", to}}})}});
  ASSERT_EQ(read.history[0].to.size(), maxRecipients);
  EXPECT_EQ(read.history[0].to.back(), "r19@x.test");

  DunningRecords records;
  std::vector<std::string> many(25, "a@x.test");
  many.insert(many.begin(), "");
  // The leading empty address is dropped before the cap applies, and level 9 is clamped to 3.
  recordReminder(records, "i", {.level = 9, .date = 5, .channel = Channel::mail, .to = many});
  EXPECT_EQ(records.at("i").history[0].to.size(), maxRecipients);
  EXPECT_EQ(records.at("i").history[0].level, 3);
}

TEST(DunningRecordsTest, OperationsKeepWhatTheyDoNotTouch)
{
  DunningRecords records;
  recordReminder(records, "i", {.level = 2, .date = 200});
  markPaid(records, "i", 500);
  // Adding a reminder keeps the paid date. An earlier-dated entry is sorted to the front.
  recordReminder(records, "i", {.level = 1, .date = 100});
  EXPECT_EQ(records.at("i").paidDate, 500);
  ASSERT_EQ(records.at("i").history.size(), 2U);
  EXPECT_EQ(records.at("i").history.front().date, 100); // sorted by date
  // The record's level is the highest in its history, not the latest one added.
  EXPECT_EQ(records.at("i").level(), 2);
  markUnpaid(records, "i");
  EXPECT_FALSE(records.at("i").paidDate.has_value());
  EXPECT_EQ(records.at("i").history.size(), 2U);
  markPaid(records, "j", 1'000'000'000'000'000'000);
  // An out-of-range paid date is stored as `clampedTime` of that value.
  EXPECT_EQ(records.at("j").paidDate, clampedTime(std::int64_t{1'000'000'000'000'000'000}));
}

} // namespace
} // namespace tallyhour::dunning
