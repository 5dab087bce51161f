import { openDialog } from '../services/confirm';
import { Icon } from './Icon';
import { Modal } from './Modal';

/** Renders the one confirmation dialog of the application. */
export function ConfirmHost() {
  const dialog = openDialog.value;
  if (!dialog) return null;
  const { options, answer, id } = dialog;
  const danger = options.tone === 'danger';
  return (
    <Modal
      key={id}
      role="alertdialog"
      labelledBy="confirm-title"
      describedBy="confirm-message"
      onEscape={() => answer(null)}
      class={`confirm${danger ? ' confirm-danger' : ''}`}
      testId="confirm-dialog"
      initialFocus={danger ? '[data-testid="confirm-cancel"]' : '[data-testid="confirm-ok"]'}
    >
      <div class="confirm-head">
        {options.icon && <Icon name={options.icon} weight="bold" class="confirm-icon" />}
        <h2 id="confirm-title">{options.title}</h2>
      </div>
      <p id="confirm-message" class="confirm-message">
        {options.message}
      </p>
      <div class="dialog-actions">
        <button type="button" class="button" data-testid="confirm-cancel" onClick={() => answer(null)}>
          {options.cancelLabel}
        </button>
        {options.alternativeLabel && (
          <button type="button" class="button" data-testid="confirm-alternative" onClick={() => answer('alternative')}>
            {options.alternativeLabel}
          </button>
        )}
        <button
          type="button"
          class={`button ${danger ? 'button-danger' : 'button-primary'}`}
          data-testid="confirm-ok"
          onClick={() => answer('confirm')}
        >
          {options.confirmLabel}
        </button>
      </div>
    </Modal>
  );
}
