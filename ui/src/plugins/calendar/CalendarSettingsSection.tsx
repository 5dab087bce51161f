import { useEffect, useState } from 'preact/hooks';
import { invoke, toBridgeError } from '../../bridge/bridge';
import type { CalendarSettingsView } from '../../bridge/bridge';
import { SelectField, TextField } from '../../components/fields';
import { t } from '../../i18n/i18n';
import type { PluginSettingsProps } from '../views';

/** Settings › Calendar: the local calendar's name and colour, import and export of .ics files. */
export function CalendarSettingsSection(_props: PluginSettingsProps) {
  const [view, setView] = useState<CalendarSettingsView | null>(null);
  const [name, setName] = useState('');
  const [color, setColor] = useState('blue');
  const [message, setMessage] = useState<{ tone: 'success' | 'danger'; text: string } | null>(null);

  const load = async () => {
    const loaded = await invoke('query.calendarSettings');
    setView(loaded);
    setName(loaded.name);
    setColor(loaded.color);
  };
  useEffect(() => void load(), []);
  if (!view) return null;

  const run = async (work: () => Promise<string>) => {
    try {
      setMessage({ tone: 'success', text: await work() });
      await load();
    } catch (reason) {
      setMessage({ tone: 'danger', text: toBridgeError(reason).message });
    }
  };
  const save = (event: Event) => {
    event.preventDefault();
    void run(async () => {
      await invoke('core.saveCalendarSettings', { name, color });
      return t('appointments.calendarSaved');
    });
  };

  const importFile = (input: HTMLInputElement) => {
    const file = input.files?.[0];
    input.value = '';
    if (!file) return;
    void run(async () => {
      // The size is checked before the file is read.
      await invoke('query.calendarImportSize', { size: file.size });
      return (await invoke('core.importCalendar', { content: await file.text() })).message;
    });
  };

  return (
    <div class="calendar-settings" data-testid="calendar-settings">
      <form onSubmit={save}>
        <TextField id="calendar-name" label={t('appointments.calendarName')} value={name} maxLength={80}
          placeholder={t('appointments.myCalendar')} onInput={setName} />
        <SelectField id="calendar-color" label={t('appointments.calendarColor')} value={color}
          options={view.colors.map((value) => ({ value, label: t(`appointments.colors.${value}`) }))} onChange={setColor} />
        <button type="submit" class="button primary" data-testid="calendar-save">{t('appointments.saveCalendar')}</button>
      </form>
      <div class="field">
        <label for="calendar-import">{t('appointments.importButton')}</label>
        <input id="calendar-import" data-testid="calendar-import" type="file" accept=".ics,text/calendar"
          aria-describedby="calendar-import-hint" onChange={(event) => importFile(event.currentTarget)} />
        <p class="hint" id="calendar-import-hint">{t('appointments.importHint')}</p>
      </div>
      <button type="button" class="button" data-testid="calendar-export" disabled={!view.canExport}
        onClick={() => void run(async () => { const done = await invoke('core.exportCalendar'); return t('appointments.exported', { count: String(done.count) }); })}>
        {t('appointments.exportButton')}
      </button>
      {message && <p class={message.tone === 'danger' ? 'error' : 'hint'} role="status">{message.text}</p>}
    </div>
  );
}
