import { registerPluginViews } from '../registry';
import { NotesPanel } from './NotesPanel';
import './notes.css';

registerPluginViews({ panel: { NotesPanel } });
