/*
 * Checks that readDaySettings turns any JSON into valid settings, and that reading its own output
 * changes nothing. It does this first with seeded random inputs shaped like the stored settings,
 * then pins the normalisation and override rules with two hand-written cases.
 */
#include "plugins/day-reconstruct/day_settings.hpp"

#include <gtest/gtest.h>

#include <random>

namespace tallyhour::day_reconstruct {
namespace {

// Values near the settings' shape: the real keys, times valid and not, and everything else JSON has.
class SettingsNoise {
public:
  // mt19937 output for a given seed is fixed by the standard, but the mapping of
  // uniform_int_distribution is not, so the exact inputs can differ between standard libraries.
  explicit SettingsNoise(unsigned seed) : random_(seed) {}

  Json value(int depth)
  {
    // At depth zero or below only cases 0 to 4 can come up, and all are scalars, so recursion
    // stops there; cases 3 and 4 both give text, which makes strings twice as likely as any other
    // scalar.
    switch (pick(depth <= 0 ? 5 : 8)) {
    case 0:
      return Json(nullptr);
    case 1:
      return Json(pick(2) == 1);
    case 2:
      return Json(static_cast<int>(pick(2000)) - 1000);
    case 3:
    case 4:
      return Json(text());
    case 5:
      return rangeList(depth);
    case 6: {
      Json list = Json::array();
      for (std::size_t at = pick(4); at > 0; --at)
        list.push_back(value(depth - 1));
      return list;
    }
    default:
      return object(depth);
    }
  }

  Json object(int depth)
  {
    // Real setting keys are mixed with date-shaped keys, one naming a day that does not exist and
    // one not zero-padded, plus a stray key.
    static const std::vector<std::string> keys = {
        "profile",    "dayOverrides", "mon",      "tue",           "sun",   "active",
        "start",      "end",          "breaks",   "ignoredRanges", "label", "source",
        "2026-03-02", "2026-02-30",   "2026-3-2", "schemaVersion", "x"};
    Json object = Json::object();
    // pick(6) allows up to five insertions; a repeated key overwrites the earlier value, so the
    // object can end up with fewer keys.
    for (std::size_t at = pick(6); at > 0; --at)
      object[keys[pick(keys.size())]] = value(depth - 1);
    return object;
  }

private:
  Json rangeList(int depth)
  {
    Json list = Json::array();
    // Up to four items; one in six is an arbitrary value, and the rest are range-shaped objects
    // whose fields are random texts.
    for (std::size_t at = pick(5); at > 0; --at)
      list.push_back(pick(6) == 0
                         ? value(depth - 1)
                         : Json{{"start", text()}, {"end", text()}, {"label", text()}, {"source", text()}});
    return list;
  }

  std::string text()
  {
    // Valid clock times sit next to out-of-range, unpadded and empty ones, plus source names, a
    // label and a date, so each field meets strings meant for the others.
    static const std::vector<std::string> texts = {
        "08:00", "09:30", "10:00", "10:30", "12:00",  "12:30",      "17:00", "23:59",     "00:00",
        "24:00", "9:00",  "12:60", "",      "manual", "configured", "Lunch", "2026-03-02"};
    return texts[pick(texts.size())];
  }

  // count must be nonzero, because count - 1 would wrap for zero; every caller passes a constant
  // or the size of a non-empty list.
  std::size_t pick(std::size_t count)
  {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
  }

