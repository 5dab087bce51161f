/*
 * Reads the expenses plugin's stored records into `Expense` values, writes them back as JSON, and
 * makes, removes and sums expenses. `readExpenses` walks the stored array: `StoredFields` picks
 * out the eight fields, `readExpense` cleans each up through `readAmount`, `readQuantity` and
 * `readDate`, and `TakenIds` keeps ids unique across the list. `storedAsWritten` then compares
 * each record with what `toJson` would write, so the caller learns whether storing again would
 * change anything.
 */
#include "billing/expenses/expense_records.hpp"

#include "core/backup/backup_document.hpp"
#include "core/base/text.hpp"
#include "core/calendar/local_date.hpp"

#include <array>
#include <cmath>
#include <deque>
#include <ranges>
#include <unordered_set>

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
  // Every space, tab, line break, form feed and vertical tab is dropped anywhere in the text, so "
  // 1 234,50 " becomes "1234,50" and then "1234.50".
  std::string text;
  for (const char c : value.get_ref<const std::string&>())
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v')
      text += c;
  // Only the first comma becomes a point; any later one stays for `centsOfText` to judge.
  if (const auto comma = text.find(','); comma != std::string::npos)
    text[comma] = '.';
  return centsOfText(text);
}

// The fields of a stored record in the order they are written.
constexpr std::array<std::string_view, 8> fieldOrder = {"id",     "date",     "projectId",  "description",
                                                        "amount", "quantity", "refundable", "createdAt"};

// Each value is an index into `fieldOrder`, so both lists must keep the same order.
enum class Field : std::uint8_t { id, date, projectId, description, amount, quantity, refundable, createdAt };

std::string_view nameOf(Field field)
{
  return fieldOrder[static_cast<std::size_t>(field)];
}

// A stored record's fields by their place in `fieldOrder` (null where missing), and whether the
// record holds exactly these fields in this order.
struct StoredFields {
  std::array<const Json*, fieldOrder.size()> values{};
  bool inOrder = false;

  // The record must be a JSON object, which `readExpense` checks first. When its keys are exactly
  // those of `fieldOrder` in that order, values are taken by position; otherwise each field is
  // looked up by name.
  explicit StoredFields(const Json& record)
  {
    // A static null stands in for absent fields, so no pointer in `values` is null or dangles
    // after construction.
    static const Json missing;
    const auto& object = record.get_ref<const Json::object_t&>();
    const auto stored = object.begin();
    // A record with more or fewer than eight keys is never in order, which also keeps the
    // positional reads inside the object.
    inOrder = object.size() == fieldOrder.size();
    for (std::size_t i = 0; inOrder && i < fieldOrder.size(); ++i)
      inOrder = stored[static_cast<std::ptrdiff_t>(i)].first == fieldOrder[i];
    for (std::size_t i = 0; i < fieldOrder.size(); ++i) {
      const auto found = inOrder ? record.end() : record.find(fieldOrder[i]);
      values[i] = inOrder                 ? &stored[static_cast<std::ptrdiff_t>(i)].second
                  : found == record.end() ? &missing
                                          : &*found;
    }
  }

  const Json& operator[](Field field) const { return *values[static_cast<std::size_t>(field)]; }
};

bool isText(const Json& value, std::string_view text)
{
  return value.is_string() && value.get_ref<const std::string&>() == text;
}

// Whether the record is stored exactly as its expense is written: the same fields in the same order
// with the same values.
bool storedAsWritten(const StoredFields& fields, const Expense& expense)
{
  // Any repair shows as a difference: a date stored as a "2026-03-01" text, an amount stored as
  // "12,50", an empty project id or a description with outer blanks all count as changed.
  return fields.inOrder && isText(fields[Field::id], expense.id) && fields[Field::date] == expense.date &&
         (expense.projectId ? isText(fields[Field::projectId], *expense.projectId)
                            : fields[Field::projectId].is_null()) &&
         isText(fields[Field::description], expense.description) &&
         fields[Field::amount] == amountOf(expense.amount) &&
         fields[Field::quantity] == amountOf(expense.quantity) &&
         fields[Field::refundable] == expense.refundable && fields[Field::createdAt] == expense.createdAt;
}

// The ids given so far: views of the stored texts and of the ids made here.
class TakenIds {
public:
  explicit TakenIds(std::size_t count) { taken_.reserve(count); }

  // A stored id is kept, untrimmed, when it is a non-blank text not taken by an earlier record;
  // the set then holds a view into the stored JSON. Otherwise fresh ids are drawn until one is
  // unused, and a later record carrying a made id gets a new one.
  std::string idFor(const Json& stored, IdGenerator& ids)
  {
    if (stored.is_string() && !trim(stored.get_ref<const std::string&>()).empty() &&
        taken_.insert(stored.get_ref<const std::string&>()).second)
      return stored.get<std::string>();
    std::string made;
    do
      made = ids.next("expense");
    while (taken_.contains(made));
    // The set takes a view of the copy kept in `made_`, not of the local `made` that is returned.
    taken_.insert(made_.emplace_back(made));
    return made;
  }

private:
  std::unordered_set<std::string_view> taken_;
  std::deque<std::string> made_; // stays where the views point
};

