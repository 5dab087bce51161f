import { registerPluginViews } from '../registry';
import { ExpensesPanel } from './ExpensesPanel';
import './expenses.css';

registerPluginViews({ panel: { ExpensesPanel } });
