#include "bench/workspace_generator.hpp"

#include "core/base/clock.hpp"
#include "core/json/json_writer.hpp"
#include "core/model/model.hpp"
#include "core/storage/data_folder.hpp"
#include "core/storage/workspace_database.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

namespace tallyhour::bench {
namespace {

// SplitMix64: tiny, and its output is fixed by the algorithm, unlike the standard distributions,
// whose results differ between library implementations.
class Random {
public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next()
  {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  }

  // Uniform in [0, bound); the modulo bias is far below anything a benchmark could notice.
  std::int64_t below(std::int64_t bound)
  {
    return static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(bound));
  }
  std::int64_t between(std::int64_t low, std::int64_t high) { return low + below(high - low + 1); }
  bool chance(int percent) { return below(100) < percent; }
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

  // Index in [0, count) leaning towards the front: a few projects carry most of the work.
  int skewed(int count) { return std::min(count - 1, static_cast<int>(count * unit() * unit())); }

  template <class Items> const auto& pick(const Items& items)
  {
    return items[static_cast<std::size_t>(below(static_cast<std::int64_t>(std::size(items))))];
  }

  std::string hex(int digits)
  {
    static constexpr char alphabet[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < digits; ++i)
      out.push_back(alphabet[next() & 0xF]);
    return out;
  }

private:
  std::uint64_t state_;
};

constexpr Time minute = 60'000;
constexpr Time hour = 60 * minute;
constexpr Time day = 24 * hour;
constexpr Time workspaceEnd = 1'767'225'600'000; // 2026-01-01T00:00:00Z
constexpr Time workspaceSpan = 3 * 365 * day;
constexpr Time workspaceStart = workspaceEnd - workspaceSpan;

constexpr std::string_view invoicePrefix = "RE-";

constexpr std::array<std::string_view, 18> notePhrases = {
    "Abstimmung mit dem Kunden",
    "Code review",
    "Fehleranalyse im Checkout",
    "Überarbeitung der Startseite",
    "Meeting \"Sprint planning\"",
    "Deployment vorbereitet",
    "Tests für den Import geschrieben",
    "Café-Termin: Anforderungen",
    "Dokumentation\nKapitel 3",
    "Support-Ticket #4711",
    "Datenbank-Migration (Teil 2)",
    "Rückfragen per E-Mail",
    "UI-Feinschliff 🚀",
    "Build unter C:\\tools\\build repariert",
    "Angebot überarbeitet",
    "Workshop vorbereitet\tAgenda",
    "日本語の翻訳を確認",
    "Telefonat mit Frau Müller-Lüdenscheidt wegen der offenen Punkte aus dem letzten Review",
};

constexpr std::array<std::string_view, 20> activityNames = {
    "Beratung", "Entwicklung", "Konzeption", "Design",   "Projektleitung", "Support",       "Testing",
    "Workshop", "Reisezeit",   "Recherche",  "Schulung", "Wartung",        "Dokumentation", "Abstimmung",
    "Analyse",  "Betrieb",     "Migration",  "Review",   "Planung",        "Präsentation",
};

constexpr std::array<std::string_view, 16> nameWords = {
    "Nordlicht", "Webshop", "Relaunch", "Intranet", "Müller & Söhne", "Bäckerei", "Stadtwerke", "Kanzlei",
    "App",       "CRM",     "Portal",   "Logistik", "Zahnarztpraxis", "Verlag",   "Café Süd",   "Agentur",
};

constexpr std::array<std::string_view, 12> cities = {"Berlin",    "Hamburg",  "München", "Köln",
                                                     "Frankfurt", "Leipzig",  "Dresden", "Bremen",
                                                     "Nürnberg",  "Freiburg", "Kiel",    "Münster"};

struct CustomerSpec {
  std::string id;
  std::string name;
  std::string address;
  std::string email;
  std::string number;
  Time createdAt = 0;
  bool managed = false;
};

struct ProjectSpec {
  std::string id;
  std::string name;
  std::optional<std::string_view> color;
  std::optional<std::string> defaultActivityId;
  Time createdAt = 0;
  double hourlyRate = 0;
  std::optional<Budget> budget;
  int customer = -1;
  bool managed = false;
  bool archived = false;
};

struct ActivitySpec {
  std::string id;
  int project = -1; // -1: global
  std::string name;
  bool billable = true;
  std::optional<double> hourlyRate;
  bool archived = false;
  Time createdAt = 0;
  std::optional<Time> updatedAt;
};

struct EntrySpec {
  std::string id;
  int project = 0;
  int activity = -1;
  Time start = 0;
  Time duration = 0;
  std::string note;
  bool billable = true;
  Time createdAt = 0;
  std::optional<Time> updatedAt;
  int invoice = -1;
  bool managed = false;
};

struct InvoiceSpec {
  std::string id;
  int project = 0;
  std::vector<int> entries;
  Time issueDate = 0;
  bool canceled = false;
  std::optional<Time> sentAt;
  std::optional<Time> canceledAt;
};

std::string recordId(Random& random, std::string_view prefix, Time time)
{
  return std::string(prefix) + "-" + std::to_string(time) + "-" + random.hex(13);
}

double roundCents(double amount)
{
  return std::round(amount * 100) / 100;
}

// YYYY-MM-DD of a UTC day (Howard Hinnant's civil-from-days).
std::string dateKey(Time time)
{
  const std::int64_t days = time / day;
  const std::int64_t z = days + 719'468;
  const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const std::int64_t doe = z - era * 146'097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  char buffer[48]; // room for any int, so the compiler can prove nothing is cut
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", static_cast<int>(y), static_cast<int>(m),
                static_cast<int>(d));
  return buffer;
}

