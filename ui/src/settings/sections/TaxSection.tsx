import { SwitchField, TextField } from '../../components/fields';
import { t } from '../../i18n/i18n';
import { companyValue, type SectionProps } from './types';

export function TaxSection(props: SectionProps) {
  const { setCompany } = props;
  const smallBusiness = Boolean(companyValue(props, 'smallBusiness'));
  return (
    <div class="form">
      <p class="hint">{t('settings.tax.hint')}</p>
      <TextField
        id="tax-vat-id"
        label={t('settings.tax.vatId')}
        placeholder="DE123456789"
        value={String(companyValue(props, 'vatId'))}
        onInput={(text) => setCompany('vatId', text)}
      />
      <SwitchField
        id="tax-small-business"
        label={t('settings.tax.smallBusiness')}
        hint={t('settings.tax.smallBusinessHint')}
        checked={smallBusiness}
        onChange={(on) => setCompany('smallBusiness', on)}
      />
      {/* A small business shows no VAT, so it has no rate to set. */}
      {!smallBusiness && (
        <TextField
          id="tax-vat-rate"
          type="number"
          min={0}
          max={100}
          step={0.1}
          label={t('settings.tax.vatRate')}
          value={String(companyValue(props, 'vatRate'))}
          onInput={(text) => setCompany('vatRate', text)}
        />
      )}
    </div>
  );
}
