// The entries a new invoice takes under the global tag filter, with the real tagging plugin.
#include "plugins/tagging/tagging_plugin.hpp"

#include "billing/invoices/tag_filter.hpp"
#include "billing/views/invoice_panel_view.hpp"
#include "core/plugins/registry.hpp"

#include "../../billing/billing_fixture.hpp"

#include <gtest/gtest.h>

namespace tallyhour::tagging {
namespace {

using namespace billing_testing;

// The workspace "web" with entries a [t2, t1], b [t2], c (untagged) and n [t1] (not billable).
class TaggedInvoices : public BillingFixture {
protected:
  // Loads the workspace, registers only the tagging plugin and stores schema-2 settings with three
  // tags. t3 is on no entry, which a later test relies on. An ASSERT failing here stops the test
  // before its body runs.
  void SetUp() override
  {
    BillingFixture::SetUp();
    use(tagFilterWorkspace());
    std::vector<PluginManifest> plugins;
    plugins.push_back(taggingPlugin());
    registry = std::make_unique<PluginRegistry>(
        PluginRegistryContext{*store, clock, i18n, WorkspaceType::self_managed, {}}, std::move(plugins));
    ASSERT_TRUE((*registry->getPluginApi(pluginId))->setPluginSettings(Json::parse(R"({"schemaVersion": 2,
      "tags": [{"id": "t1", "name": "One"}, {"id": "t2", "name": "Two"}, {"id": "t3", "name": "Three"}],
      "assignments": {"a": ["t2", "t1"], "b": ["t2"], "n": ["t1"]}})")));
  }

  // Sets the app-wide tag filter through the plugin's entry-tagging call and requires the answer
  // to report ok.
  void filterBy(const Json& ids)
  {
    ASSERT_TRUE(registry->callEntryTagging("setFilterTagIds", {{"tagIds", ids}})["ok"].get<bool>());
  }
  // Builds the entry filter for project "web" from the store and the registry's tag filter. A null
  // entryIds means no scope, while an id array narrows the filter to those entries.
  EntryFilter filterFor(const Json& entryIds = Json())
  {
    return invoiceEntryFilter(*store, *registry, "web", entryIds);
  }

  std::unique_ptr<PluginRegistry> registry;
};

TEST_F(TaggedInvoices, OnlyEntriesCarryingAFilterTagAreInvoiced)
{
  // With no filter tags set, the panel reports the tag filter as off.
  EXPECT_FALSE(invoicePanelView(*store, filterFor())["tagFilter"].get<bool>());
  // t1 is on a and n, but n is not billable, so only a's 1.00 h stays open and is invoiced.
  filterBy(Json::array({"t1"}));
  const Json panel = invoicePanelView(*store, filterFor());
  EXPECT_TRUE(panel["tagFilter"].get<bool>());
  EXPECT_EQ(panel["summary"]["openBillable"], "1.00 h");
  const auto created = invoices->createInvoice("web", filterFor());
  ASSERT_TRUE(created.has_value()) << created.error().message;
  EXPECT_EQ((*created)["entryIds"], Json::array({"a"}));
}

TEST_F(TaggedInvoices, TheScopeAndTheFilterBothNarrowAndAnUnusedTagLeavesNothing)
{
  filterBy(Json::array({"t2"}));
  // The scope b, c and the filter t2 intersect to b alone: c is untagged, and a lies outside the
  // scope.
  const auto created = invoices->createInvoice("web", filterFor(Json::array({"b", "c"})));
  ASSERT_TRUE(created.has_value()) << created.error().message;
  EXPECT_EQ((*created)["entryIds"], Json::array({"b"}));

  // t3 is on no entry, so the filter leaves nothing to invoice and creation is refused.
  filterBy(Json::array({"t3"}));
  EXPECT_EQ(expectRefused([&] { return invoices->createInvoice("web", filterFor()); }).code,
            "invoiceNoEntries");
}

TEST_F(TaggedInvoices, ReadOnlyTagsLeaveTheInvoiceUnfiltered)
{
  filterBy(Json::array({"t1"}));
  Json settings = (*registry->getPluginApi(pluginId))->getPluginSettings().value();
  // Raising schemaVersion to 3 makes the stored tags read-only. The still-stored filter then no
  // longer narrows, and all 6.00 h of open billable time return.
  settings["schemaVersion"] = 3;
  ASSERT_TRUE((*registry->getPluginApi(pluginId))->setPluginSettings(settings));
  const Json panel = invoicePanelView(*store, filterFor());
  EXPECT_FALSE(panel["tagFilter"].get<bool>());
  EXPECT_EQ(panel["summary"]["openBillable"], "6.00 h");
}

} // namespace
} // namespace tallyhour::tagging
