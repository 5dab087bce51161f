import { render } from 'preact';
import '@phosphor-icons/web/regular';
import '@phosphor-icons/web/fill';
import '@phosphor-icons/web/bold';
import './styles/app.css';
import { bootPreferences } from './bridge/bridge';
import { applyLanguage } from './i18n/i18n';
import { applyTheme } from './services/app-state';
import { Startup } from './startup/Startup';
import { captureLinkFragment } from './plugins/deep-links';
import './plugins/entries';

async function start(): Promise<void> {
  captureLinkFragment();
  const { theme, language } = bootPreferences();
  applyTheme(theme);
  // The texts must be there before the first render; a failed chunk load surfaces on the boot page.
  await applyLanguage(language);
  render(<Startup />, document.getElementById('app')!);
}

void start();
