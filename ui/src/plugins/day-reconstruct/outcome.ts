import { invoke } from '../../bridge/bridge';
import { t } from '../../i18n/i18n';
import { guard } from '../../services/guard';
import { notify } from '../../services/notices';

export interface Outcome {
  message: string;
  undo: number | null;
  entryId: string | null;
}

/** The notice of a change, with "Undo" where the core kept a way back. */
export function showOutcome(outcome: Outcome): void {
  const token = outcome.undo;
  if (token === null) {
    notify.success(outcome.message);
    return;
  }
  notify.success(outcome.message, {
    label: t('dayReconstruct.undo'),
    run: () =>
      void guard(() => invoke('core.dayUndo', { token })).then((done) => {
        if (done.ok) notify.success((done.value as Outcome).message);
      }),
  });
}
