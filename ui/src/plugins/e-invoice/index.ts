import { registerPluginViews } from '../registry';
import { EInvoicePanel } from './EInvoicePanel';
import './e-invoice.css';

registerPluginViews({ panel: { EInvoicePanel } });
