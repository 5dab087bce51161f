import { signal } from '@preact/signals';

export type Tone = 'default' | 'danger';

export interface ConfirmOptions {
  title: string;
  message: string;
  confirmLabel: string;
  cancelLabel: string;
  tone?: Tone;
  /** Phosphor icon name without the `ph-` prefix. */
  icon?: string;
}

export interface ChooseOptions extends ConfirmOptions {
  alternativeLabel: string;
}

export type ChooseAnswer = 'confirm' | 'alternative' | null;

export interface OpenDialog {
  id: number;
  options: ConfirmOptions & { alternativeLabel?: string };
  answer: (value: ChooseAnswer) => void;
}

/** The one application-wide confirmation dialog; null while none is open. */
export const openDialog = signal<OpenDialog | null>(null);

let nextId = 1;

function open(options: ConfirmOptions & { alternativeLabel?: string }): Promise<ChooseAnswer> {
  // Only one dialog exists: whoever still waits on the previous one is told "no" rather than left hanging.
  openDialog.value?.answer(null);
  return new Promise<ChooseAnswer>((resolve) => {
    const id = nextId++;
    openDialog.value = {
      id,
      options,
      answer: (value) => {
        if (openDialog.value?.id === id) openDialog.value = null;
        resolve(value);
      },
    };
  });
}

export async function confirm(options: ConfirmOptions): Promise<boolean> {
  const { alternativeLabel: _ignored, ...plain } = options as ChooseOptions;
  return (await open(plain)) === 'confirm';
}

export function choose(options: ChooseOptions): Promise<ChooseAnswer> {
  return open(options);
}
