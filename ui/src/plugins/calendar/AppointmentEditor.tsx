import { useEffect, useState } from 'preact/hooks';
import { invoke, toBridgeError } from '../../bridge/bridge';
import type { AppointmentEditorView } from '../../bridge/bridge';
import { SelectField, SwitchField, TextField } from '../../components/fields';
import { Modal } from '../../components/Modal';
import { t } from '../../i18n/i18n';
import { choose, confirm } from '../../services/confirm';
import type { CalendarEditorProps } from '../views';

type Form = Pick<
  AppointmentEditorView,
  'title' | 'calendarId' | 'allDay' | 'startDate' | 'startTime' | 'endDate' | 'endTime' | 'repeat' | 'weekdays' | 'until' | 'location' | 'notes'
>;

const weekdayKeys = ['mo', 'tu', 'we', 'th', 'fr', 'sa', 'su'] as const;

/** The answer to "only this one or the whole series?": the scope to send, or null when the question was closed. */
async function askScope(question: string): Promise<string | null> {
  const answer = await choose({
    title: t('appointments.seriesTitle'),
    message: question,
    confirmLabel: t('appointments.wholeSeries'),
    alternativeLabel: t('appointments.onlyThis'),
    cancelLabel: t('common.cancel'),
    icon: 'repeat',
  });
  return answer === 'confirm' ? 'series' : answer === 'alternative' ? 'only' : null;
}

