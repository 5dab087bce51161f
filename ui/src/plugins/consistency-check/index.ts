import { registerPluginViews } from '../registry';
import { ConsistencyCheckPanel } from './ConsistencyCheckPanel';
import './consistency-check.css';

registerPluginViews({ panel: { ConsistencyCheckPanel } });
