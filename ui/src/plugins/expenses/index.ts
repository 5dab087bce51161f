import { registerPluginViews } from '../registry';
import { ExpensesPanel } from './ExpensesPanel';

registerPluginViews({ panel: { ExpensesPanel } });
