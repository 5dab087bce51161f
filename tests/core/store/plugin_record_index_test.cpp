/*
 * Checks that the store's index of plugin records by id answers exactly as a walk over each
 * collection would. Each case starts a fresh store from stateWithTags, then applies every step
 * both to a plain vector model through applyByScan and to the store through applyToStore. After
 * each step the stored collection must equal the model, and expectIndexAnswersAsAScan compares
 * each collection's positions for a fixed set of probe ids and the whole index with one built
 * afresh. Two collections no step touches guard against updates leaking across collections; one of
 * them, in another plugin, also holds id "a".
 */
#include "store_fixture.hpp"

#include "core/model/normalise.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace tallyhour {
namespace {

using PluginRecordPositions = testing::StoreFixture;

constexpr std::string_view taggingPlugin = "tallyhour.tagging";
constexpr std::string_view entryTags = "entryTags";

// The version field makes each put distinguishable, so replacing a record in place shows up in the
// stored data.
Json taggedRecord(const std::string& id, int version)
{
  return {{"id", id}, {"v", version}};
}

std::vector<Json> taggedRecords(const std::vector<std::string>& ids)
{
  std::vector<Json> records;
  for (const auto& id : ids)
    records.push_back(taggedRecord(id, 0));
  return records;
}

// A state with the given records (equal ids kept, as hand-edited data may hold them) beside
// collections no step touches.
WorkspaceState stateWithTags(const std::optional<std::vector<std::string>>& ids)
{
  WorkspaceState state;
  PluginDataMap& data = state.plugins.data.mutate();
  data[std::string(taggingPlugin)]["tags"] = PluginRecordList(taggedRecords({"t1", "t2"}));
  if (ids)
    data[std::string(taggingPlugin)][std::string(entryTags)] = PluginRecordList(taggedRecords(*ids));
  // The notes collection shares id "a" with the tagged records, so lookups must stay scoped to
  // their plugin and collection.
  data["tallyhour.notes"]["notes"] = PluginRecordList(taggedRecords({"a", "n1"}));
  return state;
}

enum class Operation {
  put,      // one record with `ids[0]`
  remove,   // the records with `ids[0]`
  set,      // the collection as a whole, through the plugin API
  restore,  // a whole state of the user's choosing, with these records
  external, // a whole state another window wrote, with these records
};

struct Step {
  Operation operation;
  std::vector<std::string> ids;
};

// The records of `entryTags` the steps must leave, worked out by walking the list.
void applyByScan(std::vector<Json>& model, const Step& step, int version)
{
  // Only the id is compared, and only the first id of the step's list.
  const auto matches = [&](const Json& record) { return record.at("id") == step.ids.front(); };
  switch (step.operation) {
  case Operation::put:
    // A put replaces the first record with that id in place, leaving later duplicates as they
    // were, and appends when none exists.
    if (const auto found = std::find_if(model.begin(), model.end(), matches); found != model.end()) {
      *found = taggedRecord(step.ids.front(), version);
    } else {
      model.push_back(taggedRecord(step.ids.front(), version));
    }
    return;
  case Operation::remove:
    // A removal drops every record with the id, duplicates included.
    std::erase_if(model, matches);
    return;
  case Operation::set:
    // Passed through normalisePluginRecords, so the model holds what normalisation makes of the
    // list rather than the raw ids.
    model = normalisePluginRecords(Json(taggedRecords(step.ids))).toVector();
    return;
  case Operation::restore:
  case Operation::external:
    // Whole states keep the ids exactly as given, duplicates included.
    model = taggedRecords(step.ids);
    return;
  }
}

void applyToStore(WorkspaceStore& store, const Step& step, int version)
{
  switch (step.operation) {
  case Operation::put:
    // A failing ASSERT here ends only this helper, but the failure still marks the test.
    ASSERT_TRUE(store.putPluginRecord(taggingPlugin, entryTags, taggedRecord(step.ids.front(), version)));
    return;
  case Operation::remove:
    ASSERT_TRUE(store.removePluginRecord(taggingPlugin, entryTags, step.ids.front()));
    return;
  case Operation::set:
    ASSERT_TRUE(store.setPluginData(taggingPlugin, entryTags, Json(taggedRecords(step.ids))));
    return;
  case Operation::restore:
    store.replaceAll(stateWithTags(step.ids));
    return;
  case Operation::external:
    store.applyExternalState(stateWithTags(step.ids));
    return;
  }
}

// Every collection, asked for every id: the index gives the positions a walk through the
// collection finds, and it equals an index built afresh from the state.
void expectIndexAnswersAsAScan(const WorkspaceStore& store, const std::vector<std::string>& probes)
{
  const PluginRecordIndex& index = store.pluginRecordIndex();
  const PluginDataMap& data = *store.state().plugins.data;
  EXPECT_EQ(index, PluginRecordIndex(data)) << "the index drifted from a fresh build";
  for (const auto& [pluginId, collections] : data) {
    for (const auto& [collection, records] : collections) {
      for (const auto& id : probes) {
        std::vector<std::size_t> scanned;
        for (std::size_t position = 0; position < records.size(); ++position) {
          if (records[position].at("id") == id)
            scanned.push_back(position);
        }
        // positions must list every match in collection order; position must give only the first
        // match, or nullopt when there is none.
        EXPECT_EQ(index.positions(pluginId, collection, records, id), scanned) << collection << " " << id;
        EXPECT_EQ(index.position(pluginId, collection, records, id),
                  scanned.empty() ? std::nullopt : std::optional(scanned.front()))
            << collection << " " << id;
      }
    }
  }
}

TEST_F(PluginRecordPositions, AnswerWhatAScanFindsAfterEveryKindOfChange)
{
  using enum Operation;
  struct Case {
    const char* name;
    std::optional<std::vector<std::string>> initial; // nullopt: no such collection yet
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"puts add new ids and replace existing ones in place",
       std::vector<std::string>{"a", "b", "c"},
       {{put, {"d"}}, {put, {"b"}}, {put, {"a"}}, {put, {"e"}}, {put, {"d"}}}},
      {"a collection that does not exist yet",
       std::nullopt,
       {{put, {"a"}}, {put, {"b"}}, {put, {"a"}}, {remove, {"a"}}, {put, {"c"}}}},
      {"removals move the records behind them up",
       std::vector<std::string>{"a", "b", "c", "d", "e"},
       {{remove, {"c"}},
        {put, {"c"}},
        {remove, {"a"}},
        {remove, {"c"}},
        {put, {"b"}},
        {remove, {"e"}},
        {put, {"f"}},
        {remove, {"b"}},
        {remove, {"d"}},
        {remove, {"f"}},
        {put, {"a"}}}},
      {"equal ids resolve to the first and are removed together",
       std::vector<std::string>{"a", "d", "b", "d", "c", "d"},
       {{put, {"d"}}, {remove, {"b"}}, {put, {"d"}}, {remove, {"d"}}, {put, {"d"}}, {put, {"c"}}}},
      {"bulk replacement",
       std::vector<std::string>{"a", "b"},
       {{set, {"c", "a", "c", "b"}}, {put, {"a"}}, {remove, {"c"}}, {set, {}}, {put, {"b"}}}},
      {"whole states taken over",
       std::vector<std::string>{"a", "b", "c"},
       {{restore, {"c", "x", "c"}},
        {put, {"c"}},
        {remove, {"x"}},
        {external, {"y", "a", "y"}},
        {remove, {"y"}},
        {put, {"b"}},
        {put, {"a"}}}},
  };
  // The probes cover ids never present, ids found only in the untouched collections, and an id
  // that never occurs.
  const std::vector<std::string> probes = {"a", "b", "c", "d", "e", "f", "x", "y", "t1", "n1", "missing"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh store per case, built directly from the state rather than loaded from text.
    store = std::make_unique<WorkspaceStore>(stateWithTags(c.initial),
                                             WorkspaceStore::Services{clock, ids, i18n});
    std::vector<Json> model = c.initial ? taggedRecords(*c.initial) : std::vector<Json>();
    expectIndexAnswersAsAScan(*store, probes);
    int version = 0;
    for (const auto& step : c.steps) {
      SCOPED_TRACE(::testing::Message() << "after step " << version + 1);
      // The version also numbers the steps from 1.
      ++version;
      applyByScan(model, step, version);
      applyToStore(*store, step, version);
      EXPECT_EQ(*store->getPluginData(taggingPlugin, entryTags), Json(model));
      expectIndexAnswersAsAScan(*store, probes);
    }
  }
}

} // namespace
} // namespace tallyhour