function Editor({ view, onClose }: { view: AppointmentEditorView; onClose: () => void }) {
  const [form, setForm] = useState<Form>(view);
  const [error, setError] = useState('');
  const edit = (changes: Partial<Form>) => setForm((old) => ({ ...old, ...changes }));
  const locked = view.readOnly;

  const chooseRepeat = (repeat: string) => {
    // Weekly with no day chosen starts with the start date's weekday.
    const weekday = (new Date(`${form.startDate}T12:00:00`).getDay() + 6) % 7;
    edit({ repeat, weekdays: repeat === 'weekly' && form.weekdays.length === 0 ? [weekday] : form.weekdays });
  };
  const toggleDay = (day: number, on: boolean) =>
    edit({ weekdays: on ? [...form.weekdays, day].sort() : form.weekdays.filter((d) => d !== day) });

  const save = async (event: Event) => {
    event.preventDefault();
    try {
      let outcome = await invoke('core.saveAppointment', { itemId: view.itemId, form, scope: '' });
      if (outcome.askScope) {
        const scope = await askScope(t('appointments.changeQuestion'));
        if (!scope) return;
        outcome = await invoke('core.saveAppointment', { itemId: view.itemId, form, scope });
      }
      onClose();
    } catch (reason) {
      setError(toBridgeError(reason).message);
    }
  };

  const remove = async () => {
    try {
      let scope = '';
      if (view.series) {
        const answer = await askScope(t('appointments.deleteQuestion'));
        if (!answer) return;
        scope = answer;
      } else {
        const yes = await confirm({
          title: t('appointments.deleteTitle'),
          message: t('appointments.deleteMessage', { title: view.title || t('appointments.untitled') }),
          confirmLabel: t('appointments.delete'),
          cancelLabel: t('common.cancel'),
          tone: 'danger',
          icon: 'trash',
        });
        if (!yes) return;
      }
      await invoke('core.deleteAppointment', { itemId: view.itemId, scope });
      onClose();
    } catch (reason) {
      setError(toBridgeError(reason).message);
    }
  };

  const repeating = form.repeat !== 'none' && form.repeat !== 'custom';
  return (
    <Modal labelledBy="appointment-editor-title" onEscape={onClose} testId="appointment-editor" initialFocus="appointment-title">
      <form class="appointment-editor" onSubmit={save}>
        <h2 id="appointment-editor-title">{t(view.isNew ? 'appointments.newTitle' : 'appointments.editTitle')}</h2>
        {view.readOnlyHint && <p class="hint">{view.readOnlyHint}</p>}
        {view.seriesHint && <p class="hint">{view.seriesHint}</p>}
        <fieldset disabled={locked}>
          <TextField id="appointment-title" label={t('appointments.fieldTitle')} value={form.title} maxLength={200}
            placeholder={t('appointments.titleExample')} onInput={(title) => edit({ title })} />
          <div class="field">
            <label for="appointment-calendar">{t('appointments.fieldCalendar')}</label>
            <select id="appointment-calendar" class="input" value={form.calendarId} disabled={view.series}
              aria-describedby={view.calendarHint ? 'appointment-calendar-hint' : undefined}
              onChange={(event) => edit({ calendarId: event.currentTarget.value })}>
              {view.calendars.map((calendar) => (
                <option key={calendar.id} value={calendar.id} disabled={calendar.disabled}>{calendar.label}</option>
              ))}
            </select>
            {view.calendarHint && <p class="hint" id="appointment-calendar-hint">{view.calendarHint}</p>}
          </div>
          <SwitchField id="appointment-all-day" label={t('appointments.allDay')} checked={form.allDay} onChange={(allDay) => edit({ allDay })} />
          <TextField id="appointment-start-date" type="date" label={t(form.allDay ? 'appointments.firstDay' : 'appointments.startDate')}
            value={form.startDate} onInput={(startDate) => edit({ startDate })} />
          {!form.allDay && <TextField id="appointment-start-time" type="time" label={t('appointments.startTime')} value={form.startTime}
            onInput={(startTime) => edit({ startTime })} />}
          <TextField id="appointment-end-date" type="date" label={t(form.allDay ? 'appointments.lastDay' : 'appointments.endDate')}
            value={form.endDate} onInput={(endDate) => edit({ endDate })} />
          {!form.allDay && <TextField id="appointment-end-time" type="time" label={t('appointments.endTime')} value={form.endTime}
            onInput={(endTime) => edit({ endTime })} />}
          <SelectField id="appointment-repeat" label={t('appointments.fieldRepeat')} value={form.repeat} options={view.repeatChoices}
            onChange={chooseRepeat} />
          {form.repeat === 'weekly' && (
            <fieldset class="appointment-weekdays">
              <legend>{t('appointments.fieldWeekdays')}</legend>
              {weekdayKeys.map((key, day) => (
                <label key={key} class="checkbox">
                  <input type="checkbox" data-testid={`appointment-day-${key}`} checked={form.weekdays.includes(day)}
                    onChange={(event) => toggleDay(day, event.currentTarget.checked)} />
                  {t(`appointments.weekday.${key}`)}
                </label>
              ))}
            </fieldset>
          )}
          {repeating && <TextField id="appointment-until" type="date" label={t('appointments.until')} value={form.until}
            onInput={(until) => edit({ until })} />}
          <TextField id="appointment-location" label={t('appointments.fieldLocation')} value={form.location} maxLength={200}
            onInput={(location) => edit({ location })} />
          <TextField id="appointment-notes" label={t('appointments.fieldNotes')} value={form.notes} maxLength={5000} multiline
            onInput={(notes) => edit({ notes })} />
        </fieldset>
        {error && <p class="error" role="alert">{error}</p>}
        <div class="actions">
          {!view.isNew && (
            <button type="button" class="button danger" data-testid="appointment-delete" disabled={locked} onClick={remove}>
              {t('appointments.delete')}
            </button>
          )}
          <button type="button" class="button" onClick={onClose}>{t('common.cancel')}</button>
          <button type="submit" class="button primary" data-testid="appointment-save" disabled={locked}>{t('appointments.save')}</button>
        </div>
      </form>
    </Modal>
  );
}

/** The appointment editor the calendar opens on an appointment, an occurrence or a drawn span. */
export function AppointmentEditor({ item, span, onClose }: CalendarEditorProps) {
  const [view, setView] = useState<AppointmentEditorView | null>(null);
  useEffect(() => {
    void invoke('query.appointmentEditor', item ? { itemId: item.itemId } : { start: span?.start, end: span?.end }).then(setView);
  }, [item?.itemId, span?.start, span?.end]);
  return view ? <Editor view={view} onClose={onClose} /> : null;
}
