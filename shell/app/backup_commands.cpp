/*
 * Runs the window's backup and restore commands as steps of one job held by `app.backups()`. A
 * backup goes CoreBeginBackup, which gathers the workspace, plugin files, key and target into a
 * BackupJob, then CoreMakeBackup, which builds, seals and writes the document into `made`, then
 * CoreFinishBackup, which reads `made`, ends the job and records `lastBackupAt`. A restore goes
 * CoreBeginRestore, CoreOpenRestore and, for a sealed backup, CoreUnlockRestore, then
 * CorePrepareRestore and CoreApplyRestore, or CoreEndRestore to give up. Each later step reaches
 * the job through a Locked handle, so two steps never work on it at once. Device secrets from an
 * applied restore wait in BackupJobs until CoreAdoptBackupCredentials takes them.
 */
#include "core/backup/backup_validation.hpp"
#include "core/backup/backup_views.hpp"
#include "core/backup/credentials_takeover.hpp"
#include "shell/app/handlers.hpp"
#include "shell/services/backup_folder.hpp"
#include "shell/services/print_hand_off.hpp"

// The backup folder's host commands, the print hand-off, and the backups and restores of Settings ›
// Backup, the backup history and the first-run wizard. The host commands run on the UI thread and
// touch no state of the window; the folder travels with every call.
namespace tallyhour::shell {
namespace {

// Taken by value: a backup's text may be 64 MiB and is moved into the reply, not copied.
Reply answer(Result<Json> result)
{
  // A value is moved out into the success reply. A failed result becomes a refusal that keeps its
  // error through codeRefusal.
  return result ? Reply::success(std::move(*result)) : codeRefusal(result.error());
}

// Pairs the configured backup folder, which may be unset, with the window's download folder.
// `hasFolder()` on the result decides whether folder backups are refused.
ShellBackupTarget backupTarget(AppContext& app)
{
  return ShellBackupTarget(app.backupFolder(), app.window().downloadFolder());
}

BackupPreferences shownPreferences(AppContext& app)
{
  // The language code and theme as they stand now; backups and restores carry them.
  return BackupPreferences{std::string(languageCode(app.i18n().language())), app.preferences().theme};
}

// The registered plugins that are switched off, by id, for the restore's notice of their data.
std::map<std::string, std::string, std::less<>> disabledPlugins(AppContext& app)
{
  // Ids come from the full plugin list, enabled or not. A plugin without "enabled" counts as
  // enabled, and one without "name" is listed under its id. For example {"id":"x","enabled":false}
  // gives x → x. With a duplicate id, emplace keeps the first.
  std::map<std::string, std::string, std::less<>> names;
  for (const Json& plugin : app.plugins().listAllPlugins()) {
    const std::string id = plugin.value("id", "");
    if (!plugin.value("enabled", true))
      names.emplace(id, plugin.value("name", id));
  }
  return names;
}

// The running restore once its document is read.
[[nodiscard]] Result<BackupJobs::Locked<RestoreJob>> openedRestore(AppContext& app)
{
  // TRY passes on `backup-not-started` when no restore is registered. The returned handle keeps
  // the step lock until the caller drops it.
  auto job = TRY(app.backups().restore());
  // `opened` is also empty once CorePrepareRestore has moved it into `prepared`, so unlocking or
  // preparing again after that reports the backup as unreadable.
  if (!job->opened)
    return std::unexpected(backupError("backupUnreadable", job->i18n));
  return job;
}

std::string choiceText(const RestoreJob& restoring)
{
  // Whether a safety backup is needed is judged from the workspace and files taken at the
  // restore's start. Whether it can go to a folder depends on the target taken then.
  return restoreChoiceText(*restoring.opened, restoring.workspace,
                           needsSafetyBackup(restoring.current, restoring.files),
                           restoring.target.hasFolder(), restoring.i18n);
}

Error folderNotSet(const I18n& i18n)
{
  return Error{"folderInvalid", i18n.t("backup.folder.failed"), {}};
}

} // namespace

Reply handle(AppContext&, const c::BackupList& command)
{
  return answer(backupList(command.folder));
}

Reply handle(AppContext&, const c::BackupSave& command)
{
  return answer(backupSave(command.folder, command.fileName, command.content));
}

Reply handle(AppContext&, const c::BackupRead& command)
{
  return answer(backupRead(command.folder, command.fileName));
}

Reply handle(AppContext&, const c::BackupDelete& command)
{
  return answer(backupDelete(command.folder, command.fileName));
}

// The PDF arrives base64-encoded with its file name; a failed hand-off keeps its error code in the
// refusal.
Reply handle(AppContext&, const c::OpenPdfForPrinting& command)
{
  return answer(openPdfForPrinting(command.fileName, command.contentBase64));
}

// ---- Settings › Backup ----------------------------------------------------------------------------

Reply handle(AppContext& app, const c::QueryBackupSettings&)
{
  // Besides the settings and folder, the view needs to know whether a data key is loaded and
  // whether the workspace holds any data, with "now" from the app's clock.
  const WorkspaceState& state = app.store().state();
  return Reply::success(backupSettingsView(BackupSettingsInput{state.settings, app.backupFolder(),
                                                               app.dataEncryption().has_value(),
                                                               holdsData(state), app.clock().now()},
                                           app.i18n()));
}

Reply handle(AppContext& app, const c::CoreChooseBackupFolder&)
{
  const auto chosen = app.window().chooseFolder(app.i18n().t("backup.settings.chooseTitle"));
  // A cancelled chooser is a plain success with no message.
  if (!chosen)
    return Reply::success();
  if (!app.setBackupFolder(*chosen))
    return refusal(Error{"folderNotChosen", app.i18n().t("backup.settings.folderNotChosen"), {}});
  return Reply::success(app.i18n().t("backup.settings.folderSaved"));
}

Reply handle(AppContext& app, const c::CoreRemoveBackupFolder&)
{
  // Passing no folder forgets the configured one; `reply` turns the result into the answer.
  return reply(app.setBackupFolder(std::nullopt));
}

Reply handle(AppContext& app, const c::CoreDeleteAllData&)
{
  // Refused while any backup or restore is registered, not only while a step runs.
  if (app.backups().busy())
    return refusal(Error{"backup-busy", "A backup or restore is running", {}});
  return reply(app.deleteAllData());
}

// ---- making a backup: input on the UI thread, the document on a worker, the bookkeeping after ----

Reply handle(AppContext& app, const c::CoreBeginBackup& command)
{
  // The destination must be exactly "folder" or "download"; anything else is refused before the
  // workspace is read.
  const bool toFolder = command.destination == "folder";
  if (!toFolder && command.destination != "download")
    return refusal(Error{"invalid-destination", "Unknown backup destination: " + command.destination, {}});
  const WorkspaceState& state = app.store().state();
  ShellBackupTarget target = backupTarget(app);
  // Only folder backups need a folder here; a missing download folder surfaces later as
  // `writeFailed` from the download.
  if (toFolder && !target.hasFolder())
    return refusal(folderNotSet(app.i18n()));
  // "Back up now" keeps nothing worth keeping from an empty workspace.
  if (toFolder && !holdsData(state))
    return refusal(Error{"backupNothingToSave", app.i18n().t("backup.errors.backupNotCreated"), {}});
  // Everything the worker step needs is gathered into the job on the UI thread, so CoreMakeBackup
  // reads only the job.
  auto job = std::make_shared<BackupJob>(BackupJob{
      toFolder ? BackupDestination::folder : BackupDestination::download,
      // A backup the user asked for is still made when the files cannot be read.
      UserBackupInput{
          state, collectBackupFiles([&app] { return app.pluginFiles(); }).value_or(std::vector<BackupFile>{}),
          app.activeWorkspace(), shownPreferences(app), app.clock().now()},
      app.dataEncryption(), app.i18n(), std::move(target), std::nullopt});
  // `backup-busy` when another job is registered; the job built above is then dropped.
  return reply(app.backups().begin(std::move(job)));
}

Reply handle(AppContext& app, const c::CoreMakeBackup&)
{
  auto job = app.backups().backup();
  if (!job)
    return refusal(job.error());
  BackupJob& making = *job->job;
  const auto made = makeUserBackup(making.input, making.key ? &*making.key : nullptr, making.i18n);
  // A failure is stored in `made`, not returned: this step always answers success, and
  // CoreFinishBackup reports the outcome.
  if (!made) {
    making.made = std::unexpected(made.error());
    return Reply::success();
  }
  if (making.destination == BackupDestination::folder) {
    // The folder file is named from the kind, the time and the workspace id, or "" without a
    // workspace. A failure keeps its code but gets its message from folderSaveMessage.
    const auto saved = saveIntoBackupFolder(making.target, BackupKind::regular, making.input.now,
                                            making.input.workspace ? making.input.workspace->id : "",
                                            made->sealing, made->text);
    making.made =
        saved ? Result<Sealing>(made->sealing)
              : std::unexpected(Error{saved.error().code, folderSaveMessage(saved.error(), making.i18n), {}});
  } else {
    // Every download failure becomes `backupNotCreated`; saveDownload's own code is not passed on.
    const auto saved =
        making.target.download(backupDownloadName(making.input.now, made->sealing), made->text);
    making.made = saved ? Result<Sealing>(made->sealing)
                        : std::unexpected(backupError("backupNotCreated", making.i18n));
  }
  return Reply::success();
}

Reply handle(AppContext& app, const c::CoreFinishBackup&)
{
  // Stays a refusal when no backup is registered. A running restore is then left running.
  Result<Sealing> made = fail("backup-not-started", "No backup is running");
  BackupDestination destination = BackupDestination::download;
  if (auto job = app.backups().backup()) {
    destination = (*job)->destination;
    // No value yet in `made` means the make step did not store a result, which is reported as
    // `backupNotCreated`.
    if ((*job)->made)
      made = *(*job)->made;
    else
      made = std::unexpected(backupError("backupNotCreated", app.i18n()));
    // Ended only here: a restore that runs instead is none of this call's business.
    app.backups().end();
  }
  if (!made)
    return refusal(made.error());
  (void)app.store().saveSettings(Json{{"lastBackupAt", app.clock().now()}});
  const bool sealed = *made == Sealing::encrypted;
  // Destination and sealing pick one of four notices; for example, an encrypted folder backup gets
  // "backup.notices.encryptedStored".
  const char* notice = destination == BackupDestination::folder
                           ? (sealed ? "backup.notices.encryptedStored" : "backup.notices.stored")
                           : (sealed ? "backup.notices.encryptedDownloaded" : "backup.notices.downloaded");
  return Reply::success(app.i18n().t(notice));
}

// ---- the backup history ---------------------------------------------------------------------------

// On a worker: listing reads every backup in the folder.
Reply handle(AppContext& app, const c::QueryBackupHistory& command)
{
  // The language and workspace come from the app's snapshot. No snapshot yet means storage is not
  // initialised.
  const auto snapshot = app.snapshot();
  if (!snapshot)
    return refusal(Error{"storage-not-initialized", "Storage has not been initialised", {}});
  const I18n i18n(snapshot->language);
  auto listing = backupList(command.folder);
  if (!listing) {
    // `folderMissing` gets its own message. Every other listing error gets the generic one, and
    // each keeps its code.
    const bool missing = listing.error().code == "folderMissing";
    return refusal(Error{
        listing.error().code, i18n.t(missing ? "backup.folder.missing" : "backup.history.listFailed"), {}});
  }
  return Reply::success(backupHistoryEntries(*listing, snapshot->workspace, i18n));
}

Reply handle(AppContext& app, const c::CoreDeleteFolderBackup& command)
{
  // Deletes only from the configured folder, never from a folder named by the command.
  const auto folder = app.backupFolder();
  if (!folder)
    return refusal(folderNotSet(app.i18n()));
  if (app.backups().busy())
    return refusal(Error{"backup-busy", "A backup or restore is running", {}});
  // Errors keep their code and are worded as folder-save errors.
  const auto deleted = backupDelete(*folder, command.fileName);
  if (!deleted)
    return refusal(Error{deleted.error().code, folderSaveMessage(deleted.error(), app.i18n()), {}});
  return Reply::success();
}

// ---- restoring: the choice and the safety backup on a worker, the replacement on the UI thread ----

Reply handle(AppContext& app, const c::CoreBeginRestore&)
{
  const WorkspaceState& state = app.store().state();
  // A failure to collect the plugin files is kept inside the job's `files` instead of stopping the
  // restore.
  auto files = collectBackupFiles([&app] { return app.pluginFiles(); });
  auto folder = app.backupFolder();
  // `opened` and `prepared` start empty; the later steps fill them in turn.
  auto job = std::make_shared<RestoreJob>(
      RestoreJob{app.i18n(), state, app.store().version(), std::move(files), app.activeWorkspace(),
                 shownPreferences(app), app.dataEncryption(), backupTarget(app), std::move(folder),
                 disabledPlugins(app), std::nullopt, std::nullopt});
  return reply(app.backups().begin(std::move(job)));
}

Reply handle(AppContext& app, const c::CoreOpenRestore& command)
{
  auto job = app.backups().restore();
  if (!job)
    return refusal(job.error());
  RestoreJob& restoring = *job->job;
  // Starts as unreadable, so a command naming neither a file nor base64 text is refused as
  // unreadable.
  Result<OpenedBackup> opened = fail("backupUnreadable");
  if (command.fileName) {
    // Reading by name uses the folder recorded when the restore began, not the one configured now.
    if (!restoring.folder)
      return refusal(folderNotSet(restoring.i18n));
    auto text = backupRead(*restoring.folder, *command.fileName);
    // backupRead answers JSON whose string is the backup's text; that text is what gets parsed.
    opened = text ? OpenedBackup::parse(text->get_ref<const std::string&>(), restoring.i18n)
                  : std::unexpected(backupError("backupUnreadable", restoring.i18n));
  } else if (command.base64) {
    opened = OpenedBackup::fromBase64(*command.base64, restoring.i18n);
  } else {
    opened = std::unexpected(backupError("backupUnreadable", restoring.i18n));
  }
  if (!opened)
    return refusal(opened.error());
  // The loaded key opens what this workspace sealed; older passwords are asked for.
  if (auto unlocked = opened->unlock(restoring.key ? &*restoring.key : nullptr, restoring.i18n); !unlocked)
    return refusal(unlocked.error());
  restoring.opened.emplace(std::move(*opened));
  // A sealed backup gets an empty choice; CoreUnlockRestore supplies the choice once the password
  // opens it.
  if (restoring.opened->sealed())
    return Reply::success(Json{{"sealed", true}, {"choice", ""}});
  return Reply::success(Json{{"sealed", false}, {"choice", choiceText(restoring)}});
}

// On a worker: derives the key from the password, which takes a good part of a second.
Reply handle(AppContext& app, const c::CoreUnlockRestore& command)
{
  auto job = openedRestore(app);
  if (!job)
    return refusal(job.error());
  RestoreJob& restoring = *job->job;
  // A wrong password leaves `opened` sealed, so the user can try again.
  if (auto unlocked = restoring.opened->unlock(command.password, restoring.i18n); !unlocked)
    return refusal(unlocked.error());
  return Reply::success(choiceText(restoring));
}

Reply handle(AppContext& app, const c::CorePrepareRestore& command)
{
  auto job = openedRestore(app);
  if (!job)
    return refusal(job.error());
  RestoreJob& restoring = *job->job;
  if (command.mode != "everything" && command.mode != "dataOnly")
    return refusal(Error{"invalid-restore-mode", "Unknown restore mode: " + command.mode, {}});
  // The plugin lookup captures the job by reference. It is used only inside prepareRestore below,
  // while this step still holds the job.
  const RestoreInput input{app.clock(),
                           restoring.i18n,
                           restoring.current,
                           restoring.version,
                           restoring.files,
                           restoring.workspace,
                           restoring.preferences,
                           restoring.target,
                           restoring.key ? &*restoring.key : nullptr,
                           [&restoring](std::string_view id) -> std::optional<std::string> {
                             // Answers with the plugin's name only when its id is among the
                             // disabled ones; enabled or unknown ids get nothing.
                             const auto found = restoring.disabledPlugins.find(id);
                             if (found == restoring.disabledPlugins.end())
                               return std::nullopt;
                             return found->second;
                           }};
  auto prepared =
      prepareRestore(*restoring.opened,
                     command.mode == "everything" ? RestoreMode::everything : RestoreMode::dataOnly, input);
  if (!prepared)
    return refusal(prepared.error());
  // After a successful prepare only `prepared` is kept. A failed prepare returns before this,
  // keeping `opened`, so another mode can be tried.
  restoring.opened.reset();
  restoring.prepared.emplace(std::move(*prepared));
  return Reply::success();
}

Reply handle(AppContext& app, const c::CoreApplyRestore&)
{
  std::optional<PreparedRestore> prepared;
  if (auto job = app.backups().restore()) {
    // The prepared restore is taken out and the job ended before anything is applied. A failure
    // below therefore leaves no restore running, and the user starts again.
    prepared = std::exchange((*job)->prepared, std::nullopt);
    app.backups().end();
  }
  if (!prepared)
    return refusal(Error{"backup-not-started", "No restore is ready", {}});
  // Should the workspace have changed meanwhile, its safety backup is made again, as it looks now.
  const WorkspaceEntry workspace = app.activeWorkspace();
  ShellBackupTarget target = backupTarget(app);
  const auto key = app.dataEncryption();
  const RestoreServices services{app.store(),
                                 workspace,
                                 [&app] { return app.pluginFiles(); },
                                 [&app] { return app.flush(); },
                                 target,
                                 key ? &*key : nullptr,
                                 shownPreferences(app),
                                 {}};
  // The backup's language first, so that everything said from here on is said in it.
  if (prepared->outcome.language)
    (void)app.setLanguage(*prepared->outcome.language);
  // A failed language or theme change is ignored and the restore goes on.
  if (prepared->outcome.theme)
    (void)app.setTheme(*prepared->outcome.theme);
  auto outcome = applyRestore(std::move(*prepared), services);
  if (!outcome)
    return refusal(outcome.error());
  if (outcome->replaced)
    app.releaseInBackground(std::move(*outcome->replaced));
  const I18n& i18n = app.i18n();
  // The offer may add a sentence to the notice, ask a question, or both. Only a question parks the
  // secrets and the combined notice for CoreAdoptBackupCredentials.
  const auto offer = credentialsOffer(outcome->credentials, app.plugins().getSecretAdopters(), i18n);
  std::string notice = outcome->notice;
  if (offer.notice)
    notice += " " + *offer.notice;
  if (offer.question)
    app.backups().offerCredentials(Json{{"secrets", outcome->credentials}, {"notice", notice}});
  return Reply::success(
      Json{{"notice", notice},
           {"language", outcome->language ? Json(languageCode(*outcome->language)) : Json(nullptr)},
           {"theme", outcome->theme ? Json(*outcome->theme) : Json(nullptr)},
           {"credentials", offer.question ? Json(*offer.question) : Json(nullptr)}});
}

Reply handle(AppContext& app, const c::CoreEndRestore&)
{
  // Ends only a restore; a running backup is left alone.
  if (app.backups().restore())
    app.backups().end();
  return Reply::success();
}

Reply handle(AppContext& app, const c::CoreAdoptBackupCredentials& command)
{
  const auto choice = parseCredentialsChoice(command.choice);
  if (!choice)
    return refusal(Error{"invalid-credentials-choice", "Unknown choice: " + command.choice, {}});
  // Taking empties the stash, so a second choice for the same secrets is refused.
  const Json offered = app.backups().takeCredentials();
  if (!offered.contains("secrets"))
    return refusal(Error{"backup-not-started", "No credentials are waiting to be taken over", {}});
  // "none" counts as not adopted without asking the plugins. Otherwise adoption counts when
  // adoptDeviceSecrets answers with something non-empty, and "permanent" is passed on as a flag.
  const bool adopted =
      *choice != CredentialsChoice::none &&
      !app.plugins().adoptDeviceSecrets(offered["secrets"], *choice == CredentialsChoice::permanent).empty();
  return Reply::success(offered.value("notice", "") + " " + credentialsResult(*choice, adopted, app.i18n()));
}

} // namespace tallyhour::shell
