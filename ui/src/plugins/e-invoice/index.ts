import { registerPluginViews } from '../registry';
import { EInvoicePanel } from './EInvoicePanel';

registerPluginViews({ panel: { EInvoicePanel } });
