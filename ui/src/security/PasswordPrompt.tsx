import { signal } from '@preact/signals';
import { useRef, useState } from 'preact/hooks';
import { invoke, toBridgeError } from '../bridge/bridge';
import { Modal } from '../components/Modal';
import { TextField } from '../components/fields';
import { t } from '../i18n/i18n';
import { useView } from '../services/views';

export interface PasswordPromptOptions {
  title: string;
  message?: string;
  /** Creating a secret: the password is asked twice and must be as long as the core asks. */
  creating?: boolean;
  /** The submit button's text; "Open" unless named. */
  submitLabel?: string;
  /** Runs with the password; a throw shows its message, empties the fields and asks again. */
  submit: (password: string) => Promise<void>;
}

interface OpenPrompt {
  id: number;
  options: PasswordPromptOptions;
  close: (done: boolean) => void;
}

const openPrompt = signal<OpenPrompt | null>(null);
let nextId = 1;

/** Asks for a password until the caller's submit succeeds (true) or the user cancels (false). */
export function askPassword(options: PasswordPromptOptions): Promise<boolean> {
  openPrompt.value?.close(false);
  return new Promise((resolve) => {
    const id = nextId++;
    openPrompt.value = {
      id,
      options,
      close: (done) => {
        if (openPrompt.value?.id === id) openPrompt.value = null;
        resolve(done);
      },
    };
  });
}

/** Renders the password prompt while one is open. */
export function PasswordPromptHost() {
  const prompt = openPrompt.value;
  return prompt ? <PasswordPrompt key={prompt.id} prompt={prompt} /> : null;
}

function PasswordPrompt({ prompt }: { prompt: OpenPrompt }) {
  const { options, close } = prompt;
  const creating = options.creating === true;
  const [password, setPassword] = useState('');
  const [repeat, setRepeat] = useState('');
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const form = useRef<HTMLFormElement>(null);
  const draft = { purpose: creating ? 'newSecret' : 'openSecret', current: '', next: password, repeat };
  const verdict = useView('query.passwordDraft', draft).data;
  const problems = verdict?.problems ?? [];
  const canSubmit = !busy && verdict?.canSubmit === true;
  const submitting = useRef(false);

  const submit = async (event: Event) => {
    event.preventDefault();
    if (submitting.current) return;
    submitting.current = true;
    setBusy(true);
    setProblem(null);
    try {
      // Enter may come before the answer to the last keystroke: the core judges what is typed now.
      if (!(await invoke('query.passwordDraft', draft)).canSubmit) {
        setBusy(false);
        return;
      }
      await options.submit(password);
    } catch (reason) {
      const error = toBridgeError(reason);
      setProblem(error.message || t('errors.actionFailed'));
      setPassword('');
      setRepeat('');
      setBusy(false);
      form.current?.querySelector<HTMLInputElement>('#password-prompt-password')?.focus();
      return;
    } finally {
      submitting.current = false;
    }
    close(true);
  };

  return (
    <Modal labelledBy="password-prompt-title" onEscape={busy ? undefined : () => close(false)} testId="password-prompt" initialFocus="#password-prompt-password">
      <form ref={form} class="form" onSubmit={(event) => void submit(event)} aria-busy={busy}>
        <h2 id="password-prompt-title">{options.title}</h2>
        {options.message && <p class="hint">{options.message}</p>}
        <TextField id="password-prompt-password" type="password" label={t('security.password')} value={password} onInput={setPassword} disabled={busy} />
        {creating && (
          <TextField id="password-prompt-repeat" type="password" label={t('security.repeatPassword')} value={repeat} onInput={setRepeat} disabled={busy} />
        )}
        {[...problems, ...(problem ? [problem] : [])].map((text) => (
          <p key={text} class="hint hint-error" role="alert" data-testid="password-prompt-problem">
            {text}
          </p>
        ))}
        <div class="dialog-actions">
          <button type="button" class="button" disabled={busy} onClick={() => close(false)} data-testid="password-prompt-cancel">
            {t('common.cancel')}
          </button>
          <button type="submit" class="button button-primary" disabled={!canSubmit} data-testid="password-prompt-submit">
            {options.submitLabel ?? t('security.open')}
          </button>
        </div>
      </form>
    </Modal>
  );
}
