import { registerPluginViews } from '../registry';
import { CalendarImportPanel } from './CalendarImportPanel';

registerPluginViews({ panel: { CalendarImportPanel } });
