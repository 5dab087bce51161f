import { registerPluginViews } from '../registry';
import { DayReconstructPanel } from './DayReconstructPanel';
import './day-reconstruct.css';

registerPluginViews({ panel: { DayReconstructPanel } });