std::optional<Expense> readExpense(const Json& record, Time now, TakenIds& taken, IdGenerator& ids,
                                   bool& asWritten)
{
  // Cleared first so every early return reports the record as changed, which is how a dropped
  // record marks the list changed.
  asWritten = false;
  if (!record.is_object())
    return std::nullopt;
  const StoredFields fields(record);
  // The amount is checked before an id is taken, so a dropped record leaves its id free for a
  // later one.
  const auto cents = readAmount(fields[Field::amount]);
  if (!cents)
    return std::nullopt;
  Expense expense;
  expense.id = taken.idFor(fields[Field::id], ids);
  expense.date = readDate(fields[Field::date]).value_or(now);
  if (const auto& project = fields[Field::projectId];
      project.is_string() && !project.get_ref<const std::string&>().empty())
    expense.projectId = project.get<std::string>();
  if (fields[Field::description].is_string())
    expense.description = trim(fields[Field::description].get_ref<const std::string&>());
  expense.amount = *cents;
  expense.quantity = readQuantity(fields[Field::quantity]).value_or(oneQuantity);
  // Only a stored boolean false gives a non-refundable expense; missing, null, the text "false" or
  // 0 read as refundable.
  expense.refundable = !(fields[Field::refundable].is_boolean() && !fields[Field::refundable].get<bool>());
  // Unlike the date, the creation time is read only from a number; a text here becomes `now`.
  expense.createdAt =
      fields[Field::createdAt].is_number() ? readDate(fields[Field::createdAt]).value_or(now) : now;
  asWritten = storedAsWritten(fields, expense);
  return expense;
}

} // namespace

std::optional<Cents> readAmount(const Json& value)
{
  const auto cents = hundredthsOf(value);
  // Both bounds are exclusive: 999999999.99 reads, 1000000000.00 and -1000000000.00 do not. Zero
  // and negatives below the bound pass.
  if (!cents || *cents >= amountBound || *cents <= -amountBound)
    return std::nullopt;
  return cents;
}

std::optional<std::int64_t> readQuantity(const Json& value)
{
  const auto hundredths = hundredthsOf(value);
  // The upper limit is inclusive: 1000000 passes, 1000000.01 does not.
  if (!hundredths || *hundredths <= 0 || *hundredths > quantityLimit)
    return std::nullopt;
  return hundredths;
}

std::optional<Time> readDate(const Json& value)
{
  if (value.is_number()) {
    const double ms = value.get<double>();
    // Within range the value is floored, so -0.5 becomes -1.
    if (!std::isfinite(ms) || std::abs(ms) > dateBoundMs)
      return std::nullopt;
    return static_cast<Time>(std::floor(ms));
  }
  if (!value.is_string())
    return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  // A plain day is tried first; only texts it refuses are read as UTC timestamps.
  if (const auto day = parseLocalDate(text))
    return localMidnight(*day);
  return parseIsoUtc(text);
}

ReadExpenses readExpenses(const Json& stored, Time now, IdGenerator& ids)
{
  ReadExpenses read;
  // Not an array: an empty list, marked changed because writing it back would differ.
  if (!stored.is_array()) {
    read.changed = true;
    return read;
  }
  TakenIds taken(stored.size());
  read.expenses.reserve(stored.size());
  for (const auto& record : stored) {
    bool asWritten = false;
    auto expense = readExpense(record, now, taken, ids, asWritten);
    read.changed = read.changed || !asWritten;
    if (expense)
      read.expenses.push_back(std::move(*expense));
  }
  return read;
}

Json toJson(const Expense& expense)
{
  // Appending in `fieldOrder` gives the layout that `StoredFields` reads by position; another
  // order would mark every stored record changed.
  Json record = Json::object();
  auto& object = record.get_ref<Json::object_t&>();
  object.reserve(fieldOrder.size());
  object.emplace_back(std::string(nameOf(Field::id)), expense.id);
  object.emplace_back(std::string(nameOf(Field::date)), expense.date);
  object.emplace_back(std::string(nameOf(Field::projectId)),
                      expense.projectId ? Json(*expense.projectId) : Json(nullptr));
  object.emplace_back(std::string(nameOf(Field::description)), expense.description);
  object.emplace_back(std::string(nameOf(Field::amount)), amountOf(expense.amount));
  object.emplace_back(std::string(nameOf(Field::quantity)), amountOf(expense.quantity));
  object.emplace_back(std::string(nameOf(Field::refundable)), expense.refundable);
  object.emplace_back(std::string(nameOf(Field::createdAt)), expense.createdAt);
  return record;
}

Json toJson(std::span<const Expense> expenses)
{
  Json list = Json::array();
  list.get_ref<Json::array_t&>().reserve(expenses.size());
  for (const auto& expense : expenses)
    list.push_back(toJson(expense));
  return list;
}

[[nodiscard]] Result<Expense> makeExpense(const ExpenseFields& fields, Time now, IdGenerator& ids)
{
  const auto amount = readAmount(fields.amount);
  if (!amount || *amount <= 0)
    return fail(std::string(errorInvalidAmount));
  auto description = trim(fields.description);
  if (description.empty())
    return fail(std::string(errorDescriptionRequired));
  // `firstCharacters` cuts after 200 characters; a cut shorter than the whole means the text is
  // longer.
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
  // Every expense with that id is removed, not only the first.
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
