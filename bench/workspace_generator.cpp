/*
 * Builds a synthetic workspace from a WorkspaceShape and its seed, turns it into text with the
 * core serialiser and can write that text into a data folder's workspace database. Generator::run
 * makes customers, projects, activities, entries and invoices in that order. Each step reads the
 * index tables the earlier steps filled (projectCustomers_, projectActivities_, globalActivities_,
 * projectEntries_, entryActivities_). run then adds the company, blocked areas and plugin data and
 * moves the lists into a WorkspaceState. All randomness comes from one Random, so a shape gives
 * the same workspace only while the order and number of draws stays the same. Times are
 * milliseconds.
 */
#include "bench/workspace_generator.hpp"

#include "core/base/clock.hpp"
#include "core/model/model.hpp"
#include "core/model/serialise.hpp"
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
  // The seed is the whole state, so two generators with equal seeds draw equal sequences.
  explicit Random(std::uint64_t seed) : state_(seed) {}

  // Each call moves the state on by a fixed step and mixes the result, so every call consumes
  // exactly one step of the sequence.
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
    // bound must be at least 1.
    return static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(bound));
  }
  // Both ends are included: between(1, 200) is 1 + below(200), which gives 1 to 200.
  std::int64_t between(std::int64_t low, std::int64_t high) { return low + below(high - low + 1); }
  bool chance(int percent) { return below(100) < percent; }
  // The top 53 bits, scaled by 2^-53, give a double in [0, 1) with every step equally likely.
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

  // Index in [0, count) leaning towards the front: a few projects carry most of the work.
  int skewed(int count) { return std::min(count - 1, static_cast<int>(count * unit() * unit())); }

  // items must not be empty. The result is a reference into items, and the call uses one draw
  // whatever the size.
  template <class Items> const auto& pick(const Items& items)
  {
    return items[static_cast<std::size_t>(below(static_cast<std::int64_t>(std::size(items))))];
  }

  // Each digit uses the low four bits of its own draw, so hex(13) consumes 13 draws.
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

// Time values are milliseconds, so a minute is 60,000.
constexpr Time minute = 60'000;
constexpr Time hour = 60 * minute;
constexpr Time day = 24 * hour;
constexpr Time workspaceEnd = 1'767'225'600'000; // 2026-01-01T00:00:00Z
// Three years of 365 days with no leap days, ending at workspaceEnd.
constexpr Time workspaceSpan = 3 * 365 * day;
constexpr Time workspaceStart = workspaceEnd - workspaceSpan;

// Used both for the company's invoice number prefix and for each invoice's number, so the two
// agree.
constexpr std::string_view invoicePrefix = "RE-";

// Several phrases hold quotes, a newline, a tab, backslashes, an emoji or non-Latin text, which
// the serialiser has to escape or carry through.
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

// An activity takes the name at its index modulo 20, and suffixes are added where names would
// repeat.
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

// An invoice as planned. Its number follows from its place among all invoices by issue date, so the
// stored record is written only once every invoice is planned.
struct InvoicePlan {
  // Taken from recordId with the issue date, so the id is known before the invoice gets its
  // number.
  std::string id;
  // Index into projects_.
  int project = 0;
  // Indices into entries_, taken from projectEntries_ through a cursor, so they come in that
  // list's order.
  std::vector<int> entries; // oldest first
  Time issueDate = 0;
  bool canceled = false;
  std::optional<Time> sentAt;
  std::optional<Time> canceledAt;
};

// For example, prefix "customer" at time 1000 gives "customer-1000-" followed by 13 random hex
// digits, which uses 13 draws.
std::string recordId(Random& random, std::string_view prefix, Time time)
{
  return std::string(prefix) + "-" + std::to_string(time) + "-" + random.hex(13);
}

// Rounds half away from zero to whole cents: 10.125 becomes 1012.5 cents, std::round makes that
// 1013, and the result is 10.13.
double roundCents(double amount)
{
  return std::round(amount * 100) / 100;
}

