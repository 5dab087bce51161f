/*
 * Tests that an invoice entry filter built from a tagging plugin narrows what the invoice panel,
 * preview and creation work on. TaggingFixture serves a filter and per-entry tags that each test
 * can change, and it records every tags request. The test class registers that plugin in a new
 * PluginRegistry over the workspace "web". Each test sets the fixture's fields first and then
 * builds a filter through filterFor or panel. The cases cover an active filter, blank filters that
 * must not query tags, a selection scope combined with tags, and a plugin that throws.
 */
#include "billing/invoices/tag_filter.hpp"

#include "billing/views/invoice_panel_view.hpp"
#include "core/plugins/registry.hpp"

#include "../billing_fixture.hpp"
#include "tagging_plugin.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace tallyhour {
namespace {

using namespace billing_testing;

// A tagging plugin as the registry meets one: it keeps tags per entry and a filter, answers
// `tagsForEntries` for the ids it is asked about, and remembers what it was asked.
struct TaggingFixture {
  // The filter callback returns this field as it is at call time through the captured this, so a
  // test can change it after SetUp.
  Json filter = Json::array();
  Json tags = Json::object(); // entry id → tag ids
  // When set, the tags callback throws after the request has already been recorded in asked.
  bool failing = false;
  // Each tagsForEntries argument object, in call order; tests check that it stays empty or inspect
  // its last element.
  std::vector<Json> asked;

  // Both callbacks capture this, so the fixture must outlive the registry that receives this
  // manifest; the test class declares tagging before registry, so registry is destroyed first.
  PluginManifest manifest()
  {
    return testing::taggingPlugin(
        "tallyhour.tags-fixture", [this](const Json&, PluginApi&) -> Result<Json> { return filter; },
        [this](const Json& args, PluginApi&) -> Result<Json> {
          asked.push_back(args);
          if (failing)
            throw std::runtime_error("tags unreadable");
          Json answer = Json::object();
          // Every asked id gets a key in the answer, so an untagged entry is answered with an
          // empty list rather than left out.
          for (const Json& id : args["entryIds"]) {
            Json list = Json::array();
            for (const Json& tag : tags.value(id.get<std::string>(), Json::array()))
              list.push_back({{"id", tag}, {"name", tag}, {"hue", 210}, {"archived", false}, {"order", 0}});
            answer[id.get<std::string>()] = std::move(list);
          }
          return answer;
        });
  }
};

class InvoiceTagFilterTest : public BillingFixture {
protected:
  // The workspace "web" with entries a (tags t2, t1), b (t2), c (none) and n (t1, not billable).
  void SetUp() override
  {
    BillingFixture::SetUp();
    use(tagFilterWorkspace());
    // c has no key here, so the callback's lookup falls back to an empty array for it.
    tagging.tags = {{"a", Json::array({"t2", "t1"})}, {"b", Json::array({"t2"})}, {"n", Json::array({"t1"})}};
    std::vector<PluginManifest> plugins;
    plugins.push_back(tagging.manifest());
    // A new registry per test over the fixture's store, clock and i18n, holding only the tagging
    // fixture.
    registry = std::make_unique<PluginRegistry>(
        PluginRegistryContext{*store, clock, i18n, WorkspaceType::self_managed, {}}, std::move(plugins));
  }

  // A null entryIds means no selection scope; an array limits the candidates to those ids before
  // the tag filter applies, as the scope test shows.
  EntryFilter filterFor(const Json& entryIds = Json())
  {
    return invoiceEntryFilter(*store, *registry, "web", entryIds);
  }
  // Builds a new filter on each call, so the current tagging.filter and tags are read again.
  Json panel(const Json& entryIds = Json()) { return invoicePanelView(*store, filterFor(entryIds)); }

