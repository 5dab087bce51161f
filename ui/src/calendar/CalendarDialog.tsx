import { useEffect, useState } from 'preact/hooks';
import { invoke, type CalendarChoices, type CalendarEntrySegment, type CalendarFilter, type CalendarModeWeek, type CalendarWeek } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import { Modal } from '../components/Modal';
import { SelectField } from '../components/fields';
import { formatDuration } from '../format/format';
import { t } from '../i18n/i18n';
import { confirmEntryDelete } from '../entries/confirm-delete';
import { EntryDialog } from '../entries/EntryDialog';
import { guard } from '../services/guard';
import { notify } from '../services/notices';
import { useView } from '../services/views';
import { formatDate, shiftDays, todayText, yearOf } from './dates';
import { ChangeProjectDialog, DetailsDialog, EntryMenu, ProjectOptions, type MenuRequest } from './EntryMenu';
import { BackgroundToggle, ModeEditor, ModeItemMenu, ModeSwitch, ModeToolbar, type ModeMenuRequest } from './CalendarModes';
import { ModeGrid, itemRef, type EditorTarget } from './ModeGrid';
import { SyncActions } from './PluginCalendarActions';
import { WeekGrid, type Brush } from './WeekGrid';
import { YearView } from './YearView';

type CalendarViewName = 'week' | 'day' | 'year';

// `plugins`: the global tag filter and the tags' hues.
const viewKeys = ['entries', 'projects', 'customers', 'activities', 'activeTimer', 'blockedAreas', 'settings', 'selectedProjectId', 'plugins'] as const;
const HIGHLIGHT_MS = 2_000;
const LIVE_REFRESH_MS = 30_000;
const BLOCKED_BRUSH = '__blocked__';

interface Preferences {
  view: CalendarViewName;
  filter: Partial<CalendarFilter>;
  brushProjectId: string;
}

/** Opens the calendar on entries (a jump from a row, a plugin's request), or on this week when empty. */
export function CalendarDialog({ targets, onClose }: { targets: string[]; onClose: () => void }) {
  const [preferences, setPreferences] = useState<Preferences | null>(null);
  useEffect(() => {
    invoke('query.calendarPreferences').then(
      (stored) => setPreferences({ view: stored.view, filter: (stored.filter ?? {}) as Partial<CalendarFilter>, brushProjectId: stored.brushProjectId ?? '' }),
      // Unreadable preferences are the defaults.
      () => setPreferences({ view: 'week', filter: {}, brushProjectId: '' }),
    );
  }, []);
  if (!preferences) return null;
  return <Calendar preferences={preferences} targets={targets} onClose={onClose} />;
}

