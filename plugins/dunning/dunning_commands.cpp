/*
 * Answers the payments panel's queries and runs its actions over one DunningCache per command
 * context. The cache holds the parsed dunning settings and records, the invoice briefs and the
 * computed list items. Every handler first calls cached() to bring the cache in line with the
 * current workspace, then builds a DunningBook over it. Handlers that only read use a plain book.
 * Handlers that store use CachedBook, whose destructor folds what the book wrote back into the
 * cache, so the next command neither reparses the settings nor rebuilds the whole list.
 */
#include "billing/dunning/dunning_letter.hpp"
#include "plugins/dunning/commands.generated.hpp"
#include "plugins/dunning/dunning_plugin.hpp"

// The payments panel's commands, declared in commands.json beside this file.
namespace tallyhour::dunning {
namespace {

// The settings and records as read from the plugin's settings, kept while those stay the ones they
// were read from (held here, so no other value can take their place), and the invoices' briefs.
struct DunningCache {
  // cached() tests this before comparing `source`, so the first call always parses the settings.
  bool read = false;
  SharedValue<Json> source;
  DunningData data;
  InvoiceBriefs invoices;
  // The list's items as of `itemsDay`, while neither the data nor the invoices changed.
  std::optional<std::vector<DunningItem>> items;
  LocalDate itemsDay{};
};

DunningCache& cached(PluginCommandContext& context)
{
  auto& cache = context.cache.get<DunningCache>();
  const WorkspaceState& state = context.state();
  // Settings are compared by the address of the shared value, not by content, so a replaced
  // settings value is reread even if it holds the same JSON.
  if (!cache.read || &*cache.source != &*state.plugins.settings) {
    cache.items.reset();
    cache.data = readDunningData(state);
    cache.source = state.plugins.settings;
    cache.read = true;
  }
  // refresh reports whether the briefs changed; items built from the old invoices are then
  // dropped.
  if (cache.invoices.refresh(state.invoices))
    cache.items.reset();
  return cache;
}

DunningBook::Sources sources(PluginCommandContext& context, const DunningCache& cache)
{
  return {context.state(), context.store.entryIndex(), cache.invoices, cache.data};
}

// An operation's book, whose stored result becomes the cache's data without reading it back.
class CachedBook {
public:
  // cache_ is declared before book_, so it is already bound when book_ is built from it;
  // reordering the members would hand the book an unset reference.
  explicit CachedBook(PluginCommandContext& context)
      : context_(context), cache_(cached(context)), book_(context.api, sources(context, cache_))
  {
  }
  ~CachedBook()
  {
    const auto& written = book_.written();
    // Nothing was written when the operation failed before storing, so the cache is left as it
    // was.
    if (!written)
      return;
    // Changed settings can change every item's standing, so the whole list is dropped rather than
    // patched.
    if (written->settings != cache_.data.settings) {
      cache_.items.reset();
      cache_.data.settings = written->settings;
    }
    if (written->record) {
      const auto& [invoiceId, record] = *written->record;
      cache_.data.records.insert_or_assign(invoiceId, record);
      // With the list kept, only this invoice's item is recomputed, from a fresh book whose data
      // already holds the new record.
      if (cache_.items)
        updateDunningItem(*cache_.items, DunningBook(context_.api, sources(context_, cache_)).inputs(),
                          invoiceId);
    }
    cache_.data.storedAsRead = true; // what was written is the normal form
    // Adopting the workspace's current settings value as the source keeps the next cached() call
    // from reparsing what was just written.
    cache_.source = context_.state().plugins.settings;
  }
  CachedBook(const CachedBook&) = delete;
  CachedBook& operator=(const CachedBook&) = delete;

  DunningBook* operator->() { return &book_; }

private:
  PluginCommandContext& context_;
  DunningCache& cache_;
  DunningBook book_;
};

// Keeps a requested level within 1..maxLevel; for example 0 becomes 1 and anything above maxLevel
// becomes maxLevel.
int levelOf(std::int64_t level)
{
  return static_cast<int>(std::clamp<std::int64_t>(level, 1, maxLevel));
}

} // namespace

Result<Json> commands::handle(PluginCommandContext& context, const QueryDunning& command)
{
  DunningCache& cache = cached(context);
  const DunningBook book(context.api, sources(context, cache));
  const DunningInputs inputs = book.inputs();
  const LocalDate today = dayOf(inputs.now);
  // Standings depend on today's date, so the list is rebuilt on a new day even when nothing else
  // changed.
  if (!cache.items || cache.itemsDay != today) {
    cache.items = dunningItems(inputs);
    cache.itemsDay = today;
  }
  DunningQuery query;
  query.invoiceId = command.invoiceId;
  if (command.level)
    query.level = levelOf(*command.level);
  // A missing offset or limit keeps DunningQuery's default.
  query.offset = command.offset.value_or(query.offset);
  query.limit = command.limit.value_or(query.limit);
  query.composeAvailable = context.api.app().mailComposeAvailable();
  return dunningView(inputs, *cache.items, query);
}

Result<Json> commands::handle(PluginCommandContext& context, const QueryDunningCustomers&)
{
  return customersView(DunningBook(context.api, sources(context, cached(context))).inputs());
}

Result<Json> commands::handle(PluginCommandContext& context, const QueryDunningLetterText& command)
{
  const DunningBook book(context.api, sources(context, cached(context)));
  return Json(letterText(TRY(book.letter(command.invoiceId, levelOf(command.level))), LetterHeader::address));
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDunningSetPaid& command)
{
  // The CachedBook is destroyed when the handler returns, so a successful write reaches the cache
  // after the result is made.
  CachedBook book(context);
  return Json(TRY(book->setPaid(command.invoiceId, command.paid)));
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDunningRecordReminder& command)
{
  CachedBook book(context);
  return Json(TRY(book->recordSent(command.invoiceId, levelOf(command.level))));
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDunningLetterPdf& command)
{
  DunningBook book(context.api, sources(context, cached(context)));
  return Json(TRY(book.downloadLetter(command.invoiceId, levelOf(command.level))));
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDunningEmail& command)
{
  DunningBook book(context.api, sources(context, cached(context)));
  const auto email = TRY(book.email(command.invoiceId, levelOf(command.level)));
  // href is null when the app composed the mail itself, and holds the mailto link otherwise.
  return Json{{"composed", email.composed}, {"href", email.href ? Json(*email.href) : Json(nullptr)}};
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDunningSaveSettings& command)
{
  CachedBook book(context);
  return toJson(TRY(book->saveSettings(command.settings)));
}

} // namespace tallyhour::dunning
