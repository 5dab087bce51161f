/*
 * Tests the settings search view; the hits helper runs settingsSearchView with English texts and
 * flattens each hit into "section" or "section/fieldId", so cases can compare plain string lists
 * in result order. The tests cover which fields and sections a query finds and in what order,
 * matching on hints and plugin-provided sections, how the workspace type limits what is searched,
 * and the shape of one raw hit with its marked title.
 */
#include "core/views/settings_search_view.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallyhour {
namespace {

// Each hit as section/field (or the section alone).
std::vector<std::string> hits(WorkspaceType type, std::string_view query,
                              const Json& pluginSections = Json::array())
{
  // English is fixed so that expected labels such as "IBAN" and "Invoice" match.
  const I18n i18n(Language::en);
  std::vector<std::string> found;
  for (const Json& hit : settingsSearchView(type, pluginSections, i18n, query)) {
    std::string text = hit.at("section");
    // A null fieldId marks a hit on a whole section, so only field hits get the "/fieldId" suffix;
    // "iban" thus yields "invoicing/invoice-iban" followed by "invoicing".
    if (!hit.at("fieldId").is_null())
      text += "/" + hit.at("fieldId").get<std::string>();
    found.push_back(text);
  }
  return found;
}

TEST(SettingsSearchView, FindsFieldsByLabelAndSectionsByKeyword)
{
  // The field's label beats its section's keyword.
  EXPECT_EQ(hits(WorkspaceType::self_managed, "iban"),
            (std::vector<std::string>{"invoicing/invoice-iban", "invoicing"}));
  // "extensions" is only a keyword of the plugin list.
  EXPECT_EQ(hits(WorkspaceType::self_managed, "extensions"), std::vector<std::string>{"plugins"});
  // No typo tolerance here, unlike the notes.
  EXPECT_TRUE(hits(WorkspaceType::self_managed, "ibna").empty());
  // A query of only spaces finds nothing rather than matching everything.
  EXPECT_TRUE(hits(WorkspaceType::self_managed, "  ").empty());
  const auto many = hits(WorkspaceType::self_managed, "e");
  // A one-letter query matches many labels, yet the list must stay within 12 hits.
  EXPECT_LE(many.size(), 12U);
}

TEST(SettingsSearchView, FieldsAreAlsoFoundByTheHintBelowThem)
{
  // "(do not show VAT)" describes the small-business switch, "quarter hours" the time rounding.
  const auto vat = hits(WorkspaceType::self_managed, "do not show vat");
  ASSERT_FALSE(vat.empty());
  EXPECT_EQ(vat.front(), "tax/tax-small-business");
  const auto rounding = hits(WorkspaceType::self_managed, "quarter hours");
  ASSERT_FALSE(rounding.empty());
  EXPECT_EQ(rounding.front(), "invoicing/invoice-rounding");
}

TEST(SettingsSearchView, PluginSectionsAreFoundByLabelAndKeyword)
{
  const Json sections = Json::array({{{"key", "plugin:tallyhour.sync:account"},
                                      {"label", "Sync account"},
                                      {"hint", ""},
                                      {"keywords", {"server", "token"}}}});
  EXPECT_EQ(hits(WorkspaceType::self_managed, "token", sections),
            std::vector<std::string>{"plugin:tallyhour.sync:account"});
  // The query is matched case-insensitively against the label "Sync account", not only against the
  // keywords.
  EXPECT_EQ(hits(WorkspaceType::self_managed, "sync acc", sections),
            std::vector<std::string>{"plugin:tallyhour.sync:account"});
}

TEST(SettingsSearchView, OnlyTheSectionsTheWorkspaceShowsAreSearched)
{
  EXPECT_FALSE(hits(WorkspaceType::self_managed, "iban").empty());
  // A team_member workspace does not show the invoicing section, so its IBAN field is never
  // searched.
  EXPECT_TRUE(hits(WorkspaceType::team_member, "iban").empty());
}

TEST(SettingsSearchView, HitsCarryTheirMarkedLabelAndSection)
{
  const I18n i18n(Language::en);
  const Json found = settingsSearchView(WorkspaceType::self_managed, Json::array(), i18n, "iban");
  ASSERT_EQ(found.size(), 2U);
  EXPECT_EQ(found[0]["label"], "IBAN");
  EXPECT_EQ(found[0]["context"], "Invoice");
  // The title is a list of text pieces, each flagged by whether it matched; here the whole label
  // "IBAN" is one matched piece.
  EXPECT_EQ(found[0]["title"][0], (Json{{"text", "IBAN"}, {"hit", true}}));
}

} // namespace
} // namespace tallyhour
