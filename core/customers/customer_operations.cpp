#include "core/store/store.hpp"

#include "core/base/text.hpp"
#include "core/json/json_values.hpp"

namespace tallyhour {

Result<Customer> WorkspaceStore::addCustomer(const NewCustomer& input)
{
  if (auto missing = missingCapability("ownMasterData"))
    return std::unexpected(*missing);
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
  state_.customers.push_back(customer);
  publish({StateKey::customers});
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
  if (updated != found) {
    state_.customers.mutableAt(*position) = updated;
    publish({StateKey::customers});
  }
  return updated;
}

Result<void> WorkspaceStore::deleteCustomer(std::string_view customerIdView)
{
  // A copy: the caller's text may be the id of the very record removed below.
  const std::string customerId(customerIdView);
  if (auto missing = missingCapability("ownMasterData"))
    return std::unexpected(*missing);
  const auto removed =
      state_.customers.eraseIf([&](const Customer& customer) { return customer.id == customerId; });
  if (removed == 0)
    return std::unexpected(error("customerNotFound"));
  StateChange change{StateKey::customers};
  if (state_.projects.updateIf([&](const Project& project) { return project.customerId == customerId; },
                               [](Project& project) { project.customerId.reset(); })) {
    change.add(StateKey::projects);
  }
  publish(change);
  return {};
}

} // namespace tallyhour