  TaggingFixture tagging;
  std::unique_ptr<PluginRegistry> registry;
};

TEST_F(InvoiceTagFilterTest, AnActiveFilterKeepsOnlyEntriesWithOneOfItsTags)
{
  // No entry carries t9, yet the filter still matches an entry that has any one of the listed
  // tags.
  tagging.filter = Json::array({"t1", "t9"});
  const Json view = panel();
  EXPECT_TRUE(view["tagFilter"].get<bool>());
  EXPECT_EQ(view["summary"]["openBillable"], "1.00 h"); // a only: b and c carry no filter tag
  // n carries t1 as well, but it is not billable, so its half hour is reported here instead of
  // being counted as open billable time.
  EXPECT_EQ(view["nonBillable"],
            "0.50 h of open time is not billable and will not be included in the invoice.");

  const auto preview = invoices->previewInvoice("web", filterFor());
  ASSERT_TRUE(preview.has_value()) << preview.error().message;
  EXPECT_EQ((*preview)["entryIds"], Json::array({"a"}));
  const auto created = invoices->createInvoice("web", filterFor());
  ASSERT_TRUE(created.has_value()) << created.error().message;
  EXPECT_EQ((*created)["entryIds"], Json::array({"a"}));
  // b was filtered out, so creating the invoice must leave it uninvoiced; b's position is found
  // through the store's entry index.
  EXPECT_FALSE(
      store->state().entries[store->entryIndex().position(store->state().entries, "b").value()].invoiced);
}

TEST_F(InvoiceTagFilterTest, WithoutFilterTagsNothingIsNarrowedAndTheTagsAreNotAsked)
{
  // An empty array, null and ids that are blank or only spaces all count as no filter.
  for (const Json& filter : {Json::array(), Json(nullptr), Json::array({"", "  "})}) {
    tagging.filter = filter;
    const Json view = panel();
    EXPECT_FALSE(view["tagFilter"].get<bool>()) << filter;
    // 6.00 h is all the open billable time, with nothing narrowed.
    EXPECT_EQ(view["summary"]["openBillable"], "6.00 h") << filter;
  }
  // With no filter tags, building the panel never calls tagsForEntries.
  EXPECT_TRUE(tagging.asked.empty());
}

TEST_F(InvoiceTagFilterTest, TheSelectionScopeAndTheTagFilterBothNarrow)
{
  tagging.filter = Json::array({"t2"});
  const Json view = panel(Json::array({"a", "c", "n"}));
  EXPECT_TRUE(view["tagFilter"].get<bool>());
  // b has t2 but lies outside the scope a, c, n.
  EXPECT_EQ(view["scope"]["text"], "Only 1 selected entries."); // a: c is untagged, n not billable
  EXPECT_EQ(view["summary"]["openBillable"], "1.00 h");
  ASSERT_FALSE(tagging.asked.empty());
  EXPECT_EQ(tagging.asked.back(), Json({{"entryIds", {"a", "c", "n"}}})); // only what the scope leaves

  // Scope b, c with filter t2: c is untagged, so only b is left.
  const auto created = invoices->createInvoice("web", filterFor(Json::array({"b", "c"})));
  ASSERT_TRUE(created.has_value()) << created.error().message;
  EXPECT_EQ((*created)["entryIds"], Json::array({"b"}));
}

TEST_F(InvoiceTagFilterTest, ATaggingThatCannotAnswerLeavesNothingToInvoice)
{
  tagging.filter = Json::array({"t1"});
  tagging.failing = true;
  const Json view = panel();
  EXPECT_TRUE(view["tagFilter"].get<bool>());
  // When the tags cannot be read, every entry is excluded instead of falling back to the
  // unfiltered set.
  EXPECT_EQ(view["blocker"]["text"], "No open billable entries.");
  EXPECT_FALSE(view["canPreview"].get<bool>());
  const Error refused = expectRefused([&] { return invoices->createInvoice("web", filterFor()); });
  EXPECT_EQ(refused.code, "invoiceNoEntries");
  // The exception thrown by the plugin is recorded as a registry diagnostic.
  EXPECT_FALSE(registry->getDiagnostics().empty());
}

} // namespace
} // namespace tallyhour
