import { invoke } from '../../bridge/bridge';
import { t } from '../../i18n/i18n';
import { guard, refusalMessage } from '../../services/guard';
import { notify } from '../../services/notices';
import type { BatchView, DraftView } from './types';

interface Props {
  date: string;
  batch: BatchView;
  onEdit: (draft: DraftView) => void;
  onChanged: () => void;
  onCreated: () => void;
}

/** All gaps of the day as drafts: select, skip or edit each, then create the selected together. */
export function DayBatch({ date, batch, onEdit, onChanged, onCreated }: Props) {
  const decide = (draft: DraftView, decision: DraftView['decision']) =>
    void guard(() => invoke('core.dayBatchDecide', { date, draftId: draft.id, decision })).then(onChanged);

  const create = async () => {
    try {
      const message = await invoke('core.dayBatchCreate', { date });
      notify.success(message);
      onCreated();
    } catch (reason) {
      notify.error(refusalMessage(reason));
      onChanged();
    }
  };

  return (
    <section class="day-batch card" aria-labelledby="day-batch-title" data-testid="day-batch">
      <h3 id="day-batch-title">{t('dayReconstruct.reviewAll')}</h3>
      <ul class="day-drafts">
        {batch.drafts.map((draft) => (
          <li key={draft.id} class={`day-draft${draft.stale ? ' stale' : ''}`} data-testid={`day-draft-${draft.id}`}>
            <div>
              <strong>{`${draft.startText}–${draft.endText}`}</strong> <span>{draft.durationText}</span>
            </div>
            <div>
              {draft.combo ?? t('dayReconstruct.reasonNone')} <small>{draft.reasonText}</small>
            </div>
            <p class="hint" data-testid="day-draft-status">
              {draft.status}
            </p>
            {draft.error && <p class="form-error">{draft.error}</p>}
            {draft.result !== 'created' && (
              <div class="form-actions">
                <button type="button" class="button" aria-pressed={draft.decision === 'selected'} onClick={() => decide(draft, draft.decision === 'selected' ? 'unreviewed' : 'selected')}>
                  {draft.decision === 'selected' ? t('dayReconstruct.selected') : t('dayReconstruct.select')}
                </button>
                <button type="button" class="button" aria-pressed={draft.decision === 'skipped'} onClick={() => decide(draft, draft.decision === 'skipped' ? 'unreviewed' : 'skipped')}>
                  {draft.decision === 'skipped' ? t('dayReconstruct.undoSkip') : t('dayReconstruct.skip')}
                </button>
                <button type="button" class="button button-ghost" onClick={() => onEdit(draft)}>
                  {t('dayReconstruct.edit')}
                </button>
              </div>
            )}
          </li>
        ))}
      </ul>
      <footer class="day-batch-footer">
        <p data-testid="day-batch-summary">{batch.summary}</p>
        {batch.unreviewedText && <p class="hint">{batch.unreviewedText}</p>}
        <button type="button" class="button button-primary" disabled={!batch.canCreate} title={batch.canCreate ? undefined : t('dayReconstruct.createHint')} data-testid="day-batch-create" onClick={() => void create()}>
          {batch.createLabel}
        </button>
      </footer>
    </section>
  );
}
