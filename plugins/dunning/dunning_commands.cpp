#include "billing/dunning/dunning_letter.hpp"
#include "plugins/dunning/commands.generated.hpp"
#include "plugins/dunning/dunning_plugin.hpp"

// The payments panel's commands, declared in commands.json beside this file.
namespace tallyhour::dunning {
namespace {

// The settings and records read once per revision of the workspace.
struct DunningDataCache {
  std::int64_t revision = -1;
  DunningData data;
};

const DunningData& cachedData(PluginCommandContext& context)
{
  auto& cache = context.cache.get<DunningDataCache>();
  if (cache.revision != context.revision) {
    cache.data = readDunningData(context.state());
    cache.revision = context.revision;
  }
  return cache.data;
}

int levelOf(std::int64_t level)
{
  return static_cast<int>(std::clamp<std::int64_t>(level, 1, maxLevel));
}

} // namespace

Result<Json> commands::handle(PluginCommandContext& context, const QueryDunning& command)
{
  const DunningBook book(context.api, context.state(), cachedData(context));
  DunningQuery query;
  query.invoiceId = command.invoiceId;
  if (command.level)
    query.level = levelOf(*command.level);
  query.offset = command.offset.value_or(query.offset);
  query.limit = command.limit.value_or(query.limit);
  query.composeAvailable = context.api.app().mailComposeAvailable();
  return dunningView(book.inputs(), query);
}

Result<Json> commands::handle(PluginCommandContext& context, const QueryDunningCustomers&)
{
  return customersView(DunningBook(context.api, context.state(), cachedData(context)).inputs());
}

Result<Json> commands::handle(PluginCommandContext& context, const QueryDunningLetterText& command)
{
  const DunningBook book(context.api, context.state(), cachedData(context));
  return Json(letterText(TRY(book.letter(command.invoiceId, levelOf(command.level))), LetterHeader::address));
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDunningSetPaid& command)
{
  DunningBook book(context.api, context.state(), cachedData(context));
  return Json(TRY(book.setPaid(command.invoiceId, command.paid)));
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDunningRecordReminder& command)
{
  DunningBook book(context.api, context.state(), cachedData(context));
  return Json(TRY(book.recordSent(command.invoiceId, levelOf(command.level))));
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDunningLetterPdf& command)
{
  DunningBook book(context.api, context.state(), cachedData(context));
  return Json(TRY(book.downloadLetter(command.invoiceId, levelOf(command.level))));
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDunningEmail& command)
{
  DunningBook book(context.api, context.state(), cachedData(context));
  const auto email = TRY(book.email(command.invoiceId, levelOf(command.level)));
  return Json{{"composed", email.composed}, {"href", email.href ? Json(*email.href) : Json(nullptr)}};
}

Result<Json> commands::handle(PluginCommandContext& context, const CoreDunningSaveSettings& command)
{
  DunningBook book(context.api, context.state(), cachedData(context));
  return toJson(TRY(book.saveSettings(command.settings)));
}

} // namespace tallyhour::dunning
