/*
 * Tests the git activity views, which are the draft editor, the settings form and its rule
 * example, against one repository with two commits on one day. The author email is set explicitly
 * so that both commits count as the user's. SetUp reads the week so that two drafts exist and
 * keeps the morning one. Views are JSON objects built through the plugin API; the save functions
 * take the form JSON back, check it, and report through notices and error codes.
 */
#include "plugins/git-activity/git_views.hpp"

#include "git_plugin_fixture.hpp"

#include <gmock/gmock.h>

namespace tallyhour::git_activity {
namespace {

using ::testing::ElementsAre;
using ::testing::SizeIs;

class GitViews : public GitPluginFixture {
protected:
  void SetUp() override
  {
    GitPluginFixture::SetUp();
    const auto path = folder / "app";
    test::makeRepository(
        path, {commitAt("2026-03-17 09:40", "Fix login"), commitAt("2026-03-17 14:30", "Add tests")});
    addRepository(path, "repo-app");
    // Setting the author email directly keeps the drafts independent of the machine's git
    // configuration.
    ASSERT_TRUE(storeSettings(*api, normaliseSettings(Json{{"authorEmails", {"me@example.org"}}})));
    ASSERT_TRUE(readNow(*api, week()));
    finishReads();
    ASSERT_THAT(drafts(), SizeIs(2));
    morning = drafts()[0];
  }

