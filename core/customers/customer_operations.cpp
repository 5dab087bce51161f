/*
 * Adds, edits and deletes customers of the workspace state. Each operation first checks the
 * ownMasterData capability, then validates its input against state_ before it opens a
 * StoreTransaction, so a refused call leaves the state as it was. The change and a
 * customer:changed hook naming its action are both handed to the transaction.
 */
#include "core/store/store.hpp"
#include "core/store/transaction.hpp"

#include "core/base/text.hpp"
#include "core/json/json_values.hpp"
#include "core/model/serialise.hpp"

namespace tallyhour {

Result<Customer> WorkspaceStore::addCustomer(const NewCustomer& input)
{
  if (auto missing = missingCapability("ownMasterData"))
    return std::unexpected(*missing);
  // Only the name decides whether the customer is accepted: a name of nothing but spaces trims to
  // empty and is refused. The address is kept exactly as typed, while email and number are
  // trimmed.
  std::string name = trim(input.name);
  if (name.empty())
    return std::unexpected(error("customerNameRequired"));
  Customer customer;
  customer.id = services_.ids.next("customer");
  customer.name = std::move(name);
  customer.address = input.address;
  customer.email = trim(input.email);
  customer.number = trim(input.number);
  customer.createdAt = services_.clock.now();
  StoreTransaction transaction(*this);
  transaction.append(customer);
  transaction.hook("customer:changed", Json{{"customer", toJson(customer)}, {"action", "created"}});
  return customer;
}

Result<Customer> WorkspaceStore::updateCustomer(std::string_view customerId, const Json& changes)
{
  if (auto missing = missingCapability("ownMasterData"))
    return std::unexpected(*missing);
  const auto position = customerPositions_.find(state_.customers, customerId);
  if (!position)
    return std::unexpected(error("customerNotFound"));
  const Customer& found = state_.customers[*position];
  // The change is built on a copy. Only members present as text in changes are overwritten, and a
  // name that trims to empty refuses the whole update before anything is stored.
  Customer updated = found;
  if (const auto name = textMember(changes, "name")) {
    updated.name = trim(*name);
    if (updated.name.empty())
      return std::unexpected(error("customerNameRequired"));
  }
  if (const auto address = textMember(changes, "address"))
    updated.address = *address;
  if (const auto email = textMember(changes, "email"))
    updated.email = trim(*email);
  if (const auto number = textMember(changes, "number"))
    updated.number = trim(*number);
  StoreTransaction transaction(*this);
  transaction.replace(*position, updated);
  transaction.hook("customer:changed", Json{{"customer", toJson(updated)}, {"action", "updated"}});
  return updated;
}

Result<void> WorkspaceStore::deleteCustomer(std::string_view customerIdView)
{
  // A copy: the caller's text may be the id of the very record removed below.
  const std::string customerId(customerIdView);
  if (auto missing = missingCapability("ownMasterData"))
    return std::unexpected(*missing);
  if (!customerPositions_.find(state_.customers, customerId))
    return std::unexpected(error("customerNotFound"));
  StoreTransaction transaction(*this);
  // Projects of the deleted customer are kept and only lose their link. The hook payload carries
  // just the id, because the record itself is gone.
  transaction.eraseIf<Customer>([&](const Customer& customer) { return customer.id == customerId; });
  transaction.updateIf<Project>([&](const Project& project) { return project.customerId == customerId; },
                                [](Project& project) { project.customerId.reset(); });
  transaction.hook("customer:changed", Json{{"customer", {{"id", customerId}}}, {"action", "deleted"}});
  return {};
}

} // namespace tallyhour
