import { afterEach, beforeEach } from 'vitest';
import { applyLanguage } from '../src/i18n/i18n';
import { dismissNotice } from '../src/services/notices';
import { openDialog } from '../src/services/confirm';
import { cleanup } from './helpers';
import { expectOnlyRecordedCalls } from './recorded-core';

// Build checks run in the node environment and need none of this.
const hasDom = typeof window !== 'undefined';

beforeEach(async () => {
  if (hasDom) await applyLanguage('en');
});

afterEach(() => {
  if (!hasDom) return;
  cleanup();
  dismissNotice();
  openDialog.value?.answer(null);
  delete window.__TALLYHOUR__;
  expectOnlyRecordedCalls();
});
