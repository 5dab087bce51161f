import { useEffect, useState } from 'preact/hooks';
import { invoke, type CalendarImportPreview, type CalendarImportView } from '../../bridge/bridge';
import { SelectField } from '../../components/fields';
import { t } from '../../i18n/i18n';
import { chooseFile } from '../../services/dialogs';
import { guard } from '../../services/guard';
import { useView } from '../../services/views';
import type { PluginPanelProps } from '../views';

const WATCHED = ['plugins', 'projects', 'activities', 'entries', 'selectedProjectId'] as const;
// The file is read on a worker, whose result arrives without a change of the workspace.
const READING_POLL_MS = 100;

const EXAMPLE = `Date,Day,Title,Organizer/Location,Start Time,End Time,Status,Notes
2026-11-16,Monday,"Review, part 2",Room 4,10:00,11:30,Confirmed,
2026-11-17,Tuesday,Canceled: Lunch,,12:00,13:00,Canceled,`;

/** The format of the file and the rules of the import. */
function FormatGuide() {
  return (
    <aside class="calendar-import-guide card" aria-labelledby="calendar-import-guide-title">
      <h3 id="calendar-import-guide-title">{t('calendarImport.guide.heading')}</h3>
      <p>{t('calendarImport.guide.file')}</p>
      <p>{t('calendarImport.guide.columns')}</p>
      <ul>
        {(['date', 'title', 'organizer', 'times', 'status', 'notes'] as const).map((key) => (
          <li key={key}>{t(`calendarImport.guide.${key}`)}</li>
        ))}
      </ul>
      <h4>{t('calendarImport.guide.example')}</h4>
      <pre class="calendar-import-example" tabIndex={0}>
        {EXAMPLE}
      </pre>
      <p>{t('calendarImport.guide.rules')}</p>
    </aside>
  );
}

function Target({ view, refresh }: { view: CalendarImportView; refresh: () => void }) {
  const setTarget = (projectId: string, activityId: string) =>
    void guard(() => invoke('core.setCalendarImportTarget', { projectId, activityId })).then(refresh);
  const project = view.projects.find((candidate) => candidate.id === view.projectId);
  return (
    <div class="calendar-import-target">
      <span
        class="calendar-import-dot"
        aria-hidden="true"
        style={{ background: project?.color ?? 'transparent', borderColor: project?.color ?? 'var(--border)' }}
      />
      <SelectField
        id="calendar-import-project"
        label={t('calendarImport.project')}
        value={view.projectId ?? ''}
        options={[
          { value: '', label: t('calendarImport.pickProject') },
          ...view.projects.map((choice) => ({ value: choice.id, label: `● ${choice.name}` })),
        ]}
        onChange={(projectId) => setTarget(projectId, '')}
      />
      <SelectField
        id="calendar-import-activity"
        label={t('calendarImport.activity')}
        value={view.activityId ?? ''}
        disabled={!view.projectId}
        options={[
          { value: '', label: t('calendarImport.defaultActivity') },
          ...view.activities.map((choice) => ({ value: choice.id, label: choice.name })),
        ]}
        onChange={(activityId) => setTarget(view.projectId ?? '', activityId)}
      />
    </div>
  );
}

function Messages({ preview }: { preview: CalendarImportPreview }) {
  return (
    <>
      {preview.fileError && (
        <p class="banner banner-error" role="alert" data-testid="calendar-import-file-error">
          {preview.fileError}
        </p>
      )}
      {preview.encodingNote && (
        <p class="banner banner-warn" data-testid="calendar-import-encoding">
          {preview.encodingNote}
        </p>
      )}
      {preview.weekWarning && (
        <p class="banner banner-warn" data-testid="calendar-import-week-warning">
          {preview.weekWarning}
        </p>
      )}
      {preview.errors.length > 0 && (
        <section aria-labelledby="calendar-import-errors-title">
          <h4 id="calendar-import-errors-title">{t('calendarImport.errorsTitle')}</h4>
          <ul class="calendar-import-errors" data-testid="calendar-import-errors">
            {preview.errors.map((error, index) => (
              <li key={index}>{error}</li>
            ))}
          </ul>
        </section>
      )}
    </>
  );
}

