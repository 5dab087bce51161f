import type { CompanyProfile } from '../../bridge/bridge';
import { SelectField, TextField } from '../../components/fields';
import { t } from '../../i18n/i18n';
import { companyValue, type SectionProps } from './types';

export function InvoiceSection(props: SectionProps) {
  const { setCompany, view, judged } = props;
  const text = (key: keyof CompanyProfile) => String(companyValue(props, key));
  const prefix = text('invoiceNumberPrefix');
  // Until the core has judged the typed values, the stored ones stand.
  const preview = judged?.invoiceNumberPreview ?? view.invoiceNumberPreview;
  const minimum = judged?.minimumInvoiceNumber ?? view.minimumInvoiceNumber;

  return (
    <div class="form">
      <TextField id="invoice-bank" label={t('settings.invoice.bank')} value={text('bank')} onInput={(value) => setCompany('bank', value)} />
      <TextField id="invoice-iban" label={t('settings.invoice.iban')} value={text('iban')} onInput={(value) => setCompany('iban', value)} />
      <TextField id="invoice-bic" label={t('settings.invoice.bic')} value={text('bic')} onInput={(value) => setCompany('bic', value)} />
      <TextField
        id="invoice-payment-term"
        inputMode="numeric"
        label={t('settings.invoice.paymentTerm')}
        value={text('paymentTermDays')}
        onInput={(value) => setCompany('paymentTermDays', value)}
      />
      <fieldset class="field field-row">
        <legend>{t('settings.invoice.numbering')}</legend>
        <TextField
          id="invoice-prefix"
          label={t('settings.invoice.prefix')}
          placeholder="2026-"
          value={prefix}
          onInput={(value) => setCompany('invoiceNumberPrefix', value)}
        />
        <TextField
          id="invoice-next"
          inputMode="numeric"
          label={t('settings.invoice.nextNumber')}
          value={text('nextInvoiceNumber')}
          onInput={(value) => setCompany('nextInvoiceNumber', value)}
        />
      </fieldset>
      <p class="preview" aria-live="polite">
        {t('settings.invoice.preview')} <strong data-testid="invoice-preview">{preview}</strong>
      </p>
      {minimum > 1 && (
        <p class="hint" data-testid="invoice-minimum-hint">
          {t('settings.invoice.minimumHint', { min: minimum })}
        </p>
      )}
      <TextField
        id="invoice-items"
        inputMode="numeric"
        label={t('settings.invoice.inlineItems')}
        value={text('invoiceInlineItemLimit')}
        onInput={(value) => setCompany('invoiceInlineItemLimit', value)}
      />
      <SelectField<CompanyProfile['currency']>
        id="invoice-currency"
        label={t('settings.invoice.currency')}
        value={companyValue(props, 'currency') as CompanyProfile['currency']}
        options={[
          { value: 'EUR', label: t('settings.invoice.currencyEur') },
          { value: 'USD', label: t('settings.invoice.currencyUsd') },
        ]}
        onChange={(value) => setCompany('currency', value)}
      />
      <SelectField<CompanyProfile['roundingMode']>
        id="invoice-rounding"
        label={t('settings.invoice.rounding')}
        value={companyValue(props, 'roundingMode') as CompanyProfile['roundingMode']}
        options={[
          { value: 'nearest', label: t('settings.invoice.roundingNearest') },
          { value: 'up', label: t('settings.invoice.roundingUp') },
        ]}
        onChange={(value) => setCompany('roundingMode', value)}
      />
    </div>
  );
}
