import { registerPluginViews } from '../registry';
import { CalendarImportPanel } from './CalendarImportPanel';
import './calendar-import.css';

registerPluginViews({ panel: { CalendarImportPanel } });
