#include "billing/expenses/expense_records.hpp"

#include "core/backup/backup_document.hpp"
#include "core/base/text.hpp"
#include "core/calendar/local_date.hpp"

#include <cmath>
#include <ranges>
#include <set>

namespace tallyhour::expenses {
namespace {

// The latest instant a date may name: the range of the calendar the page draws with (±10^8 days).
constexpr double dateBoundMs = 8.64e15;

// A number or text as hundredths: blanks removed, the first comma as the point, read whole.
std::optional<std::int64_t> hundredthsOf(const Json& value)
{
  if (value.is_number())
    return centsOf(value.get<double>());
  if (!value.is_string())
    return std::nullopt;
  std::string text;
  for (const char c : value.get_ref<const std::string&>())
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v')
      text += c;
  if (const auto comma = text.find(','); comma != std::string::npos)
    text[comma] = '.';
  return centsOfText(text);
}

std::string expenseId(const Json& record, std::set<std::string, std::less<>>& taken, IdGenerator& ids)
{
  const auto found = record.find("id");
  std::string id;
  if (found != record.end() && found->is_string() && !trim(found->get_ref<const std::string&>()).empty())
    id = found->get<std::string>();
  while (id.empty() || taken.contains(id))
    id = ids.next("expense");
  taken.insert(id);
  return id;
}

std::optional<Expense> readExpense(const Json& record, Time now, std::set<std::string, std::less<>>& taken,
                                   IdGenerator& ids)
{
  if (!record.is_object())
    return std::nullopt;
  const auto field = [&](std::string_view name) { return record.value(name, Json()); };
  const auto amount = readAmount(field("amount"));
  if (!amount)
    return std::nullopt;
  Expense expense;
  expense.id = expenseId(record, taken, ids);
  expense.date = readDate(field("date")).value_or(now);
  if (const auto project = field("projectId");
      project.is_string() && !project.get_ref<const std::string&>().empty())
    expense.projectId = project.get<std::string>();
  if (const auto description = field("description"); description.is_string())
    expense.description = trim(description.get_ref<const std::string&>());
  expense.amount = *amount;
  expense.quantity = readQuantity(field("quantity")).value_or(oneQuantity);
  const auto refundable = field("refundable");
  expense.refundable = !(refundable.is_boolean() && !refundable.get<bool>());
  const auto createdAt = field("createdAt");
  expense.createdAt = createdAt.is_number() ? readDate(createdAt).value_or(now) : now;
  return expense;
}

} // namespace

std::optional<Cents> readAmount(const Json& value)
{
  const auto cents = hundredthsOf(value);
  if (!cents || *cents >= amountBound || *cents <= -amountBound)
    return std::nullopt;
  return cents;
}

std::optional<std::int64_t> readQuantity(const Json& value)
{
  const auto hundredths = hundredthsOf(value);
  if (!hundredths || *hundredths <= 0 || *hundredths > quantityLimit)
    return std::nullopt;
  return hundredths;
}

std::optional<Time> readDate(const Json& value)
{
  if (value.is_number()) {
    const double ms = value.get<double>();
    if (!std::isfinite(ms) || std::abs(ms) > dateBoundMs)
      return std::nullopt;
    return static_cast<Time>(std::floor(ms));
  }
  if (!value.is_string())
    return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  if (const auto day = parseLocalDate(text))
    return localMidnight(*day);
  return parseIsoUtc(text);
}

std::vector<Expense> readExpenses(const Json& stored, Time now, IdGenerator& ids)
{
  std::vector<Expense> expenses;
  if (!stored.is_array())
    return expenses;
  std::set<std::string, std::less<>> taken;
  expenses.reserve(stored.size());
  for (const auto& record : stored)
    if (auto expense = readExpense(record, now, taken, ids))
      expenses.push_back(std::move(*expense));
  return expenses;
}

Json toJson(const Expense& expense)
{
  return {
      {"id", expense.id},
      {"date", expense.date},
      {"projectId", expense.projectId ? Json(*expense.projectId) : Json(nullptr)},
      {"description", expense.description},
      {"amount", amountOf(expense.amount)},
      {"quantity", amountOf(expense.quantity)},
      {"refundable", expense.refundable},
      {"createdAt", expense.createdAt},
  };
}

Json toJson(std::span<const Expense> expenses)
{
  Json list = Json::array();
  for (const auto& expense : expenses)
    list.push_back(toJson(expense));
  return list;
}

Result<Expense> makeExpense(const ExpenseFields& fields, Time now, IdGenerator& ids)
{
  const auto amount = readAmount(fields.amount);
  if (!amount || *amount <= 0)
    return fail(std::string(errorInvalidAmount));
  auto description = trim(fields.description);
  if (description.empty())
    return fail(std::string(errorDescriptionRequired));
  if (firstCharacters(description, descriptionLimit).size() != description.size())
    return fail(std::string(errorDescriptionTooLong));
  Expense expense;
  expense.id = ids.next("expense");
  expense.date = readDate(fields.date).value_or(now);
  if (fields.projectId && !fields.projectId->empty())
    expense.projectId = fields.projectId;
  expense.description = std::move(description);
  expense.amount = *amount;
  expense.quantity = readQuantity(fields.quantity).value_or(oneQuantity);
  expense.refundable = fields.refundable;
  expense.createdAt = now;
  return expense;
}

bool removeExpense(std::vector<Expense>& expenses, std::string_view id)
{
  return std::erase_if(expenses, [&](const Expense& expense) { return expense.id == id; }) > 0;
}

WideCents totalOf(std::span<const Expense> expenses)
{
  WideCents total = 0;
  for (const auto& expense : expenses)
    total += expense.line();
  return total;
}

WideCents totalOf(std::span<const Expense* const> expenses)
{
  WideCents total = 0;
  for (const auto* expense : expenses)
    total += expense->line();
  return total;
}

std::vector<Expense> refundableOf(std::span<const Expense> expenses, std::string_view projectId)
{
  std::vector<Expense> found;
  for (const auto& expense : expenses)
    if (expense.refundable && expense.projectId == projectId)
      found.push_back(expense);
  return found;
}

} // namespace tallyhour::expenses
