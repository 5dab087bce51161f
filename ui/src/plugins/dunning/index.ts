import { registerPluginViews } from '../registry';
import { DunningPanel } from './DunningPanel';

registerPluginViews({ panel: { DunningPanel } });
