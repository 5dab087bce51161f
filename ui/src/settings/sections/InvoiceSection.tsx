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
      <p class="hint">{t('settings.invoice.hint')}</p>
      <fieldset class="field-group" data-testid="invoice-group-bank">
        <legend>{t('settings.invoice.bankDetails')}</legend>
        <TextField
          id="invoice-bank"
          label={t('settings.invoice.bank')}
          placeholder={t('settings.invoice.bankPlaceholder')}
          value={text('bank')}
          onInput={(value) => setCompany('bank', value)}
        />
        <TextField id="invoice-iban" label={t('settings.invoice.iban')} placeholder="DE00 0000 …" value={text('iban')} onInput={(value) => setCompany('iban', value)} />
        <TextField id="invoice-bic" label={t('settings.invoice.bic')} placeholder="XXXXDE00" value={text('bic')} onInput={(value) => setCompany('bic', value)} />
      </fieldset>
      <fieldset class="field-group" data-testid="invoice-group-numbers">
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
          type="number"
          min={minimum}
          step={1}
          label={t('settings.invoice.nextNumber')}
          value={text('nextInvoiceNumber')}
          hint={
            <>
              <span aria-live="polite">
                {t('settings.invoice.preview')} <strong data-testid="invoice-preview">{preview}</strong>
              </span>
              {minimum > 1 && (
                <span class="hint-line" data-testid="invoice-minimum-hint">
                  {t('settings.invoice.minimumHint', { min: minimum })}
                </span>
              )}
            </>
          }
          onInput={(value) => setCompany('nextInvoiceNumber', value)}
        />
      </fieldset>
      <fieldset class="field-group" data-testid="invoice-group-payment">
        <legend>{t('settings.invoice.paymentLayout')}</legend>
        <TextField
          id="invoice-payment-term"
          type="number"
          min={0}
          step={1}
          label={t('settings.invoice.paymentTerm')}
          value={text('paymentTermDays')}
          onInput={(value) => setCompany('paymentTermDays', value)}
        />
        <SelectField<CompanyProfile['currency']>
          id="invoice-currency"
          label={t('settings.invoice.currency')}
          hint={t('settings.invoice.currencyHint')}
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
          hint={t('settings.invoice.roundingHint')}
          value={companyValue(props, 'roundingMode') as CompanyProfile['roundingMode']}
          options={[
            { value: 'nearest', label: t('settings.invoice.roundingNearest') },
            { value: 'up', label: t('settings.invoice.roundingUp') },
          ]}
          onChange={(value) => setCompany('roundingMode', value)}
        />
        <TextField
          id="invoice-items"
          type="number"
          min={1}
          max={20}
          step={1}
          label={t('settings.invoice.inlineItems')}
          hint={t('settings.invoice.inlineItemsHint')}
          value={text('invoiceInlineItemLimit')}
          onInput={(value) => setCompany('invoiceInlineItemLimit', value)}
        />
      </fieldset>
    </div>
  );
}
