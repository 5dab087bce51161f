import { registerPluginViews } from '../registry';
import { MailComposePanel } from './MailComposePanel';
import { MailPanel } from './MailPanel';
import { MailSettingsSection } from './MailSettingsSection';
import './mail.css';

registerPluginViews({ panel: { MailPanel, MailComposePanel }, settingsSection: { MailSettingsSection } });
