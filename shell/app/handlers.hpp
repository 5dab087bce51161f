/*
 * Declares one handle overload per command and the helpers that turn a store's Result into a
 * Reply. The bridge picks a handler by overload resolution on the command's type. registerCommands
 * hands every type of c::All to registerAll, then installs a gate that asks the app context about
 * each command name. Plugin commands need no declaration of their own: two constrained templates
 * cover them. One answers at once through the plugin's command context. The other checks the
 * plugin on the calling thread, then runs its handler through onWorker and answers through a
 * Respond.
 */
#pragma once

#include "shell/app/app_context.hpp"
#include "shell/bridge/commands.generated.hpp"

// One `handle` per declared command; the bridge finds them by overload, so a declared command
// without a handler does not compile.
namespace tallyhour::shell {

namespace c = commands;

// Turns a store result into a reply: the value as JSON, or the refusal.
template <class T, class Convert> Reply reply(const Result<T>& result, Convert convert)
{
  // On a refusal the converter is never called, so converters may assume a value is there.
  if (!result)
    return refusal(result.error());
  return Reply::success(convert(*result));
}

// The Result<void> form: success carries no value, and a refusal passes through unchanged.
inline Reply reply(const Result<void>& result)
{
  if (!result)
    return refusal(result.error());
  return Reply::success();
}

// A record as its JSON (the `toJson` of its type).
inline constexpr auto asJson = [](const auto& record) { return toJson(record); };

Reply handle(AppContext& app, const c::QueryMainView& command);
Reply handle(AppContext& app, const c::QueryCustomers& command);
Reply handle(AppContext& app, const c::QuerySettingsView& command);
Reply handle(AppContext& app, const c::QueryProjectActivities& command);
Reply handle(AppContext& app, const c::QuerySettingsSearch& command);
Reply handle(AppContext& app, const c::QuerySettingsDraft& command);
Reply handle(AppContext& app, const c::QueryProjectDraft& command);
Reply handle(AppContext& app, const c::QueryActivityDraft& command);
Reply handle(AppContext& app, const c::QueryOnboarding& command);
Reply handle(AppContext& app, const c::QueryTimerPanel& command);
Reply handle(AppContext& app, const c::QueryEvaluationPanel& command);
Reply handle(AppContext& app, const c::QueryEvaluationRange& command);
Reply handle(AppContext& app, const c::QueryEvaluationSelection& command);
Reply handle(AppContext& app, const c::QueryEntryDraft& command);
Reply handle(AppContext& app, const c::QueryTimesheetFilter& command);
Reply handle(AppContext& app, const c::QueryTimesheet& command);
Reply handle(AppContext& app, const c::QueryTimesheetSelectable& command);
Reply handle(AppContext& app, const c::QueryTimesheetCsv& command);
Reply handle(AppContext& app, const c::QueryStatistics& command);
Reply handle(AppContext& app, const c::QueryBlockedAreas& command);
Reply handle(AppContext& app, const c::QueryBlockedAreaDraft& command);
Reply handle(AppContext& app, const c::CoreStartTimer& command);
Reply handle(AppContext& app, const c::CoreStopTimer& command);
Reply handle(AppContext& app, const c::CoreRestartEntry& command);
Reply handle(AppContext& app, const c::CoreEnforceBlockedAreas& command);
Reply handle(AppContext& app, const c::CoreAddEntry& command);
Reply handle(AppContext& app, const c::CoreUpdateEntry& command);
Reply handle(AppContext& app, const c::CoreDeleteEntry& command);
Reply handle(AppContext& app, const c::CoreBatchUpdateEntries& command);
Reply handle(AppContext& app, const c::CoreBatchDeleteEntries& command);
Reply handle(AppContext& app, const c::CoreFitEntry& command);
Reply handle(AppContext& app, const c::CoreAddBlockedArea& command);
Reply handle(AppContext& app, const c::CoreUpdateBlockedArea& command);
Reply handle(AppContext& app, const c::CoreSetBlockedAreaLocked& command);
Reply handle(AppContext& app, const c::CoreDeleteBlockedArea& command);
Reply handle(AppContext& app, const c::CoreChangeBlockedOccurrence& command);
Reply handle(AppContext& app, const c::CoreDeleteBlockedOccurrence& command);
Reply handle(AppContext& app, const c::CoreMoveBlockedSeries& command);
Reply handle(AppContext& app, const c::QueryCalendarWeek& command);
Reply handle(AppContext& app, const c::QueryCalendarYear& command);
Reply handle(AppContext& app, const c::QueryCalendarDrag& command);
Reply handle(AppContext& app, const c::QueryCalendarDayDetails& command);
Reply handle(AppContext& app, const c::QueryCalendarChoices& command);
Reply handle(AppContext& app, const c::QueryCalendarPreferences& command);
Reply handle(AppContext& app, const c::QueryCalendarFitCandidates& command);
Reply handle(AppContext& app, const c::QueryCalendarSync& command);
Reply handle(AppContext& app, const c::CoreSaveCalendarPreferences& command);
Reply handle(AppContext& app, const c::CoreCalendarDraw& command);
Reply handle(AppContext& app, const c::CoreCalendarChangeProject& command);
Reply handle(AppContext& app, const c::CoreCalendarDuplicate& command);
Reply handle(AppContext& app, const c::QueryEntryTagSlots& command);
Reply handle(AppContext& app, const c::QueryEntryTagMenu& command);
Reply handle(AppContext& app, const c::QueryTagFilterBar& command);
Reply handle(AppContext& app, const c::CoreSetEntryTag& command);
Reply handle(AppContext& app, const c::CoreRemoveEntryTags& command);
Reply handle(AppContext& app, const c::CoreSetTagFilter& command);
Reply handle(AppContext& app, const c::CoreOpenTagManager& command);
// The only declared command that answers through respond instead of returning its Reply.
void handle(AppContext& app, const c::CoreCalendarSyncPush& command, Respond respond);
Reply handle(AppContext& app, const c::QueryCalendarModes& command);
Reply handle(AppContext& app, const c::QueryCalendarMode& command);
Reply handle(AppContext& app, const c::QueryCalendarBackground& command);
Reply handle(AppContext& app, const c::QueryCalendarModeMenu& command);
Reply handle(AppContext& app, const c::CoreCalendarModeCreate& command);
Reply handle(AppContext& app, const c::CoreCalendarModeChange& command);
Reply handle(AppContext& app, const c::CoreCalendarModeOpen& command);
Reply handle(AppContext& app, const c::CoreCalendarModeMenuSelect& command);
Reply handle(AppContext& app, const c::CoreCalendarModeFilter& command);
Reply handle(AppContext& app, const c::CoreCalendarModeToolbar& command);
Reply handle(AppContext& app, const c::CoreCalendarModeSync& command);
Reply handle(AppContext& app, const c::QueryInvoicePanel& command);
Reply handle(AppContext& app, const c::QueryWorkspaceInvoicing& command);
Reply handle(AppContext& app, const c::QueryInvoiceOverview& command);
Reply handle(AppContext& app, const c::QueryInvoiceDocument& command);
Reply handle(AppContext& app, const c::CorePreviewInvoice& command);
Reply handle(AppContext& app, const c::CoreCreateInvoice& command);
Reply handle(AppContext& app, const c::CoreDeleteInvoice& command);
Reply handle(AppContext& app, const c::CoreDiscardInvoice& command);
Reply handle(AppContext& app, const c::CoreMarkInvoiceSent& command);
Reply handle(AppContext& app, const c::QueryInvoicePdf& command);
Reply handle(AppContext& app, const c::IdleActivity& command);
Reply handle(AppContext& app, const c::IdleVisible& command);
Reply handle(AppContext& app, const c::IdleKeepRunning& command);
Reply handle(AppContext& app, const c::IdleStopNow& command);
Reply handle(AppContext& app, const c::IdleSubtractBreak& command);
Reply handle(AppContext& app, const c::AutomationSetNow& command);
Reply handle(AppContext& app, const c::StorageInitialise& command);
Reply handle(AppContext& app, const c::StorageDiscardCorrupt& command);
Reply handle(AppContext& app, const c::SecurityStatus& command);
Reply handle(AppContext& app, const c::QueryPasswordDraft& command);
Reply handle(AppContext& app, const c::SecurityPrepare& command);
Reply handle(AppContext& app, const c::SecurityApply& command);
Reply handle(AppContext& app, const c::SecurityLock& command);
Reply handle(AppContext& app, const c::SecurityResetApp& command);
Reply handle(AppContext& app, const c::QueryOnboardingDraft& command);
Reply handle(AppContext& app, const c::CoreCompleteOnboarding& command);
Reply handle(AppContext& app, const c::CoreSkipOnboarding& command);
Reply handle(AppContext& app, const c::CoreSetLanguage& command);
Reply handle(AppContext& app, const c::CoreSetTheme& command);
Reply handle(AppContext& app, const c::CoreAddProject& command);
Reply handle(AppContext& app, const c::CoreCloneProject& command);
Reply handle(AppContext& app, const c::CoreUpdateProject& command);
Reply handle(AppContext& app, const c::CoreMoveProject& command);
Reply handle(AppContext& app, const c::CoreSelectProject& command);
Reply handle(AppContext& app, const c::CoreDeleteProject& command);
Reply handle(AppContext& app, const c::CoreSetActivityScope& command);
Reply handle(AppContext& app, const c::CoreAddActivity& command);
Reply handle(AppContext& app, const c::CoreUpdateActivity& command);
Reply handle(AppContext& app, const c::CoreArchiveActivity& command);
Reply handle(AppContext& app, const c::CoreDeleteActivity& command);
Reply handle(AppContext& app, const c::CoreRemoveUnusedProjectActivities& command);
Reply handle(AppContext& app, const c::CoreAddCustomer& command);
Reply handle(AppContext& app, const c::CoreUpdateCustomer& command);
Reply handle(AppContext& app, const c::CoreDeleteCustomer& command);
Reply handle(AppContext& app, const c::CoreSaveCompany& command);
Reply handle(AppContext& app, const c::CoreSaveSettings& command);
Reply handle(AppContext& app, const c::CoreAcceptLogo& command);
Reply handle(AppContext& app, const c::BackupList& command);
Reply handle(AppContext& app, const c::BackupSave& command);
Reply handle(AppContext& app, const c::BackupRead& command);
Reply handle(AppContext& app, const c::BackupDelete& command);
Reply handle(AppContext& app, const c::OpenPdfForPrinting& command);
Reply handle(AppContext& app, const c::MailSend& command);
Reply handle(AppContext& app, const c::MailVerify& command);
Reply handle(AppContext& app, const c::GitFindRepositories& command);
Reply handle(AppContext& app, const c::GitActivityLog& command);
Reply handle(AppContext& app, const c::DialogChooseFolder& command);
Reply handle(AppContext& app, const c::DialogChooseFile& command);
Reply handle(AppContext& app, const c::WindowIsFullscreen& command);
Reply handle(AppContext& app, const c::WindowSetFullscreen& command);
Reply handle(AppContext& app, const c::WindowClose& command);
Reply handle(AppContext& app, const c::AppReady& command);
Reply handle(AppContext& app, const c::QueryPluginSettings& command);
Reply handle(AppContext& app, const c::QueryPluginContributions& command);
Reply handle(AppContext& app, const c::CoreSwitchPlugin& command);
Reply handle(AppContext& app, const c::CoreRunPluginAction& command);
Reply handle(AppContext& app, const c::CorePluginUiFlushed& command);
Reply handle(AppContext& app, const c::CoreAbandonCompose& command);
Reply handle(AppContext& app, const c::QueryPluginLink& command);
Reply handle(AppContext& app, const c::QueryBackupReminder& command);
Reply handle(AppContext& app, const c::CoreDismissBackupReminder& command);
Reply handle(AppContext& app, const c::QueryBackupSettings& command);
Reply handle(AppContext& app, const c::CoreChooseBackupFolder& command);
Reply handle(AppContext& app, const c::CoreRemoveBackupFolder& command);
Reply handle(AppContext& app, const c::CoreBeginBackup& command);
Reply handle(AppContext& app, const c::CoreMakeBackup& command);
Reply handle(AppContext& app, const c::CoreFinishBackup& command);
Reply handle(AppContext& app, const c::QueryBackupHistory& command);
Reply handle(AppContext& app, const c::CoreDeleteFolderBackup& command);
Reply handle(AppContext& app, const c::CoreBeginRestore& command);
Reply handle(AppContext& app, const c::CoreOpenRestore& command);
Reply handle(AppContext& app, const c::CoreUnlockRestore& command);
Reply handle(AppContext& app, const c::CorePrepareRestore& command);
Reply handle(AppContext& app, const c::CoreApplyRestore& command);
Reply handle(AppContext& app, const c::CoreEndRestore& command);
Reply handle(AppContext& app, const c::CoreAdoptBackupCredentials& command);
Reply handle(AppContext& app, const c::CoreDeleteAllData& command);

// A command of a plugin's commands fragment: refused while its plugin is off or not part of this
// workspace's type, else run by the handler the plugin defines for it.
template <c::PluginCommand Command>
requires(!c::PluginWorkerCommand<Command>) Reply handle(AppContext& app, const Command& command)
{
  // When the plugin may not run, the lookup's error is the refusal as is, and the plugin's handler
  // is never reached.
  auto context = app.pluginCommandContext(Command::pluginId);
  if (!context)
    return refusal(context.error());
  // Viewing the command as its Arguments base makes the call below resolve to the handler declared
  // for the arguments type, with the plugin's context.
  const auto& arguments = static_cast<const typename Command::Arguments&>(command);
  // The plugin handler's JSON goes out unchanged, and its refusal becomes the bridge's refusal.
  return reply(handle(*context, arguments), [](const Json& value) { return value; });
}

// A plugin command that reads nothing of the workspace: its switch is checked here, on the UI
// thread, and its handler runs on a worker with its arguments and the texts of the language now.
template <c::PluginWorkerCommand Command>
void handle(AppContext& app, const Command& command, Respond respond)
{
  // The switch is checked before anything is queued, so a refused command is answered at once and
  // no job is handed to onWorker.
  auto context = app.pluginCommandContext(Command::pluginId);
  if (!context) {
    respond(refusal(context.error()));
    return;
  }
  // The job captures the context's texts and a copy of the arguments by value, not the app or the
  // command. It keeps no reference into the caller's frame once this function returns, and respond
  // is moved into onWorker with it.
  app.onWorker<Reply>(
      [i18n = context->i18n, arguments = static_cast<const typename Command::Arguments&>(command)] {
        // As the bridge does for its own workers: an exception is a refusal, never the program's end.
        try {
          // Calls the handler overload that takes the texts and the arguments, so the plugin sees
          // only these two values.
          return reply(handle(i18n, arguments), [](const Json& value) { return value; });
        } catch (const std::exception&) {
          // Catches only std::exception. The refusal names the command but not the exception's
          // message.
          return refusal(Error{"internalError", "", {{"command", std::string(Command::commandName)}}});
        }
      },
      std::move(respond));
}

// An empty type whose only role is to carry the pack of command types, so that c::All<CommandList>
// can hand the list to the function below by deduction.
template <class... Commands> struct CommandList {
};

// Registers every declared command with its handler.
template <class... Commands> void registerCommands(Bridge& bridge, AppContext& app, CommandList<Commands...>)
{
  // Every command type goes to registerAll in one call, together with the context type its
  // handlers take.
  bridge.registerAll<AppContext, Commands...>(app);
}

inline void registerCommands(Bridge& bridge, AppContext& app)
{
  // The empty CommandList value exists only so that its pack is deduced into the template above.
  registerCommands(bridge, app, c::All<CommandList>{});
  // The gate holds app by reference, so app must outlive the bridge. CommandHost keeps this order:
  // bridge_ is declared after app_, so it is destroyed first. For each command name the bridge
  // consults app.refuseBeforeStart.
  bridge.setGate([&app](std::string_view name) { return app.refuseBeforeStart(name); });
}

} // namespace tallyhour::shell
