import { useState } from 'preact/hooks';
import { invoke, toBridgeError, type Language, type OnboardingCompany, type OnboardingView } from '../bridge/bridge';
import { SelectField, SwitchField, TextField } from '../components/fields';
import { Icon } from '../components/Icon';
import { Modal } from '../components/Modal';
import { numberInputText } from '../format/parse';
import { language, languageNames, languages, t } from '../i18n/i18n';
import { chooseLanguage } from '../services/app-state';
import { guard, refusalMessage } from '../services/guard';
import { notify } from '../services/notices';
import { BackupFileButton } from '../backup/BackupFileButton';
import { BackupProgress } from '../backup/BackupProgress';
import { preselected, wizardSteps, type InvoiceInputs, type WizardStep } from './wizard';

const stepTitles: Record<WizardStep, string> = {
  language: 'onboarding.language.title',
  company: 'onboarding.company.title',
  invoice: 'onboarding.invoice.title',
  plugins: 'onboarding.plugins.title',
};

const stepLabels: Record<WizardStep, string> = {
  language: 'onboarding.steps.language',
  company: 'onboarding.steps.company',
  invoice: 'onboarding.steps.invoice',
  plugins: 'onboarding.steps.plugins',
};

/** The first-run wizard. It closes only by finishing or skipping: no Escape, no backdrop. */
export function Wizard({ view, onDone }: { view: OnboardingView; onDone: () => void }) {
  const steps = wizardSteps(view.plugins);
  const [index, setIndex] = useState(0);
  const [company, setCompany] = useState<OnboardingCompany>(view.company);
  const decimalComma = language.value !== 'en';
  const [inputs, setInputs] = useState<InvoiceInputs>({
    paymentTermDays: String(view.company.paymentTermDays),
    vatRate: numberInputText(view.company.vatRate, decimalComma),
  });
  const [toggles, setToggles] = useState<Record<string, boolean>>({});
  const [hovered, setHovered] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const step = steps[index]!;
  const last = index === steps.length - 1;

  const set = <K extends keyof OnboardingCompany>(key: K, value: OnboardingCompany[K]) =>
    setCompany((current) => ({ ...current, [key]: value }));

  // The company as typed: the core reads the numbers and says which field it cannot take.
  const typed = { ...company, ...inputs };
  // A number the core refuses keeps the user on the invoice step, at its field.
  const backToField = (problem: string | null | undefined): boolean => {
    if (problem !== 'paymentTermDays' && problem !== 'vatRate') return false;
    setIndex(steps.indexOf('invoice'));
    notify.error(t('common.invalidNumber'));
    // The step may have to be drawn again before its field can take the focus.
    requestAnimationFrame(() => document.getElementById(`onboarding-${problem}`)?.focus());
    return true;
  };

  const next = async () => {
    if (step === 'invoice') {
      const checked = await guard(() => invoke('query.onboardingDraft', { company: typed }));
      if (!checked.ok || backToField(checked.value.problem)) return;
    }
    setIndex(index + 1);
  };

  const finish = async () => {
    setBusy(true);
    try {
      await invoke('core.completeOnboarding', { company: typed, plugins: toggles });
    } catch (reason) {
      const error = toBridgeError(reason);
      if (!backToField(error.details.field)) notify.error(refusalMessage(reason));
      return;
    } finally {
      setBusy(false);
    }
    onDone();
  };

  const skip = async () => {
    setBusy(true);
    const outcome = await guard(() => invoke('core.skipOnboarding'));
    setBusy(false);
    if (!outcome.ok) return;
    notify.info(t('onboarding.skipped'));
    onDone();
  };

  const hoveredPlugin = view.plugins.find((plugin) => plugin.id === hovered);

  return (
    <Modal labelledBy="onboarding-title" class="wizard" testId="onboarding-wizard">
      <header class="wizard-head">
        <p class="wizard-kicker">{t('onboarding.kicker')}</p>
        <h2 id="onboarding-title">{t('onboarding.title')}</h2>
        <p class="wizard-progress" data-testid="onboarding-progress">
          {t('onboarding.progress', { current: index + 1, total: steps.length })}
        </p>
        <ol class="wizard-steps">
          {steps.map((name, position) => (
            <li key={name}>
              <button
                type="button"
                class={`wizard-step${position === index ? ' active' : ''}`}
                aria-current={position === index ? 'step' : undefined}
                disabled={position > index}
                onClick={() => setIndex(position)}
                data-testid={`onboarding-step-${name}`}
              >
                {t(stepLabels[name])}
              </button>
            </li>
          ))}
        </ol>
      </header>

      <section class="wizard-body" aria-labelledby="onboarding-step-title">
        <h3 id="onboarding-step-title">{t(stepTitles[step])}</h3>

        {step === 'language' && (
          <>
            <div class="wizard-languages" role="group" aria-labelledby="onboarding-step-title">
              {languages.map((code: Language) => (
                <button
                  key={code}
                  type="button"
                  lang={code}
                  class={`button${language.value === code ? ' button-primary' : ''}`}
                  aria-pressed={language.value === code}
                  onClick={() => void guard(() => chooseLanguage(code))}
                  data-testid={`onboarding-language-${code}`}
                >
                  {languageNames[code]}
                </button>
              ))}
            </div>
            <p class="wizard-note">
              <Icon name="shield-check" weight="fill" /> <strong>{t('onboarding.privacy.title')}</strong> {t('onboarding.privacy.body')}
            </p>
            <div class="wizard-note wizard-backup">
              <p id="onboarding-backup-text">
                <Icon name="clock-counter-clockwise" weight="bold" /> <strong>{t('onboarding.backup.title')}</strong> {t('onboarding.backup.body')}
              </p>
              <BackupFileButton id="onboarding-backup-file" label={t('onboarding.backup.start')} describedBy="onboarding-backup-text" onRestored={onDone} />
              <BackupProgress />
            </div>
          </>
        )}

        {step === 'company' && (
          <div class="form">
            <TextField id="onboarding-name" label={t('settings.company.name')} value={company.name} onInput={(value) => set('name', value)} />
            <TextField id="onboarding-email" type="email" label={t('settings.company.email')} value={company.email} onInput={(value) => set('email', value)} />
            <TextField id="onboarding-address" multiline label={t('settings.company.address')} value={company.address} onInput={(value) => set('address', value)} />
          </div>
        )}

        {step === 'invoice' && (
          <div class="form">
            <SelectField
              id="onboarding-currency"
              label={t('settings.invoice.currency')}
              value={company.currency}
              options={[
                { value: 'EUR', label: t('settings.invoice.currencyEur') },
                { value: 'USD', label: t('settings.invoice.currencyUsd') },
              ]}
              onChange={(value) => set('currency', value)}
            />
            <TextField
              id="onboarding-paymentTermDays"
              inputMode="numeric"
              label={t('settings.invoice.paymentTerm')}
              value={inputs.paymentTermDays}
              onInput={(value) => setInputs({ ...inputs, paymentTermDays: value })}
            />
            <SwitchField id="onboarding-smallBusiness" label={t('settings.tax.smallBusiness')} checked={company.smallBusiness} onChange={(value) => set('smallBusiness', value)} />
            {!company.smallBusiness && (
              <TextField
                id="onboarding-vatRate"
                inputMode="decimal"
                label={t('settings.tax.vatRate')}
                value={inputs.vatRate}
                onInput={(value) => setInputs({ ...inputs, vatRate: value })}
              />
            )}
            <TextField
              id="onboarding-prefix"
              label={t('settings.invoice.prefix')}
              placeholder="2026-"
              value={company.invoiceNumberPrefix}
              onInput={(value) => set('invoiceNumberPrefix', value)}
            />
          </div>
        )}

        {step === 'plugins' && (
          <>
            <ul class="wizard-plugins">
              {view.plugins.map((plugin) => (
                <li key={plugin.id} onMouseEnter={() => setHovered(plugin.id)} onFocusIn={() => setHovered(plugin.id)}>
                  <label class="switch wizard-plugin">
                    <input
                      type="checkbox"
                      role="switch"
                      checked={preselected(plugin, toggles, company.smallBusiness)}
                      onChange={(event) => setToggles({ ...toggles, [plugin.id]: event.currentTarget.checked })}
                      data-testid={`onboarding-plugin-${plugin.id}`}
                    />
                    <span class="switch-track" aria-hidden="true" />
                    <Icon name={plugin.icon} />
                    <span>{plugin.name}</span>
                    {plugin.stability !== 'stable' && <span class="badge badge-warn">{t(`onboarding.plugins.${plugin.stability}`)}</span>}
                  </label>
                </li>
              ))}
            </ul>
            <p class="wizard-description" aria-live="polite" data-testid="onboarding-plugin-description">
              {hoveredPlugin ? hoveredPlugin.description : t('onboarding.plugins.hoverHint')}
            </p>
            <p class="hint">{t('onboarding.plugins.note')}</p>
          </>
        )}
      </section>

      <footer class="wizard-foot">
        <button type="button" class="button button-ghost" disabled={busy} onClick={() => void skip()} data-testid="onboarding-skip">
          {t('onboarding.skip')}
        </button>
        <div class="wizard-nav">
          {index > 0 && (
            <button type="button" class="button" disabled={busy} onClick={() => setIndex(index - 1)} data-testid="onboarding-back">
              {t('onboarding.back')}
            </button>
          )}
          {last ? (
            <button type="button" class="button button-primary" disabled={busy} onClick={() => void finish()} data-testid="onboarding-start">
              {t('onboarding.start')}
            </button>
          ) : (
            <button type="button" class="button button-primary" onClick={() => void next()} data-testid="onboarding-next">
              {t('onboarding.next')}
            </button>
          )}
        </div>
      </footer>
    </Modal>
  );
}
