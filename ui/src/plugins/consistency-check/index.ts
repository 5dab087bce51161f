import { registerPluginViews } from '../registry';
import { ConsistencyCheckPanel } from './ConsistencyCheckPanel';

registerPluginViews({ panel: { ConsistencyCheckPanel } });