  std::mt19937 random_;
};

// Every range must have parseable times with start before end; when merged is set, each start must
// also lie strictly after the previous end, so touching ranges such as 10:00–11:00 and 11:00–11:30
// must already have been joined.
void expectValid(const std::vector<DayRange>& ranges, bool merged)
{
  for (std::size_t at = 0; at < ranges.size(); ++at) {
    const auto start = clockMinutes(ranges[at].start);
    const auto end = clockMinutes(ranges[at].end);
    ASSERT_TRUE(start && end);
    EXPECT_LT(*start, *end);
    if (merged && at > 0)
      EXPECT_GT(*start, *clockMinutes(ranges[at - 1].end));
  }
}

TEST(DaySettingsNormalisation, AnyValueGivesValidSettingsAndTwiceIsOnce)
{
  SettingsNoise noise(20260302);
  for (int round = 0; round < 1000; ++round) {
    // Rounds 0, 3, 6 and so on feed arbitrary values, including non-objects, at the top level; the
    // other rounds feed objects.
    const Json stored = round % 3 == 0 ? noise.value(4) : noise.object(4);
    SCOPED_TRACE(stored.dump());
    const auto once = readDaySettings(stored);
    const auto written = toJson(once);
    const auto twice = readDaySettings(written);
    ASSERT_EQ(twice, once);
    ASSERT_EQ(toJson(twice), written);
    for (const auto& day : once.profile) {
      EXPECT_TRUE(clockMinutes(day.start) && clockMinutes(day.end));
      expectValid(day.breaks, false);
    }
    for (const auto& [date, day] : once.dayOverrides) {
      const auto parsed = parseLocalDate(date);
      ASSERT_TRUE(parsed);
      EXPECT_EQ(dateText(*parsed), date);
      EXPECT_TRUE(day.start.empty() || clockMinutes(day.start));
      expectValid(day.breaks, false);
      expectValid(day.ignoredRanges, true);
    }
  }
}

TEST(DaySettingsNormalisation, MergesIgnoredRangesAndDropsWhatIsInvalid)
{
  const auto settings = readDaySettings(Json::parse(R"({
    "profile": {"mon": {"active": true, "start": "25:00", "end": "16:00",
                        "breaks": [{"start": "12:00", "end": "11:00"}, {"start": "12:00", "end": "12:30", "label": "L"}]},
                "funday": {"active": true}},
    "dayOverrides": {
      "2026-02-30": {"active": true},
      "2026-03-02": {"start": "7:00", "end": "18:00",
                     "ignoredRanges": [{"start": "13:00", "end": "14:00", "source": "configured"},
                                       {"start": "10:00", "end": "11:00", "source": "configured"},
                                       {"start": "11:00", "end": "11:30", "label": "Doctor"},
                                       {"start": "10:30", "end": "10:45", "label": "Call", "source": "configured"}]}}})"));
  // The invalid 25:00 start falls back to 08:00 while the valid end is kept; the break that ends
  // before it starts is dropped, and the unknown day key is ignored.
  EXPECT_EQ(settings.profile[0].start, "08:00");
  EXPECT_EQ(settings.profile[0].end, "16:00");
  ASSERT_EQ(settings.profile[0].breaks.size(), 1U);
  EXPECT_EQ(settings.profile[0].breaks[0].label, "L");
  // The override for a day that does not exist is dropped, which leaves one override.
  ASSERT_EQ(settings.dayOverrides.size(), 1U);
  const auto& day = settings.dayOverrides.at("2026-03-02");
  EXPECT_FALSE(day.active.has_value());
  // The unpadded 7:00 is cleared rather than repaired.
  EXPECT_EQ(day.start, "");
  EXPECT_EQ(day.end, "18:00");
  // The three ranges between 10:00 and 11:30 overlap or touch, so they become one; 13:00–14:00
  // stays separate and sorts after it.
  EXPECT_EQ(day.ignoredRanges, (std::vector<DayRange>{{"10:00", "11:30", "Call", RangeSource::manual},
                                                      {"13:00", "14:00", "", RangeSource::configured}}));
}

TEST(DaySettingsNormalisation, ScheduleTakesTheOverrideOnTop)
{
  const auto settings = readDaySettings(Json::parse(R"({
    "profile": {"mon": {"active": true, "start": "08:00", "end": "17:00", "breaks": [{"start": "12:00", "end": "13:00"}]}},
    "dayOverrides": {"2026-03-02": {"end": "15:00", "breaks": []}}})"));
  // Fields an override sets replace the profile's fields for that date only; unset ones such as
  // start come from the profile, and a later Monday has no override.
  const auto monday = scheduleOf(settings, {2026, 3, 2});
  EXPECT_TRUE(monday.active);
  EXPECT_EQ(monday.start, "08:00");
  EXPECT_EQ(monday.end, "15:00");
  EXPECT_TRUE(monday.breaks.empty()); // an override's empty list wins
  const auto nextMonday = scheduleOf(settings, {2026, 3, 9});
  EXPECT_EQ(nextMonday.end, "17:00");
  EXPECT_EQ(nextMonday.breaks.size(), 1U);
}

} // namespace
} // namespace tallyhour::day_reconstruct
