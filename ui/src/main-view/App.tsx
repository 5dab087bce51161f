import { useEffect, useRef, useState } from 'preact/hooks';
import { invoke, on, type OnboardingView } from '../bridge/bridge';
import { ConfirmHost } from '../components/ConfirmHost';
import { NoticeHost } from '../components/NoticeHost';
import { PasswordPromptHost } from '../security/PasswordPrompt';
import { notify } from '../services/notices';
import { refusalMessage } from '../services/guard';
import { backupHistoryOpen, calendarOpen, flags, settingsOpen, statisticsOpen, timesheetOpen } from '../services/app-state';
import { StatisticsDashboard } from '../statistics/StatisticsDashboard';
import { signalReady } from '../services/readiness';
import { useView } from '../services/views';
import { ProjectsPanel } from '../projects/ProjectsPanel';
import { SettingsDialog } from '../settings/SettingsDialog';
import { TimesheetDialog } from '../timesheet/TimesheetDialog';
import { CalendarDialog } from '../calendar/CalendarDialog';
import { Banners } from './Banners';
import { TagFilterBar } from './TagFilterBar';
import { Header } from './Header';
import { NoProjectsHint } from './NoProjectsHint';
import { Wizard } from '../onboarding/Wizard';
import { BlockedAreaList } from '../blocked/BlockedAreaList';
import { EvaluationPanel, defaultEvaluationFilters, type EvaluationFilters } from '../evaluation/EvaluationPanel';
import { ManualEntry } from '../entries/ManualEntry';
import { IdleBanner } from '../timer/IdleBanner';
import { TimerPanel } from '../timer/TimerPanel';
import { startMainViewWatchers } from '../timer/watchers';
import { language, t } from '../i18n/i18n';
import { PluginPanelHost } from '../plugins/PluginPanelHost';
import { PluginHeaderWidgets } from '../plugins/PluginHeaderWidgets';
import { WorkspaceHome, hasWorkspaceHomeView } from '../plugins/WorkspaceHome';
import { pluginContributions } from '../plugins/state';
import { GuideDialog } from '../help/GuideDialog';
import { LiveHelpHints } from '../help/LiveHelpHints';
import { setHelpEntries } from '../help/live-help';
import { handleLink, listenForLinks, takeCapturedLink } from '../plugins/deep-links';
import { startAfresh } from '../backup/delete-all';
import { InvoiceOverview } from '../invoices/InvoiceOverview';
import { InvoicePanel } from '../invoices/InvoicePanel';
import { InvoicePreview } from '../invoices/InvoicePreview';
import { invoiceOverview } from '../invoices/state';
import { remindOfBackup } from '../backup/reminder';
import { BackupHistoryDialog } from '../backup/BackupHistoryDialog';
import { followRestored } from '../backup/backup';

/** What the main view is made of; changes elsewhere (invoices, blocked areas, plugins) leave it as it is. */
const mainViewKeys = [
  'projects',
  'customers',
  'entries',
  'selectedProjectId',
  'activeTimer',
  'activityScope',
  'company',
  'settings',
  // the global tag filter narrows the project totals
  'plugins',
] as const;

