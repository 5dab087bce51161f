import { afterEach, describe, expect, it } from 'vitest';
import type { AppointmentEditorView, CalendarSettingsView } from '../src/bridge/bridge';
import { AppointmentEditor } from '../src/plugins/calendar/AppointmentEditor';
import { CalendarSettingsSection } from '../src/plugins/calendar/CalendarSettingsSection';
import { openDialog } from '../src/services/confirm';
import { byTestId, choose, click, flush, installBridge, mount, need, refusal, typeInto, waitFor } from './helpers';

const MODE = 'tallyhour.calendar:appointments';

function editorView(changes: Partial<AppointmentEditorView> = {}): AppointmentEditorView {
  return {
    itemId: '',
    isNew: true,
    title: '',
    calendarId: 'local',
    calendars: [{ id: 'local', label: 'My calendar', disabled: false }],
    calendarHint: 'More calendars (Nextcloud, iCloud …): connect a CalDAV account under Settings › Calendar.',
    allDay: false,
    startDate: '2026-01-07',
    startTime: '09:00',
    endDate: '2026-01-07',
    endTime: '10:00',
    repeat: 'none',
    repeatChoices: [
      { value: 'none', label: 'Never' },
      { value: 'weekly', label: 'Weekly' },
    ],
    weekdays: [],
    until: '',
    location: '',
    notes: '',
    series: false,
    seriesHint: null,
    readOnly: false,
    readOnlyHint: null,
    ...changes,
  };
}

afterEach(() => {
  openDialog.value?.answer(null);
});

describe('the appointment editor', () => {
  it('saves a new weekly appointment with the start date’s weekday preselected', async () => {
    let closed = 0;
    const bridge = installBridge({
      'query.appointmentEditor': () => editorView(),
      'core.saveAppointment': () => ({ notice: 'Appointment created.', askScope: false }),
    });
    mount(<AppointmentEditor mode={MODE} item={null} span={{ start: 1, end: 2 }} onClose={() => closed++} />);
    const title = await waitFor(() => byTestId<HTMLInputElement>('appointment-title'));
    expect(document.activeElement).toBe(title);
    await typeInto(title, 'Dentist');
    await choose(need<HTMLSelectElement>('appointment-repeat'), 'weekly');
    expect(need<HTMLInputElement>('appointment-day-we').checked).toBe(true);
    expect(byTestId('appointment-until')).not.toBeNull();
    await click(need('appointment-save'));
    await flush();
    expect(bridge.calls('query.appointmentEditor')).toEqual([{ start: 1, end: 2 }]);
    expect(bridge.calls('core.saveAppointment')).toEqual([
      { itemId: '', scope: '', form: expect.objectContaining({ title: 'Dentist', repeat: 'weekly', weekdays: [2] }) },
    ]);
    expect(closed).toBe(1);
  });

  it('asks about the series before saving and does nothing when the question is closed', async () => {
    const bridge = installBridge({
      'query.appointmentEditor': () => editorView({ itemId: 'appt-1~5', isNew: false, series: true, repeat: 'weekly', weekdays: [2] }),
      'core.saveAppointment': ({ scope }) => ({ notice: scope ? 'Appointment saved.' : '', askScope: !scope }),
    });
    let closed = 0;
    mount(<AppointmentEditor mode={MODE} item={null} span={null} onClose={() => closed++} />);
    await click(await waitFor(() => byTestId('appointment-save')));
    const asked = await waitFor(() => openDialog.value);
    expect(asked.options).toMatchObject({
      title: 'Recurring appointment',
      message: 'Change only this appointment or the whole series?',
      confirmLabel: 'Whole series',
      alternativeLabel: 'Only this appointment',
    });
    asked.answer(null);
    await flush();
    expect(bridge.calls('core.saveAppointment').map((call) => call.scope)).toEqual(['']);
    expect(closed).toBe(0);

    await click(need('appointment-save'));
    (await waitFor(() => openDialog.value)).answer('alternative');
    await flush();
    expect(bridge.calls('core.saveAppointment').map((call) => call.scope)).toEqual(['', '', 'only']);
    expect(closed).toBe(1);
  });

  it('shows the core’s message and stays open when the form is refused', async () => {
    installBridge({
      'query.appointmentEditor': () => editorView(),
      'core.saveAppointment': () => {
        throw refusal('endNotAfterStart', 'The end must be after the start.');
      },
    });
    mount(<AppointmentEditor mode={MODE} item={null} span={null} onClose={() => undefined} />);
    await click(await waitFor(() => byTestId('appointment-save')));
    expect((await waitFor(() => document.querySelector('[role="alert"]'))).textContent).toBe('The end must be after the start.');
  });

  it('locks every field of a read-only calendar', async () => {
    installBridge({
      'query.appointmentEditor': () =>
        editorView({ isNew: false, itemId: 'a', readOnly: true, readOnlyHint: 'This calendar is read-only on the server. The appointment can only be viewed.' }),
    });
    mount(<AppointmentEditor mode={MODE} item={null} span={null} onClose={() => undefined} />);
    const title = await waitFor(() => byTestId<HTMLInputElement>('appointment-title'));
    expect(title.closest('fieldset')?.disabled).toBe(true);
    expect(need<HTMLButtonElement>('appointment-save').disabled).toBe(true);
    expect(need<HTMLButtonElement>('appointment-delete').disabled).toBe(true);
  });
});

describe('the calendar settings section', () => {
  const settings: CalendarSettingsView = { name: '', color: 'blue', colors: ['red', 'blue'], count: 0, canExport: false };

  it('saves name and colour and keeps export off while the calendar is empty', async () => {
    const bridge = installBridge({ 'query.calendarSettings': () => settings, 'core.saveCalendarSettings': () => null });
    mount(<CalendarSettingsSection section={{} as never} />);
    const name = await waitFor(() => byTestId<HTMLInputElement>('calendar-name'));
    expect(name.placeholder).toBe('My calendar');
    expect(need<HTMLButtonElement>('calendar-export').disabled).toBe(true);
    await typeInto(name, 'Home');
    await choose(need<HTMLSelectElement>('calendar-color'), 'red');
    await click(need('calendar-save'));
    await flush();
    expect(bridge.calls('core.saveCalendarSettings')).toEqual([{ name: 'Home', color: 'red' }]);
  });

  it('refuses an oversized file before reading it', async () => {
    const bridge = installBridge({
      'query.calendarSettings': () => settings,
      'query.calendarImportSize': () => {
        throw refusal('fileTooLarge', 'The file is larger than 50 MB.');
      },
    });
    mount(<CalendarSettingsSection section={{} as never} />);
    const input = await waitFor(() => byTestId<HTMLInputElement>('calendar-import'));
    let read = false;
    const file = new File(['x'], 'big.ics');
    Object.defineProperty(file, 'size', { value: 52_428_801 });
    file.text = async () => {
      read = true;
      return 'x';
    };
    Object.defineProperty(input, 'files', { value: [file], configurable: true });
    input.dispatchEvent(new Event('change', { bubbles: true }));
    await flush();
    expect(bridge.calls('query.calendarImportSize')).toEqual([{ size: 52_428_801 }]);
    expect(read).toBe(false);
    expect(bridge.calls('core.importCalendar')).toEqual([]);
    expect(document.querySelector('[role="status"]')?.textContent).toBe('The file is larger than 50 MB.');
  });
});
