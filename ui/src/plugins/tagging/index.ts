import { registerPluginViews } from '../registry';
import { TaggingPanel } from './TaggingPanel';
import './tagging.css';

registerPluginViews({ panel: { TaggingPanel } });
