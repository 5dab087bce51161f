/*
 * Tests the notes list view and search using a fixture with two projects, one of them archived,
 * and three notes kept newest first. notesListView builds the rows, the project choices and the
 * editing summary, and an open NoteDraft takes the place of the stored note it edits. NotesSearch
 * must be refreshed with the notes, the workspace state and a revision before search returns
 * matches. markupView is checked for its blank flag.
 */
#include "plugins/notes/notes_view.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallyhour::notes {
namespace {

class NotesViewTest : public ::testing::Test {
protected:
  NotesViewTest()
  {
    Project website{.id = "p1", .name = "Website", .color = "blue"};
    Project old{.id = "p2", .name = "Old shop"};
    old.archived = true;
    state.projects = ProjectList{website, old};
  }

  // Each query first refreshes the index under a new revision, so changes made to notes or
  // projects between calls are seen by the next search.
  std::vector<std::string> searchIds(std::string_view query)
  {
    std::vector<std::string> ids;
    search.refresh(notes, state, i18n, ++revision);
    for (const Json& result : search.search(query, i18n))
      ids.push_back(result.at("noteId"));
    return ids;
  }

  WorkspaceState state;
  I18n i18n{Language::en};
  NotesSearch search;
  std::int64_t revision = 0;
  // Ordered by updatedAt descending; rows come out in this order.
  std::vector<Note> notes = {
      {.id = "n3", .title = "Launch", .body = "Order the domain", .projectId = "p1", .updatedAt = 30},
      {.id = "n2", .title = "", .body = "# Groceries\nmilk and bread", .updatedAt = 20},
      {.id = "n1", .title = "Meeting", .body = "agreements with Acme", .projectId = "p2", .updatedAt = 10},
  };
};

TEST_F(NotesViewTest, RowsShowTheEditorsContentForTheEditedNote)
{
  const Json plain = notesListView(notes, state, i18n, std::nullopt);
  ASSERT_EQ(plain["rows"].size(), 3U);
  // n2 has no title, so its heading gives the title and the excerpt starts after it.
  EXPECT_EQ(plain["rows"][1]["title"], "Groceries");
  EXPECT_EQ(plain["rows"][1]["excerpt"], "milk and bread");
  EXPECT_EQ(plain["rows"][0]["project"], (Json{{"id", "p1"}, {"name", "Website"}, {"color", "blue"}}));
  EXPECT_TRUE(plain["editing"].is_null());
  // Archived projects are not offered.
  EXPECT_EQ(plain["projects"].size(), 1U);

  // The draft for n1 replaces its stored text in the row, and with no title the draft's first body
  // line is shown.
  const Json edited = notesListView(
      notes, state, i18n, NoteDraft{.id = "n1", .title = "", .body = "Call Acme", .projectId = "p2"});
  EXPECT_EQ(edited["rows"][2]["title"], "Call Acme");
  EXPECT_EQ(edited["rows"][2]["project"]["name"], "Old shop");
  EXPECT_EQ(edited["editing"], (Json{{"id", "n1"}, {"title", "Call Acme"}, {"blank", false}}));
  // The edited note's own archived project stays a choice.
  EXPECT_EQ(edited["projects"].size(), 2U);
}

TEST_F(NotesViewTest, ANoteIsBlankOnlyWhenStoredAndEditorAreBothBlank)
{
  notes.push_back({.id = "n0", .title = " ", .body = "\n"});
  // Only the draft changes between calls; the stored n0 stays blank.
  const auto blank = [&](std::string title, std::string body) {
    return notesListView(notes, state, i18n,
                         NoteDraft{.id = "n0", .title = title, .body = body})["editing"]["blank"];
  };
  EXPECT_EQ(blank("", "  "), true);
  EXPECT_EQ(blank("Idea", ""), false);
  // A draft with empty fields is not blank while the stored note n3 has text.
  EXPECT_EQ(notesListView(notes, state, i18n, NoteDraft{.id = "n3"})["editing"]["blank"], false);
  // noteDraftOf needs an id, and it maps an empty projectId to none.
  EXPECT_FALSE(noteDraftOf(Json{{"title", "no id"}}));
  EXPECT_EQ(noteDraftOf(Json{{"id", "n1"}, {"projectId", ""}})->projectId, std::nullopt);
}

TEST_F(NotesViewTest, SearchFollowsEditsMovesAndRemovals)
{
  EXPECT_EQ(searchIds("domain"), std::vector<std::string>{"n3"});
  EXPECT_EQ(searchIds("Website"), std::vector<std::string>{"n3"});
  // One transposition in a seven-letter word is forgiven.
  EXPECT_EQ(searchIds("meteing"), std::vector<std::string>{"n1"});
  EXPECT_TRUE(searchIds("xyzzy").empty());

  // The oldest note is edited: it moves to the top with its new text.
  Note edited = notes[2];
  edited.body = "agreements with Globex";
  edited.updatedAt = 40;
  // The edited note is placed first, as its newer updatedAt would sort it.
  notes = {edited, notes[0], notes[1]};
  EXPECT_EQ(searchIds("globex"), std::vector<std::string>{"n1"});
  EXPECT_TRUE(searchIds("acme").empty());
  EXPECT_EQ(searchIds("groceries"), std::vector<std::string>{"n2"});

  notes.erase(notes.begin());
  EXPECT_TRUE(searchIds("globex").empty());
  EXPECT_EQ(searchIds("domain"), std::vector<std::string>{"n3"});

  // A project renamed shows under its new name.
  state.projects = ProjectList{Project{.id = "p1", .name = "Storefront"}};
  EXPECT_EQ(searchIds("storefront"), std::vector<std::string>{"n3"});
}

TEST_F(NotesViewTest, MarkupViewSaysWhenThereIsNothingToDraw)
{
  // Whitespace alone draws nothing. Otherwise blocks hold the parsed tree, here a list with one
  // task item.
  EXPECT_EQ(markupView(" \n\t")["blank"], true);
  const Json view = markupView("- [ ] milk");
  EXPECT_EQ(view["blank"], false);
  EXPECT_EQ(view["blocks"][0]["items"][0]["task"], true);
}

} // namespace
} // namespace tallyhour::notes