// YYYY-MM-DD of a UTC day (Howard Hinnant's civil-from-days).
std::string dateKey(Time time)
{
  // Whole days since the epoch; the lines below are the civil-from-days steps. For example, time 0
  // gives "1970-01-01".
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
  // A fixed PNG-looking prefix, then 3,000 Base64 characters of one draw each, then "==" padding.
  // Every logo therefore moves the shared sequence on by 3,000 steps.
  std::string logo = "data:image/png;base64,iVBORw0KGgo";
  for (int i = 0; i < 3'000; ++i)
    logo.push_back(alphabet[random.next() & 63]);
  logo += "==";
  return logo;
}

std::string noteText(Random& random)
{
  // One note in five is empty. The others are one phrase plus zero to two more, joined by ", ".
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

// An empty optional becomes JSON null, so the record keeps the member.
template <class Value> Json orNull(const std::optional<Value>& value)
{
  return value ? Json(*value) : Json(nullptr);
}

// Builds the workspace as the app holds it in memory; the core's serialiser turns it into text, so
// the generated document always has the stored layout of the current version.
class Generator {
public:
  // The shape is copied, and its seed starts the one sequence all steps draw from.
  explicit Generator(const WorkspaceShape& shape) : shape_(shape), random_(shape.seed) {}

  // Call run once per Generator, because it moves the member lists into the state it returns.
  WorkspaceState run()
  {
    makeCustomers();
    makeProjects();
    makeActivities();
    makeEntries();
    makeInvoices();
    // Every step draws from the one seeded sequence: reordering them changes the whole workspace.
    WorkspaceState state;
    // The company's next number continues after the generated invoices: with 40 invoices it is 41.
    // The logo is drawn only after all invoices exist.
    state.company = company(logoDataUrl(random_), static_cast<std::int64_t>(invoices_.size()) + 1);
    state.blockedAreas = makeBlockedAreas();
    state.plugins = makePlugins();
    state.activityScope = ActivityScope::mixed;
    state.settings = settings();
    // With at least one project, the first project is selected and a timer runs on it from 25
    // minutes before workspaceEnd. The timer uses the first global activity, or none when there
    // are no global activities.
    if (!projects_.empty()) {
      state.selectedProjectId = projects_.front().id;
      state.activeTimer = ActiveTimer{
          .projectId = projects_.front().id,
          .activityId = activityId(globalActivities_.empty() ? -1 : globalActivities_.front()),
          .startedAt = workspaceEnd - 25 * minute,
          .note = "Weiter am Import",
          .billable = true,
      };
    }
    std::vector<Json> invoices;
    invoices.reserve(invoices_.size());
    for (std::size_t i = 0; i < invoices_.size(); ++i)
      invoices.push_back(invoiceRecord(invoices_[i], static_cast<int>(i) + 1, state.company));
    state.invoices = InvoiceList(std::move(invoices));
    // These moves must come after the invoice records have been built.
    state.projects = ProjectList(std::move(projects_));
    state.activities = ActivityList(std::move(activities_));
    state.entries = EntryList(std::move(entries_));
    state.customers = CustomerList(std::move(customers_));
    return state;
  }

private:
  void makeCustomers();
  void makeProjects();
  void makeActivities();
  void makeEntries();
  void makeInvoices();
  BlockedAreaList makeBlockedAreas();
  PluginStore makePlugins();
  Json invoiceRecord(const InvoicePlan& invoice, int seq, const CompanyProfile& company) const;
  static CompanyProfile company(std::string logo, std::int64_t nextNumber);
  static AppSettings settings();

  // One of the project's own activities or a global one; -1 when there is neither.
  int chooseActivity(int project)
  {
    // When both kinds exist, the project's own activities win 60% of the time. When there are no
    // global activities, they always win, and when the project has none of its own, a global
    // activity is picked.
    const auto& own = projectActivities_[static_cast<std::size_t>(project)];
    if (!own.empty() && (globalActivities_.empty() || random_.chance(60)))
      return random_.pick(own);
    return globalActivities_.empty() ? -1 : random_.pick(globalActivities_);
  }

  // -1 becomes nullopt; any other value is an index into activities_.
  std::optional<std::string> activityId(int activity) const
  {
    return activity < 0 ? std::nullopt
                        : std::optional<std::string>(activities_[static_cast<std::size_t>(activity)].id);
  }

  WorkspaceShape shape_;
  Random random_;
  std::vector<Customer> customers_;
  std::vector<Project> projects_;
  std::vector<int> projectCustomers_; // per project, the index of its customer or -1
  std::vector<Activity> activities_;
  // Indices into activities_ of activities that belong to no project.
  std::vector<int> globalActivities_;
  // For each project, the indices into activities_ of the activities that belong to it.
  std::vector<std::vector<int>> projectActivities_;
  std::vector<TimeEntry> entries_;
  std::vector<int> entryActivities_;             // per entry, the index of its activity or -1
  std::vector<std::vector<int>> projectEntries_; // per project, oldest first
  std::vector<InvoicePlan> invoices_;            // by issue date
};

void Generator::makeCustomers()
{
  for (int i = 0; i < shape_.customers; ++i) {
    Customer customer;
    // Customers are created 30 days before workspaceStart, three hours apart.
    customer.createdAt = workspaceStart - 30 * day + i * 3 * hour;
    customer.id = recordId(random_, "customer", customer.createdAt);
    // The running number keeps names apart even when the same word is drawn twice.
    customer.name = std::string(random_.pick(nameWords)) + " " + std::to_string(i + 1) + " GmbH";
    const auto city = random_.pick(cities);
    customer.address = "Hauptstraße " + std::to_string(random_.between(1, 200)) + "\n" +
                       std::to_string(random_.between(10'000, 99'999)) + " " + std::string(city);
    // One customer in five has no email and three in ten have no customer number; the empty string
    // stands for "none".
    customer.email = random_.chance(80) ? "rechnung" + std::to_string(i) + "@kunde.example" : "";
    customer.number = random_.chance(70) ? "K-" + std::to_string(10'000 + i) : "";
    customer.managed = random_.chance(2);
    customers_.push_back(std::move(customer));
  }
}

void Generator::makeProjects()
{
  // Sized here so that makeActivities and makeEntries can index these lists by project.
  projectActivities_.resize(static_cast<std::size_t>(shape_.projects));
  projectEntries_.resize(static_cast<std::size_t>(shape_.projects));
  for (int i = 0; i < shape_.projects; ++i) {
    Project project;
    // Creation times are spread evenly from seven days before workspaceStart: with 3 projects,
    // each starts workspaceSpan / 4 after the one before.
    project.createdAt = workspaceStart - 7 * day + i * (workspaceSpan / (shape_.projects + 1));
    project.id = recordId(random_, "project", project.createdAt);
    project.name = std::string(random_.pick(nameWords)) + " – Phase " + std::to_string(i + 1);
    if (random_.chance(75))
      project.color = std::string(random_.pick(projectColors));
    // One project in ten has rate 0; the others have 60 to 150 in steps of 5.
    project.hourlyRate = random_.chance(10) ? 0 : static_cast<double>(random_.between(12, 30) * 5);
    if (random_.chance(30)) {
      const bool money = random_.chance(40);
      // A money budget is 5,000 to 100,000 in steps of 500. An hours budget is 10 to 400 hours,
      // plus half an hour in three cases out of ten.
      project.budget =
          Budget{money ? static_cast<double>(random_.between(10, 200) * 500)
                       : static_cast<double>(random_.between(10, 400)) + (random_.chance(30) ? 0.5 : 0),
                 money ? BudgetUnit::money : BudgetUnit::hours,
                 random_.chance(25) ? BudgetPeriod::monthly : BudgetPeriod::total};
    }
    int customer = -1;
    if (!customers_.empty() && random_.chance(85)) {
      // makeCustomers adds one customer per count, so any index below shape_.customers is valid.
      customer = static_cast<int>(random_.below(shape_.customers));
      project.customerId = customers_[static_cast<std::size_t>(customer)].id;
    }
    project.managed = random_.chance(3);
    // Only managed projects can be archived.
    project.archived = project.managed && random_.chance(40);
    projects_.push_back(std::move(project));
    projectCustomers_.push_back(customer);
  }
}

void Generator::makeActivities()
{
  // One activity in ten is global, but never fewer than one: 25 activities give 2 global ones.
  const int globals = std::max(1, shape_.activities / 10);
  for (int i = 0; i < shape_.activities; ++i) {
    Activity activity;
    // With no projects, every activity is global, which also keeps the modulo below from dividing
    // by zero.
    const bool global = i < globals || projects_.empty();
    // After the global activities, consecutive pairs share a project, cycling through the
    // projects. With 2 global activities, activities 2 and 3 belong to project 0 and activities 4
    // and 5 to project 1.
    const int project = global ? -1 : (i - globals) / 2 % shape_.projects;
    if (!global)
      activity.projectId = projects_[static_cast<std::size_t>(project)].id;
    activity.createdAt = global ? workspaceStart - 10 * day + i * minute
                                : projects_[static_cast<std::size_t>(project)].createdAt + (i % 2) * minute;
    activity.id = recordId(random_, "activity", activity.createdAt);
    // Names are unique within a project and among the global ones, as the app enforces.
    const auto base = activityNames[static_cast<std::size_t>(i) % activityNames.size()];
    activity.name = std::string(base);
    // Of two activities that share a project, exactly one has an odd index, so only that one gets
    // the suffix.
    if (!global && i % 2)
      activity.name += " (Projekt)";
    // Global activities past the first 20 get a number: index 25 gives "Support 2".
    if (global && i >= static_cast<int>(activityNames.size())) {
      activity.name += ' ';
      activity.name += std::to_string(i / activityNames.size() + 1);
    }
    activity.billable = !random_.chance(15);
    if (random_.chance(30))
      activity.hourlyRate = static_cast<double>(random_.between(10, 30) * 5);
    activity.archived = random_.chance(5);
    // Four activities in ten are updated 1 to 400 days after creation.
    if (random_.chance(40))
      activity.updatedAt = activity.createdAt + random_.between(1, 400) * day;
    const int index = static_cast<int>(activities_.size());
    if (global) {
      globalActivities_.push_back(index);
    } else {
      projectActivities_[static_cast<std::size_t>(project)].push_back(index);
    }
    activities_.push_back(std::move(activity));
  }
  // Runs only after all activities exist. Four projects in ten get a default activity, which stays
  // empty when chooseActivity finds none.
  for (std::size_t p = 0; p < projects_.size(); ++p) {
    if (!random_.chance(40))
      continue;
    projects_[p].defaultActivityId = activityId(chooseActivity(static_cast<int>(p)));
  }
}

void Generator::makeEntries()
{
  // Without projects there are no entries. projectEntries_ is then empty too, and makeInvoices
  // finds nothing to bill.
  if (projects_.empty())
    return;
  // Each entry gets its own slot of the span: with 10,000 entries a slot is 94,608,000,000 /
  // 10,000 = 9,460,800 ms. No slot is shorter than a minute.
  const Time slot = std::max<Time>(minute, workspaceSpan / std::max(1, shape_.entries));
  for (int i = 0; i < shape_.entries; ++i) {
    TimeEntry entry;
    // The skew gives the first projects most of the entries.
    const int project = random_.skewed(shape_.projects);
    entry.projectId = projects_[static_cast<std::size_t>(project)].id;
    const int activity = random_.chance(85) ? chooseActivity(project) : -1;
    entry.activityId = activityId(activity);
    // Entry i starts in the first half of slot i, rounded down to a whole minute. With the slot
    // above, entry 2 starts between workspaceStart + 18,921,600 and + 23,652,000 ms.
    entry.startTime =
        (workspaceStart + i * slot + random_.below(std::max<Time>(1, slot / 2))) / minute * minute;
    // Seven entries in ten last a whole number of quarter hours up to four hours; the rest last 1
    // to 480 minutes.
    entry.durationMs =
        random_.chance(70) ? random_.between(1, 16) * 15 * minute : random_.between(1, 480) * minute;
    if (random_.chance(3))
      entry.durationMs += random_.below(minute); // stopped timers keep their seconds
    entry.note = noteText(random_);
    // An entry with an activity takes that activity's billable flag; one without is billable nine
    // times in ten.
    entry.billable =
        activity < 0 ? !random_.chance(10) : activities_[static_cast<std::size_t>(activity)].billable;
    // Created after the entry ends, within ten minutes.
    entry.createdAt = entry.startTime + entry.durationMs + random_.below(10 * minute);
    if (random_.chance(30))
      entry.updatedAt = entry.createdAt + random_.between(1, 72) * hour;
    entry.managed = random_.chance(1);
    if (entry.managed)
      entry.managedGroup = "Team Süd";
    // The id is drawn last because it is built from createdAt.
    entry.id = recordId(random_, "entry", entry.createdAt);
    // Indices are added in increasing order, so each project's list runs in entry order.
    projectEntries_[static_cast<std::size_t>(project)].push_back(i);
    entries_.push_back(std::move(entry));
    entryActivities_.push_back(activity);
  }
}

void Generator::makeInvoices()
{
  // Cursors only move forward, so each entry is looked at by at most one invoice and cannot land
  // on two.
  std::vector<std::size_t> cursor(projects_.size(), 0); // first entry of each project not yet looked at
  for (int i = 0; i < shape_.invoices && !projects_.empty(); ++i) {
    InvoicePlan invoice;
    // A few tries to find a project with open billable time; small shapes may run out of it.
    for (int attempt = 0; attempt < 50 && invoice.entries.empty(); ++attempt) {
      invoice.project = random_.skewed(shape_.projects);
      const auto& candidates = projectEntries_[static_cast<std::size_t>(invoice.project)];
      auto& next = cursor[static_cast<std::size_t>(invoice.project)];
      const auto wanted = random_.between(5, shape_.maxInvoiceEntries);
      while (next < candidates.size() && static_cast<std::int64_t>(invoice.entries.size()) < wanted) {
        const int candidate = candidates[next++];
        if (entries_[static_cast<std::size_t>(candidate)].billable)
          invoice.entries.push_back(candidate);
      }
    }
    // Once 50 attempts find nothing, no further invoices are made, so there can be fewer than
    // shape_.invoices.
    if (invoice.entries.empty())
      break;
    invoice.issueDate =
        entries_[static_cast<std::size_t>(invoice.entries.back())].startTime + random_.between(1, 10) * day;
    invoice.id = recordId(random_, "invoice", invoice.issueDate);
    // A canceled invoice gets a cancel date and is never sent. Of the others, 85% are sent within
    // two days of issue.
    invoice.canceled = random_.chance(4);
    if (invoice.canceled) {
      invoice.canceledAt = invoice.issueDate + random_.between(1, 20) * day;
    } else if (random_.chance(85)) {
      invoice.sentAt = invoice.issueDate + random_.between(1, 48) * hour;
    }
    invoices_.push_back(std::move(invoice));
  }
  // The stable sort keeps invoices with equal issue dates in the order they were made, so their
  // numbers stay fixed for a given seed.
  std::stable_sort(invoices_.begin(), invoices_.end(),
                   [](const InvoicePlan& a, const InvoicePlan& b) { return a.issueDate < b.issueDate; });
  for (const auto& invoice : invoices_) {
    // The entries of a canceled invoice keep invoiced false and no invoice id.
    if (invoice.canceled)
      continue; // cancelling released the entries again
    for (const int index : invoice.entries) {
      auto& entry = entries_[static_cast<std::size_t>(index)];
      entry.invoiced = true;
      entry.invoiceId = invoice.id;
    }
  }
}

// Static: it depends only on its arguments.
CompanyProfile Generator::company(std::string logo, std::int64_t nextNumber)
{
  return {
      .name = "Studio Beispiel – Softwareentwicklung",
      .logo = std::move(logo),
      .address = "Beispielweg 12\n10115 Berlin\nDeutschland",
      .vatId = "DE123456789",
      .email = "buero@studio-beispiel.example",
      .phone = "+49 30 1234567",
      .iban = "DE02120300000000202051",
      .bic = "BYLADEM1001",
      .bank = "Beispielbank Berlin",
      .smallBusiness = false,
      .vatRate = 19,
      .invoiceNumberPrefix = std::string(invoicePrefix),
      .nextInvoiceNumber = nextNumber,
      .paymentTermDays = 14,
      .roundingMode = RoundingMode::nearest,
      .invoiceInlineItemLimit = 8,
      .currency = Currency::EUR,
  };
}

// Fixed values, except that the last backup falls two days before workspaceEnd.
AppSettings Generator::settings()
{
  return {
      .onboardingCompleted = true,
      .confirmEntryDelete = true,
      .showCalendarJump = true,
      .showHeaderClock = true,
      .headerClockStyle = HeaderClockStyle::digital,
      .headerActionsCollapsed = false,
      .collapseRepeatedNotes = true,
      .timesheetTwoColumns = true,
      .idleNudgeEnabled = true,
      .idleNudgeMinutes = 20,
      .timeInputMode = TimeInputMode::select,
      .timePickerMinTime = "07:00",
      .timePickerMaxTime = "21:00",
      .timePickerMinuteStep = 5,
      .liveHelp = {.enabled = true,
                   .mode = LiveHelpMode::detailed,
                   .delayMs = 450,
                   .showDisabledHints = false},
      .workdayStartMinutes = 480,
      .workdayEndMinutes = 1080,
      .backupReminderEnabled = true,
      .encryptBackups = true,
      .backupReminderDays = 7,
      .lastBackupAt = workspaceEnd - 2 * day,
      .backupReminderDismissedAt = 0,
  };
}

// Invoices are kept as the records the app issued, member for member; this is one as issued with
// the company and customer as they were at the time.
Json Generator::invoiceRecord(const InvoicePlan& invoice, int seq, const CompanyProfile& company) const
{
  const auto& project = projects_[static_cast<std::size_t>(invoice.project)];
  // -1 when the project has no customer; the record then holds null as its customer.
  const int customer = projectCustomers_[static_cast<std::size_t>(invoice.project)];
  Time total = 0;
  for (const int entry : invoice.entries)
    total += entries_[static_cast<std::size_t>(entry)].durationMs;
  const Time quarter = 15 * minute;
  // The total is rounded to the nearest quarter hour, with halves rounded up. 1,350,000 ms (22.5
  // minutes) gives (1,350,000 + 450,000) / 900,000 = 2 quarters, which is 1,800,000 ms, while
  // 1,300,000 ms gives 1 quarter.
  const Time billableMs = (total + quarter / 2) / quarter * quarter;
  // Half an hour at a rate of 100 gives a net of 50.00, VAT of 9.50 at the 19% the company profile
  // also uses, and a gross of 59.50.
  const double net = roundCents(static_cast<double>(billableMs) / hour * project.hourlyRate);
  const double vat = roundCents(net * 0.19);
  const std::string digits = std::to_string(seq);
  CompanyProfile issuedBy = company;
  // Every fifth invoice, counting by number, has no logo.
  if (seq % 5 == 0)
    issuedBy.logo.clear(); // some were issued before the logo existed
  // The stored company shows the counter as it stood right after this invoice.
  issuedBy.nextInvoiceNumber = seq + 1;

  Json record = Json::object();
  record["id"] = invoice.id;
  record["seq"] = seq;
  // Padded to at least four digits: number 7 gives "RE-0007" and 12345 gives "RE-12345".
  record["number"] =
      std::string(invoicePrefix) + std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
  record["projectId"] = project.id;
  record["projectName"] = project.name;
  record["issueDate"] = invoice.issueDate;
  // The entries are ordered by index, and each starts in its own later slot, so the first and last
  // entries are taken as the ends of the service period.
  record["serviceFrom"] = entries_[static_cast<std::size_t>(invoice.entries.front())].startTime;
  record["serviceTo"] = entries_[static_cast<std::size_t>(invoice.entries.back())].startTime;
  record["hourlyRate"] = project.hourlyRate;
  record["smallBusiness"] = false;
  record["vatRate"] = 19;
  record["roundingMode"] = "nearest";
  record["totalDurationMs"] = total;
  record["billableMs"] = billableMs;
  record["billableHours"] = static_cast<double>(billableMs) / hour;
  record["netTotal"] = net;
  record["vatAmount"] = vat;
  record["grossTotal"] = roundCents(net + vat);
  record["status"] = invoice.canceled ? "canceled" : "issued";
  record["canceledAt"] = orNull(invoice.canceledAt);
  record["sentAt"] = orNull(invoice.sentAt);
  record["paymentTermDays"] = 14;
  record["invoiceInlineItemLimit"] = 8;
  record["company"] = toJson(issuedBy);
  record["customer"] = customer < 0 ? Json(nullptr) : toJson(customers_[static_cast<std::size_t>(customer)]);

  Json lineItems = Json::array();
  for (const int index : invoice.entries) {
    const auto& entry = entries_[static_cast<std::size_t>(index)];
    const int activityIndex = entryActivities_[static_cast<std::size_t>(index)];
    const auto* activity =
        activityIndex < 0 ? nullptr : &activities_[static_cast<std::size_t>(activityIndex)];
    Json item = Json::object();
    item["entryId"] = entry.id;
    item["date"] = entry.startTime;
    item["activityId"] = orNull(entry.activityId);
    item["activityName"] = activity ? Json(activity->name) : Json(nullptr);
    // A line without an activity counts as billable.
    item["activityBillable"] = activity ? activity->billable : true;
    item["activityHourlyRate"] = activity ? orNull(activity->hourlyRate) : Json(nullptr);
    item["hourlyRate"] = project.hourlyRate;
    // makeInvoices takes only billable entries, so every line is billable.
    item["billable"] = true;
    // An empty note is shown as "Arbeitszeit".
    item["description"] = entry.note.empty() ? "Arbeitszeit" : entry.note;
    item["durationMs"] = entry.durationMs;
    item["hours"] = static_cast<double>(entry.durationMs) / hour;
    lineItems.push_back(std::move(item));
  }
  record["lineItems"] = std::move(lineItems);

  // One group per activity, in the order of first appearance; the rounding split is approximated by
  // plain shares, which is all a reader of this benchmark needs.
  std::vector<int> groups;
  // -1, meaning no activity, forms a group of its own like any activity index.
  for (const int index : invoice.entries) {
    const int activity = entryActivities_[static_cast<std::size_t>(index)];
    if (std::find(groups.begin(), groups.end(), activity) == groups.end())
      groups.push_back(activity);
  }
  Json activityGroups = Json::array();
  for (const int activity : groups) {
    Time duration = 0;
    Json ids = Json::array();
    for (const int index : invoice.entries) {
      if (entryActivities_[static_cast<std::size_t>(index)] != activity)
        continue;
      const auto& entry = entries_[static_cast<std::size_t>(index)];
      duration += entry.durationMs;
      ids.push_back(entry.id);
    }
    // Integer division rounds each share down, so the shares may add up to a little less than
    // billableMs. With billableMs 1,800,000, total 1,350,000 and a group of 450,000, the share is
    // 600,000.
    const Time share = total == 0 ? 0 : billableMs * duration / total;
    Json group = Json::object();
    // Activity groups are keyed by "id:" plus the activity id; entries without an activity share a
    // fixed name key.
    group["groupId"] = activity < 0 ? "name:ohne tätigkeit" : "id:" + *activityId(activity);
    group["activityId"] = orNull(activityId(activity));
    group["activityName"] =
        activity < 0 ? "Ohne Tätigkeit" : activities_[static_cast<std::size_t>(activity)].name;
    group["durationMs"] = duration;
    group["billableMs"] = share;
    group["hourlyRate"] = project.hourlyRate;
    group["netAmount"] = roundCents(static_cast<double>(share) / hour * project.hourlyRate);
    // The count is read before ids is moved away.
    const auto count = ids.size();
    group["entryIds"] = std::move(ids);
    group["lineItemCount"] = count;
    activityGroups.push_back(std::move(group));
  }
  record["activityGroups"] = std::move(activityGroups);

  Json entryIds = Json::array();
  for (const int index : invoice.entries)
    entryIds.push_back(entries_[static_cast<std::size_t>(index)].id);
  record["entryIds"] = std::move(entryIds);
  // The record counts as created on its issue date.
  record["createdAt"] = invoice.issueDate;
  return record;
}

BlockedAreaList Generator::makeBlockedAreas()
{
  static constexpr std::array<std::string_view, 5> labels = {"Mittagspause", "Kinder abholen", "Sport",
                                                             "Team-Frühstück", "Fokuszeit"};
  std::vector<BlockedArea> areas;
  for (int i = 0; i < shape_.blockedAreas; ++i) {
    BlockedArea area;
    // Starts at 12:00 UTC on a random day of the span.
    area.startTime = workspaceStart + random_.below(workspaceSpan / day) * day + 12 * hour;
    area.id = recordId(random_, "blocked", area.startTime);
    area.durationMs = random_.between(2, 8) * 15 * minute;
    area.label = random_.pick(labels);
    area.locked = random_.chance(30);
    // Also sets which draws follow, because only repeating areas draw weekdays, an end date and
    // exceptions.
    const int kind = static_cast<int>(random_.below(4)); // 0: once, then daily, weekdays, weekly
    if (kind != 0) {
      BlockedRepeat repeat;
      repeat.freq = kind == 1   ? RepeatFrequency::daily
                    : kind == 2 ? RepeatFrequency::weekdays
                                : RepeatFrequency::weekly;
      if (kind == 3) {
        // Weekday 0 is always included and each other weekday three times in ten, so a weekly list
        // is never empty.
        for (int weekday = 0; weekday < 7; ++weekday) {
          if (weekday == 0 || random_.chance(30))
            repeat.weekdays.push_back(weekday);
        }
      }
      // Half of the repeating areas end 60 to 400 days after their start, given as YYYY-MM-DD.
      if (random_.chance(50))
        repeat.until = dateKey(area.startTime + random_.between(60, 400) * day);
      area.repeat = std::move(repeat);
      // The bound is drawn anew on every step, as it always was, so the seed keeps giving the same
      // series.
      for (int k = 1; k <= random_.below(6); ++k)
        area.exceptions.push_back(dateKey(area.startTime + k * 7 * day));
    }
    areas.push_back(std::move(area));
  }
  return BlockedAreaList(std::move(areas));
}

PluginStore Generator::makePlugins()
{
  // Eleven plugin ids, each with a fixed on or off switch.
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
  PluginStore plugins;
  Json& switches = plugins.enabled.mutate();
  for (const auto& [id, on] : enabled)
    switches[std::string(id)] = on;

  Json& settings = plugins.settings.mutate();
  settings["tallyhour.mail"] = Json{
      {"smtp",
       {{"host", "mail.studio-beispiel.example"},
        {"port", 587},
        {"security", "starttls"},
        {"user", "buero@studio-beispiel.example"},
        {"from", "Studio Beispiel <buero@studio-beispiel.example>"}}},
      {"templates",
       {{"invoiceSubject", "Rechnung {number}"},
        {"invoiceBody",
         "Guten Tag,\n\nanbei erhalten Sie die Rechnung {number} über {amount}.\n\nViele Grüße"}}},
      {"secretStorage", "workspace"},
      {"deviceSecrets", Json::object({{"smtpPassword", "not-a-real-password"}})},
  };
  Json repositories = Json::array();
  // Twelve repositories are assigned to the projects in turn; the project id is empty when there
  // are no projects.
  for (std::size_t i = 0; i < 12; ++i) {
    repositories.push_back(
        {{"path", "/home/user/src/kunde-" + std::to_string(i)},
         {"projectId", projects_.empty() ? std::string() : projects_[i % projects_.size()].id}});
  }
  settings["tallyhour.git-activity"] = Json{{"repositories", std::move(repositories)},
                                            {"authorEmails", Json::array({"dev@studio-beispiel.example"})}};
  PluginDataMap& data = plugins.data.mutate();
  std::vector<Json> tags;
  // Forty tags with ids tag-0 to tag-39, with names and colours cycling through their lists.
  for (std::size_t i = 0; i < 40; ++i) {
    tags.push_back({{"id", "tag-" + std::to_string(i)},
                    {"name", std::string(activityNames[i % activityNames.size()]) + "-Tag"},
                    {"color", projectColors[i % std::size(projectColors)]}});
  }
  std::vector<Json> entryTags;
  // Entries are picked at random, so one entry can be tagged by several records, and one record
  // can repeat a tag id.
  for (int i = 0; i < shape_.taggedEntries && !entries_.empty(); ++i) {
    const auto& entry =
        entries_[static_cast<std::size_t>(random_.below(static_cast<std::int64_t>(entries_.size())))];
    Json tagIds = Json::array();
    // The bound is drawn anew at each step, so a record holds at least one tag id and usually only
    // a few.
    for (std::int64_t k = 0; k <= random_.below(3); ++k)
      tagIds.push_back("tag-" + std::to_string(random_.below(40)));
    entryTags.push_back(
        {{"id", "tagged-" + std::to_string(i)}, {"entryId", entry.id}, {"tagIds", std::move(tagIds)}});
  }
  data["tallyhour.tagging"]["tags"] = PluginRecordList(std::move(tags));
  data["tallyhour.tagging"]["entryTags"] = PluginRecordList(std::move(entryTags));

  std::vector<Json> appointments;
  for (int i = 0; i < shape_.appointments; ++i) {
    // A random moment in the span, rounded down to a multiple of 15 minutes since the epoch; the
    // appointment then lasts 15 minutes to two hours.
    const Time start = (workspaceStart + random_.below(workspaceSpan)) / (15 * minute) * (15 * minute);
    Json appointment = Json::object();
    appointment["id"] = recordId(random_, "appointment", start);
    appointment["title"] = random_.pick(notePhrases);
    appointment["start"] = start;
    appointment["end"] = start + random_.between(1, 8) * 15 * minute;
    appointment["location"] = random_.chance(50) ? std::string(random_.pick(cities)) : "";
    appointment["uid"] = random_.hex(32) + "@caldav.example";
    // The etag is 16 hex digits in double quotes.
    appointment["etag"] = std::string(1, '"').append(random_.hex(16)).append(1, '"');
    appointments.push_back(std::move(appointment));
  }
  data["tallyhour.calendar"]["appointments"] = PluginRecordList(std::move(appointments));

  std::vector<Json> notes;
  // Notes need a project, so there are none when there are no projects.
  for (int i = 0; i < shape_.notes && !projects_.empty(); ++i) {
    const Time created = workspaceStart + random_.below(workspaceSpan);
    Json note = Json::object();
    note["id"] = recordId(random_, "note", created);
    note["projectId"] = projects_[static_cast<std::size_t>(random_.skewed(shape_.projects))].id;
    note["title"] = random_.pick(notePhrases);
    // Two noteText paragraphs, either of which may be empty.
    note["body"] = noteText(random_) + "\n\n" + noteText(random_);
    note["createdAt"] = created;
    note["updatedAt"] = created + random_.below(30 * day);
    notes.push_back(std::move(note));
  }
  data["tallyhour.notes"]["notes"] = PluginRecordList(std::move(notes));

  // The dunning plugin's settings and records: most invoices paid some days after issue, the open
  // ones reminded once three weeks after issue.
  Json records = Json::object();
  // Canceled invoices get no dunning record. Each record's level equals the length of its history,
  // 0 or 1, and unpaid ones have a null paid date.
  for (const auto& invoice : invoices_) {
    if (invoice.canceled)
      continue;
    const bool paid = random_.chance(90);
    Json history = Json::array();
    if (!paid)
      history.push_back({{"level", 1}, {"date", invoice.issueDate + 21 * day}});
    records[invoice.id] = {
        {"paidDate", paid ? Json(invoice.issueDate + random_.between(3, 40) * day) : Json(nullptr)},
        {"history", history},
        {"level", history.empty() ? 0 : 1}};
  }
  settings["tallyhour.dunning"] = Json{{"settings",
                                        {{"interestRatePa", 9},
                                         {"gracePeriodDays", 0},
                                         {"includeFlatFee", true},
                                         {"flatFee", 40},
                                         {"reminderDeadlineDays", 14},
                                         {"reservePercent", 30}}},
                                       {"records", std::move(records)}};
  return plugins;
}

} // namespace

// Each call builds a new Generator, so repeated calls with the same shape give the same workspace.
std::string generateWorkspaceJson(const WorkspaceShape& shape)
{
  return serialiseWorkspace(Generator(shape).run());
}

bool prepareDataFolder(const std::filesystem::path& folder, const WorkspaceShape& shape)
{
  std::error_code failed;
  // The error_code form reports failure instead of throwing, and a folder that already exists is
  // not an error.
  std::filesystem::create_directories(folder, failed);
  if (failed)
    return false;
  const SystemClock clock;
  // Returns false when the database cannot be opened or writeState yields no value. The whole
  // generated document is stored as the "current" state with the clock's present time.
  auto database = WorkspaceDatabase::open(folder / workspaceDatabaseFile);
  return database &&
         database->writeState("current", generateWorkspaceJson(shape), 0, clock.now()).has_value();
}

} // namespace tallyhour::bench