  // A fixed seed makes the generated repository ids the same on every run.
  std::mt19937_64 random{7};
  GitDraft morning;
};

TEST_F(GitViews, TheEditorShowsTheDraftAndSavesTimesOverMidnight)
{
  const Json view = draftEditorView(*api, morning.id);
  EXPECT_EQ(view["repository"], "app");
  // The single 09:40 commit gives a draft from 09:00 to 10:00.
  EXPECT_EQ(view["form"], Json::parse(R"({"projectId": "p1", "activityId": "", "date": "2026-03-17",
                                          "start": "09:00", "end": "10:00", "note": "Fix login"})"));
  // The archived project is not offered.
  EXPECT_EQ(view["projects"], Json::parse(R"([{"id": "p1", "name": "Web"}])"));
  EXPECT_EQ(view["activities"]["p1"], Json::parse(R"([{"id": "a1", "name": "Review"}])"));
  EXPECT_EQ(view["commitsTitle"], "Commits (1)");
  // Hashes are shortened to eight characters for display.
  EXPECT_EQ(view["commits"][0]["sha"].get<std::string>().size(), 8u);
  EXPECT_EQ(view["commits"][0]["time"], "2026-03-17 09:40");
  EXPECT_TRUE(view["notices"].empty());

  Json form = view["form"];
  form["start"] = "22:00";
  // An end earlier than the start is saved on the following day.
  form["end"] = "01:30";
  form["activityId"] = "a1";
  // The note is trimmed when saved.
  form["note"] = "  Late fix  ";
  ASSERT_TRUE(saveDraftForm(*api, morning.id, form, false));
  EXPECT_EQ(notices.back(), "success: Proposal saved.");
  // Now starting at 22:00, the edited draft sorts after the afternoon one.
  const auto saved = drafts().back();
  EXPECT_EQ(saved.start, localTime("2026-03-17 22:00"));
  EXPECT_EQ(saved.end, localTime("2026-03-18 01:30"));
  EXPECT_EQ(saved.activityId, "a1");
  EXPECT_EQ(saved.note, "Late fix");
  EXPECT_TRUE(saved.edited);

  // An hour of 25 is refused as an invalid range.
  form["start"] = "25:00";
  EXPECT_EQ(saveDraftForm(*api, morning.id, form, false).error().code, "invalidRange");
  // An unknown draft gives a null view.
  EXPECT_TRUE(draftEditorView(*api, "git:gone").is_null());
}

TEST_F(GitViews, ApproveSavesFirstSoARefusedApprovalKeepsTheEdit)
{
  // The entry runs from 09:30 to 09:31, inside the morning draft.
  ASSERT_TRUE(api->addEntry(NewEntry{"p1", "", localTime("2026-03-17 09:30"), 60'000, "call", std::nullopt}));
  EXPECT_THAT(draftEditorView(*api, morning.id)["notices"][0]["text"], "Overlaps an existing time entry.");
  Json form = draftEditorView(*api, morning.id)["form"];
  form["note"] = "Edited";
  // Approving saves the form first, so the edit survives the refused approval.
  const auto refused = saveDraftForm(*api, morning.id, form, true);
  EXPECT_EQ(refused.error().code, "overlapsEntry");
  EXPECT_EQ(drafts()[0].note, "Edited");
  // Starting at 09:31, where the entry ends, removes the overlap.
  form["start"] = "09:31";
  ASSERT_TRUE(saveDraftForm(*api, morning.id, form, true));
  EXPECT_EQ(notices.back(), "success: Time entry created.");
  // The approved draft leaves the list.
  EXPECT_THAT(drafts(), SizeIs(1));
}

TEST_F(GitViews, SettingsAddSearchSaveAndRemove)
{
  const Json view = settingsView(*api);
  EXPECT_EQ(view["form"]["authorEmails"], "me@example.org");
  EXPECT_EQ(view["rules"][0]["options"].size(), 6u);
  EXPECT_EQ(view["rules"][3]["options"][0]["label"], "none");
  EXPECT_EQ(view["rules"][4]["options"][0]["label"], "no rounding");

  Json form = view["form"];
  const Json added =
      addRepositories(*api, form, Json::array({(folder / "app").string(), "/src/lib/", "/src/web"}), random);
  EXPECT_EQ(added["message"], "Found: 3. Newly added: 2.");
  form = added["form"];
  ASSERT_THAT(form["repositories"], SizeIs(3));
  EXPECT_EQ(form["repositories"][1]["name"], "lib");
  // The first newly added repository is the one selected.
  EXPECT_EQ(added["selected"], form["repositories"][1]["id"]);
  EXPECT_TRUE(form["repositories"][1]["id"].get<std::string>().starts_with("repo-"));

  const Json lines = settingsFormView(*api, form)["lines"];
  EXPECT_EQ(lines[0]["line"], "Web");
  // A new repository has no project until one is chosen.
  EXPECT_EQ(lines[1]["line"], "No project chosen");

  Json duplicate = form;
  // The path repeats that of the second repository.
  duplicate["repositories"][2]["path"] = "/src/lib/";
  EXPECT_EQ(saveSettingsForm(*api, duplicate, random).error().code, "duplicateRepository");
  Json pathless = form;
  pathless["repositories"][2]["path"] = " ";
  EXPECT_EQ(saveSettingsForm(*api, pathless, random).error().code, "invalidRequest");
  EXPECT_THAT(readRepositories(store->state()), SizeIs(1)) << "a refused save stores nothing";

  // Removing the first repository takes its drafts with it; the others are stored.
  form["repositories"].erase(0);
  form["rules"]["tailMinutes"] = 15;
  ASSERT_TRUE(saveSettingsForm(*api, form, random));
  EXPECT_EQ(notices.back(), "success: Settings saved.");
  EXPECT_THAT(readRepositories(store->state()), SizeIs(2));
  // The repository that held both drafts was removed, so no drafts remain.
  EXPECT_THAT(drafts(), SizeIs(0));
  EXPECT_EQ(readSettings(store->state()).rules.tailMinutes, 15);
}

TEST_F(GitViews, TheExampleFollowsTheRulesOfTheForm)
{
  Json form = settingsView(*api)["form"];
  // Collects the labels of the example sessions as the current form would build them.
  const auto sessions = [&] {
    std::vector<std::string> labels;
    const Json view = settingsFormView(*api, form);
    for (const Json& session : view["example"]["sessions"])
      labels.push_back(session["label"]);
    return labels;
  };
  EXPECT_THAT(sessions(), ElementsAre("09:00–12:00", "14:00–14:45"));
  // A 30-minute gap splits the example into four sessions, and rounding to one minute keeps their
  // edges unrounded.
  form["rules"]["sessionGapMinutes"] = 30;
  form["rules"]["roundingMinutes"] = 1;
  EXPECT_THAT(sessions(), ElementsAre("09:10–09:50", "09:50–10:25", "11:15–11:55", "14:00–14:40"));
  const Json example = settingsFormView(*api, form)["example"];
  EXPECT_EQ(example["commits"][0]["at"], 20.8);
  EXPECT_EQ(example["hours"][0]["at"], 0);
}

} // namespace
} // namespace tallyhour::git_activity
