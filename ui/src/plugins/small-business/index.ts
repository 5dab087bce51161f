import { registerPluginViews } from '../registry';
import { SmallBusinessGaugePanel } from './SmallBusinessGaugePanel';
import { SmallBusinessHeaderStatus } from './SmallBusinessHeaderStatus';

registerPluginViews({ panel: { SmallBusinessGaugePanel }, headerWidget: { SmallBusinessHeaderStatus } });
