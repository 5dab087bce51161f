import type { ComponentChildren } from 'preact';

interface Base {
  id: string;
  label: string;
  hint?: ComponentChildren;
  disabled?: boolean;
}

export function TextField(
  props: Base & {
    value: string;
    onInput: (value: string) => void;
    type?: 'text' | 'email' | 'tel' | 'date' | 'time' | 'password' | 'number';
    /** Bounds and step of a number field. */
    min?: number;
    max?: number;
    step?: number;
    autocomplete?: string;
    inputMode?: 'decimal' | 'numeric' | 'text';
    multiline?: boolean;
    maxLength?: number;
    placeholder?: string;
  },
) {
  const common = {
    id: props.id,
    class: 'input',
    value: props.value,
    disabled: props.disabled,
    maxLength: props.maxLength,
    placeholder: props.placeholder,
    min: props.min,
    max: props.max,
    step: props.step,
    autocomplete: props.autocomplete,
    'data-testid': props.id,
    'aria-describedby': props.hint ? `${props.id}-hint` : undefined,
  };
  return (
    <div class="field">
      <label for={props.id}>{props.label}</label>
      {props.multiline ? (
        <textarea {...common} rows={3} onInput={(event) => props.onInput(event.currentTarget.value)} />
      ) : (
        <input
          {...common}
          type={(props.type ?? 'text') as 'text'}
          inputMode={props.inputMode}
          onInput={(event) => props.onInput(event.currentTarget.value)}
        />
      )}
      {props.hint && (
        <p class="hint" id={`${props.id}-hint`}>
          {props.hint}
        </p>
      )}
    </div>
  );
}

export function SwitchField(props: Base & { checked: boolean; onChange: (checked: boolean) => void }) {
  return (
    <div class="field field-switch">
      <label class="switch" for={props.id}>
        <input
          id={props.id}
          type="checkbox"
          role="switch"
          checked={props.checked}
          disabled={props.disabled}
          data-testid={props.id}
          aria-describedby={props.hint ? `${props.id}-hint` : undefined}
          onChange={(event) => props.onChange(event.currentTarget.checked)}
        />
        <span class="switch-track" aria-hidden="true" />
        <span>{props.label}</span>
      </label>
      {props.hint && (
        <p class="hint" id={`${props.id}-hint`}>
          {props.hint}
        </p>
      )}
    </div>
  );
}

export function SelectField<V extends string | number>(
  props: Base & { value: V; options: readonly { value: V; label: string }[]; onChange: (value: V) => void },
) {
  return (
    <div class="field">
      <label for={props.id}>{props.label}</label>
      <select
        id={props.id}
        class="input"
        value={String(props.value)}
        disabled={props.disabled}
        data-testid={props.id}
        aria-describedby={props.hint ? `${props.id}-hint` : undefined}
        onChange={(event) => {
          const raw = event.currentTarget.value;
          const match = props.options.find((option) => String(option.value) === raw);
          if (match) props.onChange(match.value);
        }}
      >
        {props.options.map((option) => (
          <option key={String(option.value)} value={String(option.value)}>
            {option.label}
          </option>
        ))}
      </select>
      {props.hint && (
        <p class="hint" id={`${props.id}-hint`}>
          {props.hint}
        </p>
      )}
    </div>
  );
}

/** A choice of the core's (id null for "none"), as a select. */
export function ChoiceField(
  props: Base & { value: string | null; choices: readonly { id: string | null; label: string }[]; onChange: (id: string | null) => void },
) {
  return (
    <SelectField
      id={props.id}
      label={props.label}
      disabled={props.disabled}
      value={props.value ?? ''}
      options={props.choices.map((choice) => ({ value: choice.id ?? '', label: choice.label }))}
      onChange={(id) => props.onChange(id || null)}
    />
  );
}
