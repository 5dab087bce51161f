import { signal } from '@preact/signals';
import { useRef, useState } from 'preact/hooks';
import { toBridgeError } from '../bridge/bridge';
import { Modal } from '../components/Modal';
import { TextField } from '../components/fields';
import { t } from '../i18n/i18n';
import { canSubmitPrompt, promptProblems } from './security';

export interface PasswordPromptOptions {
  title: string;
  message?: string;
  /** Creating a secret: the password is asked twice and must have the core's minimum of characters. */
  creating?: { min: number };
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
  const check = { creating: options.creating !== undefined, min: options.creating?.min ?? 0 };
  const [password, setPassword] = useState('');
  const [repeat, setRepeat] = useState('');
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const form = useRef<HTMLFormElement>(null);
  const problems = promptProblems(password, repeat, check);

  const submit = async (event: Event) => {
    event.preventDefault();
    if (!canSubmitPrompt(password, repeat, { ...check, busy })) return;
    setBusy(true);
    setProblem(null);
    try {
      await options.submit(password);
    } catch (reason) {
      const error = toBridgeError(reason);
      setProblem(error.message || t('errors.actionFailed'));
      setPassword('');
      setRepeat('');
      setBusy(false);
      form.current?.querySelector<HTMLInputElement>('#password-prompt-password')?.focus();
      return;
    }
    close(true);
  };

  return (
    <Modal labelledBy="password-prompt-title" onEscape={busy ? undefined : () => close(false)} testId="password-prompt" initialFocus="#password-prompt-password">
      <form ref={form} class="form" onSubmit={(event) => void submit(event)} aria-busy={busy}>
        <h2 id="password-prompt-title">{options.title}</h2>
        {options.message && <p class="hint">{options.message}</p>}
        <TextField id="password-prompt-password" type="password" label={t('security.password')} value={password} onInput={setPassword} disabled={busy} />
        {check.creating && (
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
          <button type="submit" class="button button-primary" disabled={!canSubmitPrompt(password, repeat, { ...check, busy })} data-testid="password-prompt-submit">
            {options.submitLabel ?? t('security.open')}
          </button>
        </div>
      </form>
    </Modal>
  );
}
