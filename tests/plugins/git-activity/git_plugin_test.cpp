/*
 * Tests the git activity plugin end to end against real repositories created in a temporary
 * folder. Each test adds repositories, starts a read through readNow or the calendar mode, runs
 * the queued git reads, and then checks the drafts, decisions, time entries and notices left in
 * the store. Approvals, rejections and undo go through plugin functions that post a notice whose
 * options carry an undo token, which undoToken reads back. Several tests stop midway, by leaving
 * reads queued or by changing the repository or the store, to show how the plugin deals with work
 * that changed in between.
 */
#include "git_plugin_fixture.hpp"

#include "billing/invoices/invoice_store.hpp"

#include <gmock/gmock.h>

namespace tallyhour::git_activity {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

class GitPlugin : public GitPluginFixture {
protected:
  // Repository "app" with two of the user's sessions on Tuesday and a commit of someone else.
  std::filesystem::path makeApp()
  {
    const auto path = folder / "app";
    // The commits at 09:40 and 10:15 make one session of the user's and 14:30 another; the 10:00
    // commit belongs to a different author.
    test::makeRepository(path, {commitAt("2026-03-17 09:40", "Fix login"),
                                commitAt("2026-03-17 10:00", "Their work", "other@example.org"),
                                commitAt("2026-03-17 10:15", "Review docs"),
                                commitAt("2026-03-17 14:30", "Add tests")});
    // The configured address is written in mixed case; the read adopts it lower-cased as the
    // user's author email.
    test::runGitForTest(path, {"config", "user.email", "Me@Example.org"});
    return path;
  }

  void readWeek()
  {
    ASSERT_TRUE(readNow(*api, week()));
    finishReads();
  }

  // This is only valid right after a notice whose action carries a token; otherwise the get
  // throws.
  std::int64_t undoToken() const { return lastOptions["action"]["args"]["token"].get<std::int64_t>(); }

  // Finds the full 40-character hash in front of " subject" in the log; this needs the subject to
  // be present and to appear only once.
  std::string shaOf(const std::filesystem::path& path, const std::string& subject)
  {
    const std::string log = test::runGitForTest(path, {"log", "--all", "--format=%H %s"});
    const auto at = log.find(" " + subject + "\n");
    return log.substr(at - 40, 40);
  }
};

TEST_F(GitPlugin, ReadsTwoAuthorsAndTwoClonesFromRealRepositories)
{
  const auto app = makeApp();
  // The clone carries the same commits with the same hashes.
  test::runGitForTest(folder.path(), {"clone", "-q", app.string(), (folder / "app-clone").string()});
  addRepository(app, "repo-app");
  addRepository(folder / "app-clone", "repo-clone");

  readWeek();
  // The address git knows is adopted as the user's, so the other author's commit is left out; the
  // clone's commits were proposed for the first repository already.
  EXPECT_EQ(readSettings(store->state()).authorEmails, std::vector<std::string>{"me@example.org"});
  const std::string fix = shaOf(app, "Fix login");
  const std::string tests = shaOf(app, "Add tests");
  // A draft id is "git:", the repository id and the hash of the session's first commit; the clone
  // produces no drafts because its hashes were already proposed.
  EXPECT_THAT(draftIds(), ElementsAre("git:repo-app:" + fix, "git:repo-app:" + tests));
  const auto first = drafts().front();
  // The session with commits at 09:40 and 10:15 is stretched to 09:00–10:30 by the default rules,
  // and its note joins both subjects with " · ".
  EXPECT_EQ(first.start, localTime("2026-03-17 09:00"));
  EXPECT_EQ(first.end, localTime("2026-03-17 10:30"));
  EXPECT_EQ(first.note, "Fix login · Review docs");
  EXPECT_THAT(first.shas, SizeIs(2));
  EXPECT_THAT(notices, ElementsAre("success: Read. Proposals in this view: 2."));

  const Json shown = items(week());
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]["title"], "Web");
  EXPECT_EQ(shown[0]["subtitle"], "app · Commits: 2");
  EXPECT_EQ(shown[0]["hue"], repositoryHue("repo-app"));
  // A null state means the item carries no warning.
  EXPECT_TRUE(shown[0]["state"].is_null());
}

