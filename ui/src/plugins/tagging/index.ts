import { registerPluginViews } from '../registry';
import { TaggingPanel } from './TaggingPanel';

registerPluginViews({ panel: { TaggingPanel } });