function PreviewTable({ preview, select, setPage }: { preview: CalendarImportPreview; select: (record: number | null, selected: boolean) => void; setPage: (page: number) => void }) {
  if (preview.rows.length === 0) return null;
  return (
    <>
      <table class="calendar-import-table" data-testid="calendar-import-table">
        <thead>
          <tr>
            <th scope="col">
              <input
                type="checkbox"
                aria-label={t('calendarImport.selectAll')}
                checked={preview.allSelected}
                onChange={(event) => select(null, event.currentTarget.checked)}
                data-testid="calendar-import-select-all"
              />
            </th>
            <th scope="col">{t('calendarImport.columnDate')}</th>
            <th scope="col">{t('calendarImport.columnTime')}</th>
            <th scope="col">{t('calendarImport.columnDuration')}</th>
            <th scope="col">{t('calendarImport.columnNote')}</th>
            <th scope="col">{t('calendarImport.columnTag')}</th>
          </tr>
        </thead>
        <tbody>
          {preview.rows.map((row) => (
            <tr key={row.record} data-testid="calendar-import-row">
              <td>
                <input
                  type="checkbox"
                  aria-label={t('calendarImport.selectEvent', { line: row.record })}
                  checked={row.selected}
                  disabled={!row.selectable}
                  onChange={(event) => select(row.record, event.currentTarget.checked)}
                />
              </td>
              <td>{row.date}</td>
              <td>{row.time}</td>
              <td>{row.duration}</td>
              <td class="calendar-import-note">{row.note}</td>
              <td>{row.tag && <span class={`badge calendar-import-tag-${row.tag.kind}`}>{row.tag.label}</span>}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {preview.pageCount > 1 && (
        <nav class="calendar-import-pages" aria-label={t('calendarImport.pageOf', { page: preview.page + 1, pages: preview.pageCount })}>
          <button type="button" class="button" disabled={preview.page === 0} onClick={() => setPage(preview.page - 1)}>
            {t('calendarImport.previousPage')}
          </button>
          <span>{t('calendarImport.pageOf', { page: preview.page + 1, pages: preview.pageCount })}</span>
          <button type="button" class="button" disabled={preview.page + 1 >= preview.pageCount} onClick={() => setPage(preview.page + 1)}>
            {t('calendarImport.nextPage')}
          </button>
        </nav>
      )}
    </>
  );
}

/** Calendar import: a calendar-week CSV file chosen, previewed with its duplicates and imported into a project. */
export function CalendarImportPanel(_props: PluginPanelProps) {
  const [page, setPage] = useState(0);
  const { data: view, refresh } = useView('query.calendarImport', { page }, WATCHED);

  const reading = view?.reading ?? false;
  useEffect(() => {
    if (!reading) return;
    const timer = setInterval(refresh, READING_POLL_MS);
    return () => clearInterval(timer);
  }, [reading]);

  if (!view) return <p class="hint">{t('common.loading')}</p>;

  const run = (action: () => Promise<unknown>) => void guard(action).then(refresh);
  const choose = async () => {
    const path = await chooseFile(t('calendarImport.chooseTitle'), [
      { name: t('calendarImport.csvFiles'), patterns: ['*.csv', '*.CSV'], mimeTypes: ['text/csv'] },
    ]);
    if (!path) return;
    setPage(0);
    await invoke('core.readCalendarImportFile', { path });
  };
  const reset = () => {
    setPage(0);
    run(() => invoke('core.resetCalendarImport', {}));
  };
  const select = (record: number | null, selected: boolean) =>
    run(() => invoke('core.selectCalendarImportEvents', record === null ? { selected } : { record, selected }));
  const preview = view.step === 'preview' ? view.preview : null;

  return (
    <div class="calendar-import-panel" data-testid="calendar-import-panel">
      <div class="calendar-import-main">
        <p class="banner banner-warn" data-testid="calendar-import-backup-warning">
          {view.backupWarning}
        </p>
        {view.step === 'upload' && (
          <div class="calendar-import-upload">
            <button type="button" class="button button-primary" disabled={view.reading} onClick={() => run(choose)} data-testid="calendar-import-choose">
              {t('calendarImport.chooseFile')}
            </button>
            {view.reading && (
              <p class="hint" role="status">
                {t('calendarImport.reading')}
              </p>
            )}
          </div>
        )}
        {preview && (
          <>
            <h3 class="calendar-import-file" data-testid="calendar-import-file">
              {view.fileName}
            </h3>
            <Messages preview={preview} />
            {preview.summary && (
              <p class="hint" data-testid="calendar-import-summary">
                {preview.summary}
              </p>
            )}
            {preview.emptyText && <p class="hint empty-state">{preview.emptyText}</p>}
            {preview.rows.length > 0 && <Target view={view} refresh={refresh} />}
            <PreviewTable preview={preview} select={select} setPage={setPage} />
            <div class="calendar-import-actions">
              <button type="button" class="button" onClick={reset} data-testid="calendar-import-cancel">
                {t('calendarImport.cancel')}
              </button>
              <button
                type="button"
                class="button button-primary"
                disabled={!preview.canImport}
                onClick={() => run(() => invoke('core.importCalendarEvents', {}))}
                data-testid="calendar-import-confirm"
              >
                {preview.importLabel}
              </button>
            </div>
          </>
        )}
        {view.step === 'done' && view.result && (
          <div class="calendar-import-result" role="status" data-testid="calendar-import-result">
            <p data-testid="calendar-import-result-text">{view.result.text}</p>
            {view.result.failure && <p class="form-error">{view.result.failure}</p>}
            <button type="button" class="button button-primary" onClick={reset} data-testid="calendar-import-another">
              {t('calendarImport.another')}
            </button>
          </div>
        )}
      </div>
      <FormatGuide />
    </div>
  );
}
