/*
 * Tests that `InvoiceBriefs` keeps a summary per invoice and re-reads only the chunks whose
 * invoices changed on `refresh`. Unchanged entries keep their addresses, appended invoices are
 * added, and removals shrink the list.
 */
#include "billing/dunning/invoice_briefs.hpp"

#include <gtest/gtest.h>

namespace tallyhour::dunning {
namespace {

TEST(InvoiceBriefsTest, ReadsAgainOnlyWhatChanged)
{
  std::vector<Json> stored;
  for (int i = 0; i < 20; ++i)
    stored.push_back({{"id", "i" + std::to_string(i)},
                      {"grossTotal", 10.5},
                      {"status", i == 3 ? "canceled" : "issued"},
                      {"customer", {{"id", "c1"}}}});
  InvoiceList invoices(stored);
  InvoiceBriefs briefs(invoices);
  ASSERT_EQ(briefs.all().size(), 20U);
  EXPECT_EQ(briefs.all()[3]->canceled, true);
  // A gross of 10.5 is stored as 1050 cents.
  EXPECT_EQ(briefs.all()[19]->gross, 1050);
  EXPECT_EQ(briefs.all()[19]->customerId, "c1");
  const InvoiceBrief* untouched = briefs.all()[0];

  // Changes invoice 17 and appends a twentieth invoice whose gross is not a number. That gross
  // then reads as 0.
  invoices.mutableAt(17)["grossTotal"] = 5;
  invoices.push_back({{"id", "i20"}, {"grossTotal", "not a number"}});
  briefs.refresh(invoices);
  ASSERT_EQ(briefs.all().size(), 21U);
  // Same pointer: the brief was not rebuilt.
  EXPECT_EQ(briefs.all()[0], untouched); // its chunk was not read again
  EXPECT_EQ(briefs.all()[17]->gross, 500);
  EXPECT_EQ(briefs.all()[20]->gross, 0);
  EXPECT_EQ(briefs.all()[20]->id, "i20");

  invoices.erase(0);
  briefs.refresh(invoices);
  ASSERT_EQ(briefs.all().size(), 20U);
  EXPECT_EQ(briefs.all()[0]->id, "i1");
}

} // namespace
} // namespace tallyhour::dunning