export function App() {
  const loaded = useRef(false);
  const [projectLimit, setProjectLimit] = useState<number | undefined>(undefined);
  const [evaluationFilters, setEvaluationFilters] = useState<EvaluationFilters>(defaultEvaluationFilters);
  const view = useView('query.mainView', projectLimit === undefined ? {} : { projectLimit }, mainViewKeys, true, (reason) => {
    // Before the first answer the splash still covers everything: let the boot watchdog explain it.
    if (!loaded.current) throw reason instanceof Error ? reason : new Error(refusalMessage(reason));
    notify.error(refusalMessage(reason));
  });
  const data = view.data;
  // Header actions read their live state (badges, active) from anything: asked again on every change.
  const plugins = useView('query.pluginContributions', {}, undefined, data !== null).data;
  useEffect(() => {
    pluginContributions.value = plugins;
    setHelpEntries('plugins', plugins?.help ?? []);
  }, [plugins]);
  const [onboarding, setOnboarding] = useState<OnboardingView | null>(null);
  // Links wait until onboarding is over: answered, or the wizard closed.
  const [onboarded, setOnboarded] = useState(false);

  useEffect(() => on('flags', (payload) => (flags.value = payload)), []);
  // A plugin restored a backup: the page follows as after a restore of its own.
  useEffect(
    () =>
      on('restored', (restored) => {
        void followRestored(restored).then(() => {
          if (restored.notice) notify.info(restored.notice);
        });
      }),
    [],
  );
  // A plugin deleted all data.
  useEffect(
    () =>
      on('dataCleared', ({ error }) => {
        if (error === null) void startAfresh();
        else notify.error(error);
      }),
    [],
  );
  // Enforcement and the idle reminder run while the main view shows, from its first answer on.
  const shown = data !== null;
  useEffect(() => (shown ? startMainViewWatchers() : undefined), [shown]);

  useEffect(() => {
    if (!data || loaded.current) return;
    loaded.current = true;
    void signalReady();
    // Once the main view is drawn: an untouched workspace gets the first-run wizard.
    invoke('query.onboarding').then(
      (answer) => {
        if (answer.due) return setOnboarding(answer);
        setOnboarded(true);
        remindOfBackup().catch((reason) => notify.error(refusalMessage(reason)));
      },
      (reason) => notify.error(refusalMessage(reason)),
    );
  }, [data]);

  // The wizard's plugins carry translated names: its own language step switches them too.
  const lang = language.value;
  const wizardOpen = onboarding !== null;
  useEffect(() => {
    if (!wizardOpen) return;
    invoke('query.onboarding').then(
      // Closed meanwhile, the wizard stays closed.
      (answer) => setOnboarding((shown) => (shown && answer.due ? answer : shown)),
      (reason) => notify.error(refusalMessage(reason)),
    );
  }, [lang]);

  useEffect(() => {
    if (!onboarded) return;
    const fragment = takeCapturedLink();
    if (fragment) void handleLink(fragment);
    return listenForLinks();
  }, [onboarded]);

  if (!data) return null;
  // Rows follow on from the list's start: into the gap before the selected project's page, if any.
  const showMore = () => setProjectLimit((data.projectGap?.index ?? data.projects.length) + data.projectPage);
  const widgets = plugins?.headerWidgets ?? [];
  const home = plugins?.workspaceHome;

  return (
    <div class="app-shell">
      <Header
        hasProjects={data.projectCount > 0}
        invoicing={data.capabilities.invoicing}
        timeTracking={data.capabilities.timeTracking}
        pluginActions={plugins?.headerActions ?? []}
        pluginActionsCollapsed={plugins?.headerActionsCollapsed ?? false}
        pluginWidgets={widgets}
      />
      <Banners />
      <TagFilterBar />
      {hasWorkspaceHomeView(home) ? (
        <WorkspaceHome home={home} widgets={widgets} />
      ) : (
        <main class="main-layout">
          {/* Panel-edge widgets sit above the panels, at their right edge. */}
          <PluginHeaderWidgets widgets={widgets} placement="panel-edge" />
          <ProjectsPanel view={data} onShowMore={showMore} />
          <section class="work-area" aria-label={t('app.workArea')}>
            {data.projectCount === 0 && <NoProjectsHint />}
            <IdleBanner />
            <div class="timer-and-invoice">
              <TimerPanel />
              {/* The selection scope belongs to the selected project: another selection drops it. */}
              {data.capabilities.invoicing && <InvoicePanel key={data.selectedProjectId ?? ''} />}
            </div>
            <div class="work-columns">
              <div class="work-column">
                {/* The add form belongs to the selected project: another selection opens it anew. */}
                <ManualEntry key={data.selectedProjectId ?? ''} />
                <BlockedAreaList />
              </div>
              {/* The selection belongs to the selected project: another selection starts afresh. The
                  filters stay; the core drops an activity filter the new project does not offer. */}
              <EvaluationPanel key={data.selectedProjectId ?? ''} filters={evaluationFilters} onFilters={setEvaluationFilters} />
            </div>
          </section>
        </main>
      )}
      {settingsOpen.value && <SettingsDialog onClose={() => (settingsOpen.value = false)} />}
      {timesheetOpen.value && <TimesheetDialog onClose={() => (timesheetOpen.value = false)} />}
      {statisticsOpen.value && <StatisticsDashboard onClose={() => (statisticsOpen.value = false)} />}
      {calendarOpen.value && <CalendarDialog targets={calendarOpen.value.targets} onClose={() => (calendarOpen.value = null)} />}
      {backupHistoryOpen.value && <BackupHistoryDialog onClose={() => (backupHistoryOpen.value = false)} />}
      {invoiceOverview.value && <InvoiceOverview showId={invoiceOverview.value.showId} onClose={() => (invoiceOverview.value = null)} />}
      <InvoicePreview />
      {plugins && <PluginPanelHost contributions={plugins} />}
      {onboarding && (
        <Wizard
          view={onboarding}
          onDone={() => {
            setOnboarding(null);
            setOnboarded(true);
          }}
        />
      )}
      <GuideDialog />
      <LiveHelpHints settings={data.settings.liveHelp} />
      <PasswordPromptHost />
      <ConfirmHost />
      <NoticeHost />
    </div>
  );
}
