import { registerPluginViews } from '../registry';
import { NotesPanel } from './NotesPanel';

registerPluginViews({ panel: { NotesPanel } });
