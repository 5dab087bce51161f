import { registerPluginViews } from '../registry';
import { DayReconstructPanel } from './DayReconstructPanel';

registerPluginViews({ panel: { DayReconstructPanel } });
