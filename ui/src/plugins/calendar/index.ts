import { registerPluginViews } from '../registry';
import { AppointmentEditor } from './AppointmentEditor';
import { CalendarSettingsSection } from './CalendarSettingsSection';

registerPluginViews({ calendarEditor: { AppointmentEditor }, settingsSection: { CalendarSettingsSection } });