function Calendar({ preferences, targets: initialTargets, onClose }: { preferences: Preferences; targets: string[]; onClose: () => void }) {
  const [view, setView] = useState<CalendarViewName>(preferences.view);
  const [date, setDate] = useState(todayText());
  const [filter, setFilter] = useState<Partial<CalendarFilter>>(preferences.filter);
  const [targets, setTargets] = useState(initialTargets);
  const [brushProjectId, setBrushProjectId] = useState(preferences.brushProjectId);
  const [blockedBrush, setBlockedBrush] = useState(false);
  const [highlight, setHighlight] = useState<ReadonlySet<string>>(new Set());
  const [menu, setMenu] = useState<MenuRequest | null>(null);
  const [editing, setEditing] = useState<string | null>(null);
  const [changing, setChanging] = useState<CalendarEntrySegment | null>(null);
  const [details, setDetails] = useState<CalendarEntrySegment | null>(null);
  const [modeMenu, setModeMenu] = useState<ModeMenuRequest | null>(null);
  const [modeEditor, setModeEditor] = useState<EditorTarget | null>(null);
  // An opening on entries shows them in time tracking, whatever mode was chosen last.
  const [onEntries, setOnEntries] = useState(initialTargets.length > 0);

  // An opening on targets asks for the tracking grid; the core answers with the view it shows.
  const grid = view !== 'year' || targets.length > 0;
  const gridView = view === 'year' ? 'week' : view;
  const modes = useView('query.calendarModes', {}, ['plugins']);
  const mode = onEntries ? 'tracking' : modes.data?.active ?? 'tracking';
  const tracking = mode === 'tracking';
  const week = useView('query.calendarWeek', { view: gridView, date, filter, brushProjectId, targets }, viewKeys, grid && tracking && modes.data !== null);
  const modeWeek = useView('query.calendarMode', { mode, view: gridView, date, filter }, [...viewKeys, 'plugins'], grid && !tracking && modes.data !== null);
  const showBackground = tracking && grid && Boolean(modes.data?.backgroundOffered && modes.data.background);
  const background = useView('query.calendarBackground', { view: gridView, date }, ['plugins'], showBackground);
  const year = useView('query.calendarYear', { year: yearOf(date), filter }, viewKeys, !grid);
  const choices = useView('query.calendarChoices', {}, ['projects', 'customers']).data;
  const weekData = grid && tracking ? week.data : null;
  const modeData = grid && !tracking && modeWeek.data?.mode === mode ? modeWeek.data : null;
  const yearData = grid ? null : year.data;

  // An opening on targets: their week is shown, they light up for two seconds, and from then on the
  // calendar is an ordinary one at that week.
  useEffect(() => {
    if (!weekData || targets.length === 0) return;
    setView(weekData.view);
    setDate(weekData.date);
    setHighlight(new Set(weekData.highlight));
    const timer = setTimeout(() => setHighlight(new Set()), HIGHLIGHT_MS);
    return () => clearTimeout(timer);
  }, [weekData?.highlight.join(',')]);

  // The live row grows while the timer runs.
  const running = weekData?.timerRunning ?? false;
  useEffect(() => {
    if (!running) return;
    const timer = setInterval(week.refresh, LIVE_REFRESH_MS);
    return () => clearInterval(timer);
  }, [running, date, view]);

  const remember = (changes: { view?: string; filter?: unknown; brushProjectId?: string }) => void invoke('core.saveCalendarPreferences', changes).catch(() => undefined);
  const leaveTargets = () => targets.length > 0 && setTargets([]);
  const choose = (next: CalendarViewName) => {
    leaveTargets();
    setView(next);
    remember({ view: next });
  };
  const navigate = (days: number | null) => {
    leaveTargets();
    if (days === null) setDate(todayText());
    else if (view === 'year') setDate(`${yearOf(date) + Math.sign(days)}-01-01`);
    else setDate(shiftDays(date, days));
  };
  const changeFilter = (changes: Partial<CalendarFilter>) => {
    leaveTargets();
    const next = { ...(weekData?.filter ?? yearData?.filter ?? modeData?.filter ?? filter), ...changes };
    setFilter(next);
    remember({ filter: next });
  };
  const changeBrush = (value: string) => {
    setBlockedBrush(value === BLOCKED_BRUSH);
    if (value === BLOCKED_BRUSH) return;
    setBrushProjectId(value);
    remember({ brushProjectId: value });
  };
  const chooseMode = async (key: string) => {
    setOnEntries(false);
    leaveTargets();
    await invoke('core.saveCalendarPreferences', { mode: key }).catch(() => undefined);
    modes.refresh();
  };
  const toggleBackground = async (shown: boolean) => {
    await invoke('core.saveCalendarPreferences', { background: shown }).catch(() => undefined);
    modes.refresh();
  };
  // The menu's entry that opens an item does what a double click does.
  const openModeItem = (shown: CalendarModeWeek, item: ModeMenuRequest['item']) => {
    if (shown.open === 'editor') setModeEditor({ item, span: null });
    else if (shown.open === 'call') void guard(() => invoke('core.calendarModeOpen', itemRef(shown.mode, item))).then((done) => done.ok && modeWeek.refresh());
  };
  const openWeek = (day: string) => {
    setDate(day);
    setView('week');
    remember({ view: 'week' });
  };

  const edit = (segment: CalendarEntrySegment) => {
    if (!segment.can.edit) {
      if (segment.reasons.edit) notify.error(t(segment.reasons.edit));
      return;
    }
    setEditing(segment.entryId);
  };
  const remove = async (segment: CalendarEntrySegment) => {
    if (!segment.can.delete || !segment.entryId) {
      if (segment.reasons.edit) notify.error(t(segment.reasons.edit));
      return;
    }
    if (weekData?.confirmDelete && !(await confirmEntryDelete())) return;
    const entryId = segment.entryId;
    await guard(() => invoke('core.deleteEntry', { entryId }), { success: 'entries.deleted' });
  };

  const step = view === 'week' ? 7 : 1;
  // In a plugin's mode the filter only chooses the entries behind its items.
  const filterSource = weekData ?? yearData ?? (modeData?.entriesBehind ? modeData : null);
  const shown = weekData ?? modeData;
  const brush: Brush = blockedBrush ? { kind: 'blocked' } : { kind: 'entry', projectId: brushProjectId };
  const heading = shown
    ? view === 'week'
      ? `${shown.title} · ${formatDate(shown.from, { day: 'numeric', month: 'short' })} – ${formatDate(shown.to, { day: 'numeric', month: 'short', year: 'numeric' })}`
      : formatDate(shown.from, { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' })
    : String(yearOf(date));

  return (
    <Modal labelledBy="calendar-title" onEscape={menu || modeMenu ? undefined : onClose} class="calendar" testId="calendar-dialog" initialFocus={`[data-testid="calendar-view-${view}"]`}>
      <div class="calendar-toolbar">
        <h2 id="calendar-title">{t('calendar.title')}</h2>
        <div class="calendar-views" role="group" aria-label={t('calendar.views')}>
          {(['week', 'day', 'year'] as const).map((name) => (
            <button key={name} type="button" class={`button${view === name ? ' button-primary' : ''}`} aria-pressed={view === name} data-testid={`calendar-view-${name}`} onClick={() => choose(name)}>
              {t(`calendar.view${name[0]!.toUpperCase()}${name.slice(1)}`)}
            </button>
          ))}
        </div>
        <div class="calendar-nav" role="group" aria-label={heading}>
          <button type="button" class="icon-button" data-testid="calendar-previous" aria-label={t(view === 'week' ? 'calendar.previousWeek' : view === 'day' ? 'calendar.previousDay' : 'calendar.previousYear')} onClick={() => navigate(-step)}>
            <Icon name="caret-left" />
          </button>
          <button type="button" class="button button-ghost" data-testid="calendar-current" onClick={() => navigate(null)}>
            {t(view === 'week' ? 'calendar.thisWeek' : view === 'day' ? 'calendar.today' : 'calendar.thisYear')}
          </button>
          <button type="button" class="icon-button" data-testid="calendar-next" aria-label={t(view === 'week' ? 'calendar.nextWeek' : view === 'day' ? 'calendar.nextDay' : 'calendar.nextYear')} onClick={() => navigate(step)}>
            <Icon name="caret-right" />
          </button>
        </div>
        {modes.data && <ModeSwitch modes={modes.data.modes} active={mode} onChoose={(key) => void chooseMode(key)} />}
        <strong class="calendar-heading" data-testid="calendar-heading">
          {heading}
        </strong>
        <button type="button" class="icon-button" aria-label={t('calendar.close')} data-testid="calendar-close" onClick={onClose}>
          <Icon name="x" />
        </button>
      </div>
      {filterSource && choices && (
        <div class="calendar-filters">
          <SelectField id="calendar-customer" label={t('calendar.customer')} value={filterSource.filter.customerId} options={choices.customers} onChange={(customerId) => changeFilter({ customerId })} />
          <SelectField id="calendar-project" label={t('calendar.project')} value={filterSource.filter.projectId} options={choices.projects} onChange={(projectId) => changeFilter({ projectId })} />
          {weekData && <BrushField view={weekData} choices={choices} value={blockedBrush ? BLOCKED_BRUSH : weekData.brushProjectId ?? ''} onChange={changeBrush} />}
          {weekData && <SyncActions view={view === 'day' ? 'day' : 'week'} date={weekData.date} filter={weekData.filter} />}
          {weekData && modes.data?.backgroundOffered && <BackgroundToggle shown={modes.data.background} onChange={(on) => void toggleBackground(on)} />}
          {weekData && (
            <span class="calendar-week-total" data-testid="calendar-week-total">
              {t('calendar.weekTotal', { duration: formatDuration(weekData.totalMs) })}
            </span>
          )}
        </div>
      )}
      <div class="calendar-content">
        {weekData && (
          <WeekGrid
            view={weekData}
            brush={brush}
            highlight={highlight}
            background={showBackground ? background.data : null}
            onEntryMenu={(segment, at) => segment.entryId && setMenu({ segment, ...at })}
            onEdit={edit}
            onDelete={(segment) => void remove(segment)}
          />
        )}
        {modeData && (
          <>
            <ModeToolbar view={modeData} onChanged={modeWeek.refresh} />
            <ModeGrid view={modeData} onMenu={(item, at) => setModeMenu({ item, ...at })} onEditor={setModeEditor} onChanged={modeWeek.refresh} />
          </>
        )}
        {yearData && <YearView view={yearData} filter={yearData.filter} onOpenWeek={openWeek} />}
      </div>
      {menu && weekData && (
        <EntryMenu
          request={menu}
          view={weekData}
          onClose={() => setMenu(null)}
          onEdit={edit}
          onDelete={(segment) => void remove(segment)}
          onChangeProject={setChanging}
          onDetails={setDetails}
        />
      )}
      {modeMenu && modeData && (
        <ModeItemMenu mode={modeData.mode} request={modeMenu} onClose={() => setModeMenu(null)} onOpen={(item) => openModeItem(modeData, item)} onChanged={modeWeek.refresh} />
      )}
      {modeEditor && modeData && (
        <ModeEditor
          view={modeData}
          target={modeEditor}
          onClose={() => {
            setModeEditor(null);
            modeWeek.refresh();
          }}
        />
      )}
      {editing && <EntryDialog entryId={editing} onClose={() => setEditing(null)} />}
      {changing && choices && <ChangeProjectDialog segment={changing} choices={choices} onClose={() => setChanging(null)} />}
      {details && <DetailsDialog segment={details} onClose={() => setDetails(null)} />}
    </Modal>
  );
}

/** The brush: the project new drawn entries get (remembered per workspace), or the blocked-area brush (not remembered). */
function BrushField({ view, choices, value, onChange }: { view: CalendarWeek; choices: CalendarChoices; value: string; onChange: (value: string) => void }) {
  return (
    <div class="field">
      <label for="calendar-brush">{t('calendar.brush')}</label>
      <select id="calendar-brush" class="input" value={value} data-testid="calendar-brush" onChange={(event) => onChange(event.currentTarget.value)}>
        <option value="">{view.draw && !view.brushProjectId ? `${t('calendar.brushDefault')} (${view.draw.projectName})` : t('calendar.brushDefault')}</option>
        <option value={BLOCKED_BRUSH}>{t('calendar.blockedBrush')}</option>
        <ProjectOptions choices={choices} />
      </select>
    </div>
  );
}
