import { useEffect, useRef, useState } from 'preact/hooks';
import { invoke, type ConsistencyFix } from '../../bridge/bridge';
import { Icon } from '../../components/Icon';
import { t } from '../../i18n/i18n';
import { refusalMessage } from '../../services/guard';
import { notify } from '../../services/notices';

/** Saves the value through the core: the correction's notice, or the core's refusal (else the generic text). */
async function applyFix(findingId: string, value: string): Promise<void> {
  try {
    await invoke('core.applyConsistencyFix', { findingId, value });
  } catch (reason) {
    const message = refusalMessage(reason);
    notify.error(message === t('errors.actionFailed') ? t('consistency.fixFailed') : message);
    return;
  }
  notify.success(t('consistency.fixSaved'));
}

/**
 * The small form that corrects a finding's one field, prefilled with its value. "Save" is enabled
 * only while the core accepts the value; an action needs none.
 */
export function FindingFix({ findingId, fix, label }: { findingId: string; fix: ConsistencyFix; label: string }) {
  const [value, setValue] = useState(fix.value);
  const [valid, setValid] = useState(false);
  const asked = useRef(0);
  const id = `fix-${findingId.replace(/[^a-zA-Z0-9_-]/g, '_')}`;

  useEffect(() => {
    if (fix.kind === 'action') return;
    const mine = ++asked.current;
    void invoke('query.consistencyFixValid', { findingId, value }).then(
      (accepted) => mine === asked.current && setValid(accepted),
      () => mine === asked.current && setValid(false),
    );
  }, [findingId, value, fix.kind]);

  if (fix.kind === 'action')
    return (
      <button type="button" class="button" data-testid="consistency-fix-action" onClick={() => void applyFix(findingId, '')}>
        <Icon name="wrench" />
        <span>{t('consistency.fixNow')}</span>
      </button>
    );

  const common = { id, class: 'input', value, placeholder: fix.placeholder, 'aria-label': `${label}: ${fix.placeholder}`, 'data-testid': 'consistency-fix-input' };
  const onInput = (event: { currentTarget: { value: string } }) => setValue(event.currentTarget.value);
  return (
    <form
      class="consistency-fix"
      data-testid="consistency-fix"
      onSubmit={(event) => {
        event.preventDefault();
        if (valid) void applyFix(findingId, value);
      }}
    >
      {fix.kind === 'choice' ? (
        <select {...common} onChange={onInput}>
          <option value="">{fix.placeholder}</option>
          {fix.choices.map((choice) => (
            <option key={choice.value} value={choice.value}>
              {choice.label}
            </option>
          ))}
        </select>
      ) : fix.kind === 'multiline' ? (
        <textarea {...common} rows={2} onInput={onInput} />
      ) : (
        <input
          {...common}
          type={(fix.kind === 'email' ? 'email' : 'text') as 'text'}
          inputMode={fix.kind === 'number' || fix.kind === 'minutes' ? 'decimal' : 'text'}
          onInput={onInput}
        />
      )}
      <button type="submit" class="button button-primary" disabled={!valid} data-testid="consistency-fix-save">
        {t('consistency.save')}
      </button>
    </form>
  );
}