// A small raster logo as stored: a Base64 data URL. The bytes are noise; only the shape matters.
std::string logoDataUrl(Random& random)
{
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string logo = "data:image/png;base64,iVBORw0KGgo";
  for (int i = 0; i < 3'000; ++i)
    logo.push_back(alphabet[random.next() & 63]);
  logo += "==";
  return logo;
}

std::string noteText(Random& random)
{
  if (random.chance(20))
    return {};
  std::string note(random.pick(notePhrases));
  const auto more = random.below(3);
  for (std::int64_t i = 0; i < more; ++i) {
    note += ", ";
    note += random.pick(notePhrases);
  }
  return note;
}

class Generator {
public:
  explicit Generator(const WorkspaceShape& shape) : shape_(shape), random_(shape.seed) {}

  std::string run()
  {
    makeCustomers();
    makeProjects();
    makeActivities();
    makeEntries();
    makeInvoices();
    logo_ = logoDataUrl(random_);
    return write();
  }

private:
  void makeCustomers();
  void makeProjects();
  void makeActivities();
  void makeEntries();
  void makeInvoices();

  std::string write();
  void writeCustomer(JsonWriter& w, const CustomerSpec& customer);
  void writeProject(JsonWriter& w, const ProjectSpec& project);
  void writeActivity(JsonWriter& w, const ActivitySpec& activity);
  void writeEntry(JsonWriter& w, const EntrySpec& entry);
  void writeInvoice(JsonWriter& w, const InvoiceSpec& invoice, int seq);
  void writeCompany(JsonWriter& w, bool withLogo, std::int64_t nextNumber);
  void writeSettings(JsonWriter& w);
  void writeBlockedAreas(JsonWriter& w);
  void writePlugins(JsonWriter& w);

  // One of the project's own activities or a global one; -1 when there is neither.
  int chooseActivity(int project)
  {
    const auto& own = projectActivities_[static_cast<std::size_t>(project)];
    if (!own.empty() && (globalActivities_.empty() || random_.chance(60)))
      return random_.pick(own);
    return globalActivities_.empty() ? -1 : random_.pick(globalActivities_);
  }

  std::optional<std::string> activityId(int activity) const
  {
    return activity < 0 ? std::nullopt
                        : std::optional<std::string>(activities_[static_cast<std::size_t>(activity)].id);
  }

  WorkspaceShape shape_;
  Random random_;
  std::string logo_;
  std::vector<CustomerSpec> customers_;
  std::vector<ProjectSpec> projects_;
  std::vector<ActivitySpec> activities_;
  std::vector<int> globalActivities_;
  std::vector<std::vector<int>> projectActivities_;
  std::vector<EntrySpec> entries_;
  std::vector<std::vector<int>> projectEntries_; // per project, oldest first
  std::vector<InvoiceSpec> invoices_;            // in creation order
};

void Generator::makeCustomers()
{
  for (int i = 0; i < shape_.customers; ++i) {
    CustomerSpec customer;
    customer.createdAt = workspaceStart - 30 * day + i * 3 * hour;
    customer.id = recordId(random_, "customer", customer.createdAt);
    customer.name = std::string(random_.pick(nameWords)) + " " + std::to_string(i + 1) + " GmbH";
    const auto city = random_.pick(cities);
    customer.address = "Hauptstraße " + std::to_string(random_.between(1, 200)) + "\n" +
                       std::to_string(random_.between(10'000, 99'999)) + " " + std::string(city);
    customer.email = random_.chance(80) ? "rechnung" + std::to_string(i) + "@kunde.example" : "";
    customer.number = random_.chance(70) ? "K-" + std::to_string(10'000 + i) : "";
    customer.managed = random_.chance(2);
    customers_.push_back(std::move(customer));
  }
}

void Generator::makeProjects()
{
  projectActivities_.resize(static_cast<std::size_t>(shape_.projects));
  projectEntries_.resize(static_cast<std::size_t>(shape_.projects));
  for (int i = 0; i < shape_.projects; ++i) {
    ProjectSpec project;
    project.createdAt = workspaceStart - 7 * day + i * (workspaceSpan / (shape_.projects + 1));
    project.id = recordId(random_, "project", project.createdAt);
    project.name = std::string(random_.pick(nameWords)) + " – Phase " + std::to_string(i + 1);
    if (random_.chance(75))
      project.color = random_.pick(projectColors);
    project.hourlyRate = random_.chance(10) ? 0 : static_cast<double>(random_.between(12, 30) * 5);
    if (random_.chance(30)) {
      const bool money = random_.chance(40);
      project.budget =
          Budget{money ? static_cast<double>(random_.between(10, 200) * 500)
                       : static_cast<double>(random_.between(10, 400)) + (random_.chance(30) ? 0.5 : 0),
                 money ? BudgetUnit::money : BudgetUnit::hours,
                 random_.chance(25) ? BudgetPeriod::monthly : BudgetPeriod::total};
    }
    if (!customers_.empty() && random_.chance(85))
      project.customer = static_cast<int>(random_.below(shape_.customers));
    project.managed = random_.chance(3);
    project.archived = project.managed && random_.chance(40);
    projects_.push_back(std::move(project));
  }
}

void Generator::makeActivities()
{
  const int globals = std::max(1, shape_.activities / 10);
  for (int i = 0; i < shape_.activities; ++i) {
    ActivitySpec activity;
    const bool global = i < globals || projects_.empty();
    activity.project = global ? -1 : static_cast<int>((i - globals) / 2 % shape_.projects);
    activity.createdAt =
        global ? workspaceStart - 10 * day + i * minute
               : projects_[static_cast<std::size_t>(activity.project)].createdAt + (i % 2) * minute;
    activity.id = recordId(random_, "activity", activity.createdAt);
    // Names are unique within a project and among the global ones, as the app enforces.
    const auto base = activityNames[static_cast<std::size_t>(i) % activityNames.size()];
    activity.name = std::string(base);
    if (!global && i % 2)
      activity.name += " (Projekt)";
    if (global && i >= static_cast<int>(activityNames.size())) {
      activity.name += ' ';
      activity.name += std::to_string(i / activityNames.size() + 1);
    }
    activity.billable = !random_.chance(15);
    if (random_.chance(30))
      activity.hourlyRate = static_cast<double>(random_.between(10, 30) * 5);
    activity.archived = random_.chance(5);
    if (random_.chance(40))
      activity.updatedAt = activity.createdAt + random_.between(1, 400) * day;
    const int index = static_cast<int>(activities_.size());
    if (global) {
      globalActivities_.push_back(index);
    } else {
      projectActivities_[static_cast<std::size_t>(activity.project)].push_back(index);
    }
    activities_.push_back(std::move(activity));
  }
  for (std::size_t p = 0; p < projects_.size(); ++p) {
    if (!random_.chance(40))
      continue;
    const int chosen = chooseActivity(static_cast<int>(p));
    if (chosen >= 0)
      projects_[p].defaultActivityId = activities_[static_cast<std::size_t>(chosen)].id;
  }
}

void Generator::makeEntries()
{
  if (projects_.empty())
    return;
  const Time slot = std::max<Time>(minute, workspaceSpan / std::max(1, shape_.entries));
  for (int i = 0; i < shape_.entries; ++i) {
    EntrySpec entry;
    entry.project = random_.skewed(shape_.projects);
    if (random_.chance(85))
      entry.activity = chooseActivity(entry.project);
    entry.start = (workspaceStart + i * slot + random_.below(std::max<Time>(1, slot / 2))) / minute * minute;
    entry.duration =
        random_.chance(70) ? random_.between(1, 16) * 15 * minute : random_.between(1, 480) * minute;
    if (random_.chance(3))
      entry.duration += random_.below(minute); // stopped timers keep their seconds
    entry.note = noteText(random_);
    entry.billable = entry.activity < 0 ? !random_.chance(10)
                                        : activities_[static_cast<std::size_t>(entry.activity)].billable;
    entry.createdAt = entry.start + entry.duration + random_.below(10 * minute);
    if (random_.chance(30))
      entry.updatedAt = entry.createdAt + random_.between(1, 72) * hour;
    entry.managed = random_.chance(1);
    entry.id = recordId(random_, "entry", entry.createdAt);
    projectEntries_[static_cast<std::size_t>(entry.project)].push_back(i);
    entries_.push_back(std::move(entry));
  }
}

void Generator::makeInvoices()
{
  std::vector<std::size_t> cursor(projects_.size(), 0); // first entry of each project not yet looked at
  for (int i = 0; i < shape_.invoices && !projects_.empty(); ++i) {
    InvoiceSpec invoice;
    // A few tries to find a project with open billable time; small shapes may run out of it.
    for (int attempt = 0; attempt < 50 && invoice.entries.empty(); ++attempt) {
      invoice.project = random_.skewed(shape_.projects);
      const auto& candidates = projectEntries_[static_cast<std::size_t>(invoice.project)];
      auto& next = cursor[static_cast<std::size_t>(invoice.project)];
      const auto wanted = random_.between(5, 60);
      while (next < candidates.size() && static_cast<std::int64_t>(invoice.entries.size()) < wanted) {
        const int candidate = candidates[next++];
        if (entries_[static_cast<std::size_t>(candidate)].billable)
          invoice.entries.push_back(candidate);
      }
    }
    if (invoice.entries.empty())
      break;
    invoice.issueDate =
        entries_[static_cast<std::size_t>(invoice.entries.back())].start + random_.between(1, 10) * day;
    invoice.id = recordId(random_, "invoice", invoice.issueDate);
    invoice.canceled = random_.chance(4);
    if (invoice.canceled) {
      invoice.canceledAt = invoice.issueDate + random_.between(1, 20) * day;
    } else if (random_.chance(85)) {
      invoice.sentAt = invoice.issueDate + random_.between(1, 48) * hour;
    }
    invoices_.push_back(std::move(invoice));
  }
  std::stable_sort(invoices_.begin(), invoices_.end(),
                   [](const InvoiceSpec& a, const InvoiceSpec& b) { return a.issueDate < b.issueDate; });
  for (std::size_t i = 0; i < invoices_.size(); ++i) {
    if (invoices_[i].canceled)
      continue; // cancelling released the entries again
    for (const int entry : invoices_[i].entries)
      entries_[static_cast<std::size_t>(entry)].invoice = static_cast<int>(i);
  }
}

void Generator::writeCustomer(JsonWriter& w, const CustomerSpec& c)
{
  w.beginObject();
  w.key("id").string(c.id);
  w.key("name").string(c.name);
  w.key("address").string(c.address);
  w.key("email").string(c.email);
  w.key("number").string(c.number);
  w.key("createdAt").integer(c.createdAt);
  if (c.managed)
    w.key("managed").boolean(true);
  w.endObject();
}

void Generator::writeProject(JsonWriter& w, const ProjectSpec& p)
{
  w.beginObject();
  w.key("id").string(p.id);
  w.key("name").string(p.name);
  w.key("color");
  p.color ? w.string(*p.color) : w.null();
  w.key("defaultActivityId").optionalString(p.defaultActivityId);
  w.key("createdAt").integer(p.createdAt);
  w.key("hourlyRate").number(p.hourlyRate);
  w.key("budget");
  if (p.budget) {
    w.beginObject();
    w.key("amount").number(p.budget->amount);
    w.key("unit").string(name(p.budget->unit));
    w.key("period").string(name(p.budget->period));
    w.endObject();
  } else {
    w.null();
  }
  w.key("customerId");
  p.customer < 0 ? w.null() : w.string(customers_[static_cast<std::size_t>(p.customer)].id);
  if (p.managed)
    w.key("managed").boolean(true);
  if (p.archived)
    w.key("archived").boolean(true);
  w.endObject();
}

void Generator::writeActivity(JsonWriter& w, const ActivitySpec& a)
{
  w.beginObject();
  w.key("id").string(a.id);
  w.key("projectId");
  a.project < 0 ? w.null() : w.string(projects_[static_cast<std::size_t>(a.project)].id);
  w.key("name").string(a.name);
  w.key("billable").boolean(a.billable);
  w.key("hourlyRate").optionalNumber(a.hourlyRate);
  w.key("archived").boolean(a.archived);
  w.key("createdAt").integer(a.createdAt);
  w.key("updatedAt").optionalInteger(a.updatedAt);
  w.endObject();
}

void Generator::writeEntry(JsonWriter& w, const EntrySpec& e)
{
  w.beginObject();
  w.key("id").string(e.id);
  w.key("projectId").string(projects_[static_cast<std::size_t>(e.project)].id);
  w.key("activityId").optionalString(activityId(e.activity));
  w.key("startTime").integer(e.start);
  w.key("durationMs").integer(e.duration);
  w.key("note").string(e.note);
  w.key("billable").boolean(e.billable);
  w.key("createdAt").integer(e.createdAt);
  w.key("updatedAt").optionalInteger(e.updatedAt);
  w.key("invoiced").boolean(e.invoice >= 0);
  w.key("invoiceId");
  e.invoice < 0 ? w.null() : w.string(invoices_[static_cast<std::size_t>(e.invoice)].id);
  if (e.managed) {
    w.key("managed").boolean(true);
    w.key("managedGroup").string("Team Süd");
  }
  w.endObject();
}

void Generator::writeCompany(JsonWriter& w, bool withLogo, std::int64_t nextNumber)
{
  w.beginObject();
  w.key("name").string("Studio Beispiel – Softwareentwicklung");
  w.key("logo").string(withLogo ? logo_ : std::string());
  w.key("address").string("Beispielweg 12\n10115 Berlin\nDeutschland");
  w.key("vatId").string("DE123456789");
  w.key("email").string("buero@studio-beispiel.example");
  w.key("phone").string("+49 30 1234567");
  w.key("iban").string("DE02120300000000202051");
  w.key("bic").string("BYLADEM1001");
  w.key("bank").string("Beispielbank Berlin");
  w.key("smallBusiness").boolean(false);
  w.key("vatRate").number(19);
  w.key("invoiceNumberPrefix").string(invoicePrefix);
  w.key("nextInvoiceNumber").integer(nextNumber);
  w.key("paymentTermDays").integer(14);
  w.key("roundingMode").string("nearest");
  w.key("invoiceInlineItemLimit").integer(8);
  w.key("currency").string("EUR");
  w.endObject();
}

void Generator::writeInvoice(JsonWriter& w, const InvoiceSpec& invoice, int seq)
{
  const auto& project = projects_[static_cast<std::size_t>(invoice.project)];
  Time total = 0;
  for (const int entry : invoice.entries)
    total += entries_[static_cast<std::size_t>(entry)].duration;
  const Time quarter = 15 * minute;
  const Time billableMs = (total + quarter / 2) / quarter * quarter;
  const double net = roundCents(static_cast<double>(billableMs) / hour * project.hourlyRate);
  const double vat = roundCents(net * 0.19);
  const std::string digits = std::to_string(seq);
  const std::string number =
      std::string(invoicePrefix) + std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;

  w.beginObject();
  w.key("id").string(invoice.id);
  w.key("seq").integer(seq);
  w.key("number").string(number);
  w.key("projectId").string(project.id);
  w.key("projectName").string(project.name);
  w.key("issueDate").integer(invoice.issueDate);
  w.key("serviceFrom").integer(entries_[static_cast<std::size_t>(invoice.entries.front())].start);
  w.key("serviceTo").integer(entries_[static_cast<std::size_t>(invoice.entries.back())].start);
  w.key("hourlyRate").number(project.hourlyRate);
  w.key("smallBusiness").boolean(false);
  w.key("vatRate").number(19);
  w.key("roundingMode").string("nearest");
  w.key("totalDurationMs").integer(total);
  w.key("billableMs").integer(billableMs);
  w.key("billableHours").number(static_cast<double>(billableMs) / hour);
  w.key("netTotal").number(net);
  w.key("vatAmount").number(vat);
  w.key("grossTotal").number(roundCents(net + vat));
  w.key("status").string(invoice.canceled ? "canceled" : "issued");
  w.key("canceledAt").optionalInteger(invoice.canceledAt);
  w.key("sentAt").optionalInteger(invoice.sentAt);
  w.key("paymentTermDays").integer(14);
  w.key("invoiceInlineItemLimit").integer(8);
  w.key("company");
  writeCompany(w, seq % 5 != 0, seq + 1); // some were issued before the logo existed
  w.key("customer");
  if (project.customer < 0) {
    w.null();
  } else {
    writeCustomer(w, customers_[static_cast<std::size_t>(project.customer)]);
  }

  w.key("lineItems").beginArray();
  for (const int index : invoice.entries) {
    const auto& entry = entries_[static_cast<std::size_t>(index)];
    const auto* activity =
        entry.activity < 0 ? nullptr : &activities_[static_cast<std::size_t>(entry.activity)];
    w.beginObject();
    w.key("entryId").string(entry.id);
    w.key("date").integer(entry.start);
    w.key("activityId").optionalString(activityId(entry.activity));
    w.key("activityName");
    activity ? w.string(activity->name) : w.null();
    w.key("activityBillable").boolean(activity ? activity->billable : true);
    w.key("activityHourlyRate").optionalNumber(activity ? activity->hourlyRate : std::nullopt);
    w.key("hourlyRate").number(project.hourlyRate);
    w.key("billable").boolean(true);
    w.key("description").string(entry.note.empty() ? "Arbeitszeit" : entry.note);
    w.key("durationMs").integer(entry.duration);
    w.key("hours").number(static_cast<double>(entry.duration) / hour);
    w.endObject();
  }
  w.endArray();

  // One group per activity, in the order of first appearance; the rounding split is approximated by
  // plain shares, which is all a reader of this benchmark needs.
  std::vector<int> groups;
  for (const int index : invoice.entries) {
    const int activity = entries_[static_cast<std::size_t>(index)].activity;
    if (std::find(groups.begin(), groups.end(), activity) == groups.end())
      groups.push_back(activity);
  }
  w.key("activityGroups").beginArray();
  for (const int activity : groups) {
    Time duration = 0;
    std::vector<std::string_view> ids;
    for (const int index : invoice.entries) {
      const auto& entry = entries_[static_cast<std::size_t>(index)];
      if (entry.activity != activity)
        continue;
      duration += entry.duration;
      ids.push_back(entry.id);
    }
    const std::string activityName =
        activity < 0 ? "Ohne Tätigkeit" : activities_[static_cast<std::size_t>(activity)].name;
    const Time share = total == 0 ? 0 : billableMs * duration / total;
    w.beginObject();
    w.key("groupId").string(activity < 0 ? "name:ohne tätigkeit" : "id:" + *activityId(activity));
    w.key("activityId").optionalString(activityId(activity));
    w.key("activityName").string(activityName);
    w.key("durationMs").integer(duration);
    w.key("billableMs").integer(share);
    w.key("hourlyRate").number(project.hourlyRate);
    w.key("netAmount").number(roundCents(static_cast<double>(share) / hour * project.hourlyRate));
    w.key("entryIds").beginArray();
    for (const auto id : ids)
      w.string(id);
    w.endArray();
    w.key("lineItemCount").integer(static_cast<std::int64_t>(ids.size()));
    w.endObject();
  }
  w.endArray();

  w.key("entryIds").beginArray();
  for (const int index : invoice.entries)
    w.string(entries_[static_cast<std::size_t>(index)].id);
  w.endArray();
  w.key("createdAt").integer(invoice.issueDate);
  w.endObject();
}

void Generator::writeSettings(JsonWriter& w)
{
  w.beginObject();
  w.key("onboardingCompleted").boolean(true);
  w.key("confirmEntryDelete").boolean(true);
  w.key("showCalendarJump").boolean(true);
  w.key("showHeaderClock").boolean(true);
  w.key("headerClockStyle").string("digital");
  w.key("headerActionsCollapsed").boolean(false);
  w.key("collapseRepeatedNotes").boolean(true);
  w.key("timesheetTwoColumns").boolean(true);
  w.key("idleNudgeEnabled").boolean(true);
  w.key("idleNudgeMinutes").integer(20);
  w.key("timeInputMode").string("select");
  w.key("timePickerMinTime").string("07:00");
  w.key("timePickerMaxTime").string("21:00");
  w.key("timePickerMinuteStep").integer(5);
  w.key("liveHelp").beginObject();
  w.key("enabled").boolean(true);
  w.key("mode").string("detailed");
  w.key("delayMs").number(450);
  w.key("showDisabledHints").boolean(false);
  w.endObject();
  w.key("workdayStartMinutes").integer(480);
  w.key("workdayEndMinutes").integer(1080);
  w.key("backupReminderEnabled").boolean(true);
  w.key("encryptBackups").boolean(true);
  w.key("backupReminderDays").integer(7);
  w.key("lastBackupAt").integer(workspaceEnd - 2 * day);
  w.key("backupReminderDismissedAt").integer(0);
  w.endObject();
}

void Generator::writeBlockedAreas(JsonWriter& w)
{
  static constexpr std::array<std::string_view, 5> labels = {"Mittagspause", "Kinder abholen", "Sport",
                                                             "Team-Frühstück", "Fokuszeit"};
  w.beginArray();
  for (int i = 0; i < shape_.blockedAreas; ++i) {
    const Time start = workspaceStart + random_.below(workspaceSpan / day) * day + 12 * hour;
    w.beginObject();
    w.key("id").string(recordId(random_, "blocked", start));
    w.key("startTime").integer(start);
    w.key("durationMs").integer(random_.between(2, 8) * 15 * minute);
    w.key("label").string(random_.pick(labels));
    w.key("locked").boolean(random_.chance(30));
    const int kind = static_cast<int>(random_.below(4)); // 0: once, then daily, weekdays, weekly
    w.key("repeat");
    if (kind == 0) {
      w.null();
    } else {
      w.beginObject();
      w.key("freq").string(kind == 1 ? "daily" : kind == 2 ? "weekdays" : "weekly");
      w.key("weekdays").beginArray();
      if (kind == 3) {
        for (int weekday = 0; weekday < 7; ++weekday) {
          if (weekday == 0 || random_.chance(30))
            w.integer(weekday);
        }
      }
      w.endArray();
      w.key("until");
      if (random_.chance(50)) {
        w.string(dateKey(start + random_.between(60, 400) * day));
      } else {
        w.null();
      }
      w.endObject();
    }
    w.key("exceptions").beginArray();
    if (kind != 0) {
      for (int k = 1; k <= random_.below(6); ++k)
        w.string(dateKey(start + k * 7 * day));
    }
    w.endArray();
    w.endObject();
  }
  w.endArray();
}

void Generator::writePlugins(JsonWriter& w)
{
  static constexpr std::array<std::pair<std::string_view, bool>, 11> enabled = {{
      {"tallyhour.mail", true},
      {"tallyhour.calendar", true},
      {"tallyhour.caldav", false},
      {"tallyhour.jira-export", false},
      {"tallyhour.git-activity", true},
      {"tallyhour.tagging", true},
      {"tallyhour.notes", true},
      {"tallyhour.consistency-check", true},
      {"tallyhour.expenses", true},
      {"tallyhour.einvoice", true},
      {"tallyhour.dunning", true},
  }};
  w.beginObject();
  w.key("enabled").beginObject();
  for (const auto& [id, on] : enabled)
    w.key(id).boolean(on);
  w.endObject();

  w.key("settings").beginObject();
  w.key("tallyhour.mail").beginObject();
  w.key("smtp").beginObject();
  w.key("host").string("mail.studio-beispiel.example");
  w.key("port").integer(587);
  w.key("security").string("starttls");
  w.key("user").string("buero@studio-beispiel.example");
  w.key("from").string("Studio Beispiel <buero@studio-beispiel.example>");
  w.endObject();
  w.key("templates").beginObject();
  w.key("invoiceSubject").string("Rechnung {number}");
  w.key("invoiceBody")
      .string("Guten Tag,\n\nanbei erhalten Sie die Rechnung {number} über {amount}.\n\nViele Grüße");
  w.endObject();
  w.key("secretStorage").string("workspace");
  w.key("deviceSecrets").beginObject();
  w.key("smtpPassword").string("not-a-real-password");
  w.endObject();
  w.endObject();
  w.key("tallyhour.git-activity").beginObject();
  w.key("repositories").beginArray();
  for (int i = 0; i < 12; ++i) {
    w.beginObject();
    w.key("path").string("/home/user/src/kunde-" + std::to_string(i));
    w.key("projectId")
        .string(projects_.empty() ? "" : projects_[static_cast<std::size_t>(i) % projects_.size()].id);
    w.endObject();
  }
  w.endArray();
  w.key("authorEmails").beginArray();
  w.string("dev@studio-beispiel.example");
  w.endArray();
  w.endObject();
  w.key("tallyhour.dunning").beginObject();
  w.key("levels").beginArray();
  for (int level = 1; level <= 3; ++level) {
    w.beginObject();
    w.key("daysAfterDue").integer(level * 14);
    w.key("fee").number(level == 1 ? 0 : 5.0 * level);
    w.key("title").string(level == 1 ? "Zahlungserinnerung" : std::to_string(level - 1) + ". Mahnung");
    w.endObject();
  }
  w.endArray();
  w.endObject();
  w.endObject();

  w.key("data").beginObject();
  w.key("tallyhour.tagging").beginObject();
  w.key("tags").beginArray();
  for (int i = 0; i < 40; ++i) {
    w.beginObject();
    w.key("id").string("tag-" + std::to_string(i));
    w.key("name").string(std::string(activityNames[static_cast<std::size_t>(i) % activityNames.size()]) +
                         "-Tag");
    w.key("color").string(projectColors[static_cast<std::size_t>(i) % std::size(projectColors)]);
    w.endObject();
  }
  w.endArray();
  w.key("entryTags").beginArray();
  for (int i = 0; i < shape_.taggedEntries && !entries_.empty(); ++i) {
    const auto& entry =
        entries_[static_cast<std::size_t>(random_.below(static_cast<std::int64_t>(entries_.size())))];
    w.beginObject();
    w.key("id").string("tagged-" + std::to_string(i));
    w.key("entryId").string(entry.id);
    w.key("tagIds").beginArray();
    for (std::int64_t k = 0; k <= random_.below(3); ++k)
      w.string("tag-" + std::to_string(random_.below(40)));
    w.endArray();
    w.endObject();
  }
  w.endArray();
  w.endObject();

  w.key("tallyhour.calendar").beginObject();
  w.key("appointments").beginArray();
  for (int i = 0; i < shape_.appointments; ++i) {
    const Time start = (workspaceStart + random_.below(workspaceSpan)) / (15 * minute) * (15 * minute);
    w.beginObject();
    w.key("id").string(recordId(random_, "appointment", start));
    w.key("title").string(random_.pick(notePhrases));
    w.key("start").integer(start);
    w.key("end").integer(start + random_.between(1, 8) * 15 * minute);
    w.key("location").string(random_.chance(50) ? std::string(random_.pick(cities)) : "");
    w.key("uid").string(random_.hex(32) + "@caldav.example");
    w.key("etag").string(std::string(1, '"').append(random_.hex(16)).append(1, '"'));
    w.endObject();
  }
  w.endArray();
  w.endObject();

  w.key("tallyhour.notes").beginObject();
  w.key("notes").beginArray();
  for (int i = 0; i < shape_.notes && !projects_.empty(); ++i) {
    const Time created = workspaceStart + random_.below(workspaceSpan);
    w.beginObject();
    w.key("id").string(recordId(random_, "note", created));
    w.key("projectId").string(projects_[static_cast<std::size_t>(random_.skewed(shape_.projects))].id);
    w.key("title").string(random_.pick(notePhrases));
    w.key("body").string(noteText(random_) + "\n\n" + noteText(random_));
    w.key("createdAt").integer(created);
    w.key("updatedAt").integer(created + random_.below(30 * day));
    w.endObject();
  }
  w.endArray();
  w.endObject();

  w.key("tallyhour.dunning").beginObject();
  w.key("records").beginArray();
  for (const auto& invoice : invoices_) {
    if (invoice.canceled)
      continue;
    w.beginObject();
    w.key("id").string(invoice.id);
    w.key("paidAt");
    if (random_.chance(90)) {
      w.integer(invoice.issueDate + random_.between(3, 40) * day);
    } else {
      w.null();
    }
    w.key("reminders").beginArray();
    w.endArray();
    w.endObject();
  }
  w.endArray();
  w.endObject();
  w.endObject();

  w.endObject();
}

std::string Generator::write()
{
  JsonWriter w;
  w.beginObject();
  w.key("version").integer(workspaceVersion);
  w.key("activityScope").string("mixed");
  w.key("selectedProjectId");
  projects_.empty() ? w.null() : w.string(projects_.front().id);
  w.key("projects").beginArray();
  for (const auto& project : projects_)
    writeProject(w, project);
  w.endArray();
  w.key("activities").beginArray();
  for (const auto& activity : activities_)
    writeActivity(w, activity);
  w.endArray();
  w.key("entries").beginArray();
  for (const auto& entry : entries_)
    writeEntry(w, entry);
  w.endArray();
  w.key("activeTimer");
  if (projects_.empty()) {
    w.null();
  } else {
    w.beginObject();
    w.key("projectId").string(projects_.front().id);
    w.key("activityId")
        .optionalString(activityId(globalActivities_.empty() ? -1 : globalActivities_.front()));
    w.key("startedAt").integer(workspaceEnd - 25 * minute);
    w.key("note").string("Weiter am Import");
    w.key("billable").boolean(true);
    w.endObject();
  }
  w.key("customers").beginArray();
  for (const auto& customer : customers_)
    writeCustomer(w, customer);
  w.endArray();
  w.key("invoices").beginArray();
  for (std::size_t i = 0; i < invoices_.size(); ++i)
    writeInvoice(w, invoices_[i], static_cast<int>(i) + 1);
  w.endArray();
  w.key("blockedAreas");
  writeBlockedAreas(w);
  w.key("company");
  writeCompany(w, true, static_cast<std::int64_t>(invoices_.size()) + 1);
  w.key("settings");
  writeSettings(w);
  w.key("plugins");
  writePlugins(w);
  w.endObject();
  return w.take();
}

} // namespace

std::string generateWorkspaceJson(const WorkspaceShape& shape)
{
  return Generator(shape).run();
}

bool prepareDataFolder(const std::filesystem::path& folder, const WorkspaceShape& shape)
{
  std::error_code failed;
  std::filesystem::create_directories(folder, failed);
  if (failed)
    return false;
  const SystemClock clock;
  auto database = WorkspaceDatabase::open(folder / workspaceDatabaseFile);
  return database &&
         database->writeState("current", generateWorkspaceJson(shape), 0, clock.now()).has_value();
}

} // namespace tallyhour::bench