TEST_F(GitPlugin, ARebaseMakesAnEditedDraftStaleAndARemovedFolderKeepsItsDrafts)
{
  const auto app = makeApp();
  const auto gone = folder / "gone";
  test::makeRepository(gone, {commitAt("2026-03-18 16:00", "Elsewhere")});
  addRepository(app, "repo-app");
  addRepository(gone, "repo-gone", {{"name", "Side project"}});
  readWeek();
  ASSERT_THAT(drafts(), SizeIs(3));
  const auto afternoon = drafts()[1];
  // The edit moves the end back by 15 minutes and replaces the note, which marks the draft as
  // edited.
  ASSERT_TRUE(
      editDraft(*api, afternoon.id,
                {afternoon.start, afternoon.end + 15 * 60'000, std::string("p1"), std::nullopt, "Tests"}));

  // Rewording the last commit gives it a new sha; the folder of the other repository goes away.
  test::runGitForTest(app, {"-c", "user.name=Me", "commit", "-q", "--amend", "-m", "Add more tests"});
  std::filesystem::remove_all(gone);
  notices.clear();
  readWeek();

  // The edited draft keeps its id but is marked stale because its commit no longer exists, and the
  // draft of the missing folder is kept although its read fails.
  const auto after = drafts();
  ASSERT_THAT(after, SizeIs(3));
  EXPECT_EQ(after[0].id, "git:repo-app:" + shaOf(app, "Fix login"));
  EXPECT_EQ(after[1].id, afternoon.id);
  EXPECT_TRUE(after[1].stale);
  EXPECT_EQ(after[1].note, "Tests");
  EXPECT_EQ(after[2].repositoryId, "repo-gone");
  // The read error names the repository by its given name, not by its path.
  EXPECT_THAT(notices, ElementsAre("error: Could not read: Side project (Folder not found.)"));
  EXPECT_EQ(items(week())[1]["state"], "warning");
}

TEST_F(GitPlugin, ApprovedAndRejectedCommitsStayDecidedUntilUndone)
{
  addRepository(makeApp(), "repo-app");
  readWeek();
  const auto [morning, afternoon] = std::pair{drafts()[0], drafts()[1]};

  // The approved time entry copies the draft's start, length and note.
  ASSERT_TRUE(decideWithNotice(*api, morning.id, true));
  EXPECT_EQ(notices.back(), "success: Time entry created.");
  const std::int64_t approval = undoToken();
  ASSERT_EQ(store->state().entries.size(), 1u);
  const TimeEntry entry = *store->state().entries.begin();
  EXPECT_EQ(entry.projectId, "p1");
  EXPECT_EQ(entry.startTime, morning.start);
  EXPECT_EQ(entry.durationMs, morning.end - morning.start);
  EXPECT_EQ(entry.note, morning.note);
  ASSERT_TRUE(decideWithNotice(*api, afternoon.id, false));
  EXPECT_EQ(notices.back(), "success: Proposal rejected.");
  const std::int64_t rejection = undoToken();
  // Three decisions: one for each of the morning draft's two commits and one for the afternoon
  // commit.
  EXPECT_THAT(readDecisions(store->state()), SizeIs(3));

  // Decided commits are skipped by the next read.
  readWeek();
  EXPECT_THAT(drafts(), IsEmpty()) << "decided commits are never proposed again";

  // Each undo restores the draft it decided; the approval undo also deletes the entry and its
  // decisions.
  ASSERT_TRUE(runUndo(*api, rejection));
  EXPECT_THAT(draftIds(), ElementsAre(afternoon.id));
  ASSERT_TRUE(runUndo(*api, approval));
  EXPECT_TRUE(store->state().entries.empty());
  EXPECT_THAT(readDecisions(store->state()), IsEmpty());
  EXPECT_THAT(draftIds(), ElementsAre(morning.id, afternoon.id));
  // A used token gives a false value rather than an error.
  EXPECT_FALSE(*runUndo(*api, approval)) << "an undo runs once";
  readWeek();
  EXPECT_THAT(draftIds(), ElementsAre(morning.id, afternoon.id));
}

TEST_F(GitPlugin, AnUndoOfAnInvoicedEntryChangesNothingAndSaysWhy)
{
  addRepository(makeApp(), "repo-app");
  readWeek();
  const auto morning = drafts()[0];
  ASSERT_TRUE(decideWithNotice(*api, morning.id, true));
  const std::int64_t approval = undoToken();
  // Invoicing the project takes in the approved entry.
  ASSERT_TRUE(InvoiceStore(*store).createInvoice("p1", {}));
  const WorkspaceState before = store->state();

  // The undo is refused and nothing in the store changes, so the invoice stays consistent.
  const auto undone = runUndo(*api, approval);
  ASSERT_FALSE(undone);
  EXPECT_EQ(notices.back(), "error: This cannot be undone: the time entry has been invoiced since.");
  EXPECT_EQ(store->state(), before);
}

TEST_F(GitPlugin, AnApprovalWhileGitRunsIsNotProposedAgain)
{
  addRepository(makeApp(), "repo-app");
  readWeek();
  const auto morning = drafts()[0];
  // The read is queued but not run; the approval happens while it waits, and finishing the read
  // must not propose the approved commits again.
  ASSERT_TRUE(readNow(*api, week()));
  ASSERT_TRUE(decideWithNotice(*api, morning.id, true));
  finishReads();
  EXPECT_THAT(drafts(), SizeIs(1));
  for (const auto& draft : drafts())
    EXPECT_NE(draft.shas, morning.shas);
  EXPECT_EQ(store->state().entries.size(), 1u);
}

TEST_F(GitPlugin, ApprovalIsRefusedForConflictsArchivedProjectsAndOverlaps)
{
  const auto app = makeApp();
  addRepository(app, "repo-app");
  const auto other = folder / "other";
  // The 09:50 commit falls inside the morning session, so both drafts are marked as conflicting;
  // the second commit gives a draft for the archived project p2.
  test::makeRepository(other,
                       {commitAt("2026-03-17 09:50", "Parallel"), commitAt("2026-03-19 09:00", "Old")});
  addRepository(other, "repo-other", {{"projectId", "p2"}});
  readWeek();
  const auto all = drafts();
  ASSERT_THAT(all, SizeIs(4));
  EXPECT_TRUE(all[0].conflict);
  EXPECT_TRUE(all[1].conflict);
  const auto before = store->state();
  // Approval is refused for a conflicting draft and for a draft on the archived project, and the
  // store stays unchanged.
  EXPECT_EQ(approveDraft(*api, all[0].id).error().code, "draftConflict");
  EXPECT_EQ(approveDraft(*api, all[3].id).error().code, "projectMissing");
  EXPECT_EQ(store->state(), before);

  // Rejecting one of the conflicting drafts frees the other.
  ASSERT_TRUE(rejectDraft(*api, all[1].id));
  EXPECT_FALSE(drafts()[0].conflict);
  // A one-minute entry at 10:00 lies inside the morning draft.
  ASSERT_TRUE(api->addEntry(NewEntry{"p1", "", localTime("2026-03-17 10:00"), 60'000, "call", std::nullopt}));
  const auto refused = approveDraft(*api, drafts()[0].id);
  EXPECT_EQ(refused.error().code, "overlapsEntry");
  EXPECT_EQ(refused.error().message, "The period overlaps an existing entry. Please adjust it.");
  // Editing is refused for an unknown draft and for a range whose start equals its end.
  EXPECT_EQ(editDraft(*api, "git:none", {1, 2, {}, {}, ""}).error().code, "draftMissing");
  EXPECT_EQ(editDraft(*api, drafts()[0].id, {2, 2, {}, {}, ""}).error().code, "invalidRange");
}

TEST_F(GitPlugin, TheCalendarReadsByItselfOncePerKeyAndFiveMinutes)
{
  addRepository(makeApp(), "repo-app");
  // The first call answers empty and queues one read.
  EXPECT_THAT(items(week()), IsEmpty());
  EXPECT_THAT(reads, SizeIs(1)) << "the first call starts a read";
  EXPECT_THAT(items(week()), IsEmpty());
  EXPECT_THAT(reads, SizeIs(1)) << "never while a read runs";
  finishReads();
  EXPECT_THAT(items(week()), SizeIs(2));
  EXPECT_THAT(reads, IsEmpty()) << "the same key within five minutes";
  // Once readAgainAfterMs has passed, the same key is read again.
  clock.advance(readAgainAfterMs);
  items(week());
  EXPECT_THAT(reads, SizeIs(1));
  finishReads();
  EXPECT_THAT(notices, IsEmpty()) << "an automatic read without trouble says nothing";

  // A change of the rules changes the key; a range of more than 8 days is never read by itself.
  GitSettings settings = readSettings(store->state());
  settings.rules.tailMinutes = 30;
  ASSERT_TRUE(storeSettings(*api, settings));
  items(week());
  EXPECT_THAT(reads, SizeIs(1));
  finishReads();
  // Adding two days makes the range nine days long, over the eight-day limit.
  items({week().start, week().end + 2 * 86'400'000});
  EXPECT_THAT(reads, IsEmpty());
}

TEST_F(GitPlugin, FiltersToolbarAndManyAtOnce)
{
  addRepository(makeApp(), "repo-app");
  readWeek();
  const std::string key = "tallyhour.git-activity:git";
  const Json range = {{"start", week().start}, {"end", week().end}};
  // Each repository appears as a filter with its label, hue and visibility.
  EXPECT_EQ(registry->callCalendarMode(key, "filters", nullptr),
            Json::parse(R"([{"id": "repo-app", "label": "app", "hue": )" +
                        std::to_string(repositoryHue("repo-app")) + R"(, "visible": true}])"));
  Json toolbar = registry->callCalendarMode(key, "toolbarActions", range);
  // The second toolbar action approves all visible drafts and counts them in its label.
  EXPECT_EQ(toolbar[1]["label"], "Approve all (2)");
  EXPECT_EQ(toolbar[1]["confirm"]["message"],
            "2 visible proposals will be created as time entries. Proposals with an overlap stay.");

  // Hiding the only repository empties the items and disables approving all.
  registry->callCalendarMode(key, "onFilterChange", {{"id", "repo-app"}, {"visible", false}});
  EXPECT_THAT(items(week()), IsEmpty());
  EXPECT_TRUE(registry->callCalendarMode(key, "toolbarActions", range)[1]["disabled"].get<bool>());
  registry->callCalendarMode(key, "onFilterChange", {{"id", "repo-app"}, {"visible", true}});

  Json args = range;
  args["id"] = "approveAll";
  // A single undo token reverses the whole batch, removing both entries and restoring both drafts.
  registry->callCalendarMode(key, "onToolbarAction", args);
  EXPECT_EQ(notices.back(), "success: Approved: 2. Not possible: 0.");
  EXPECT_EQ(store->state().entries.size(), 2u);
  ASSERT_TRUE(runUndo(*api, undoToken()));
  EXPECT_TRUE(store->state().entries.empty());
  EXPECT_THAT(drafts(), SizeIs(2));
  EXPECT_EQ(registry->callCalendarMode(key, "emptyText", range), "No proposals in this period.");
}

} // namespace
} // namespace tallyhour::git_activity
