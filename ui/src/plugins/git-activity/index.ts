import { registerPluginViews } from '../registry';
import { GitActivitySettingsSection } from './GitActivitySettingsSection';
import { GitDraftEditor } from './GitDraftEditor';
import './git-activity.css';

registerPluginViews({ settingsSection: { GitActivitySettingsSection }, calendarEditor: { GitDraftEditor } });
