import { SwitchField, TextField } from '../../components/fields';
import { numberInputText } from '../../format/parse';
import { language, t } from '../../i18n/i18n';
import { companyValue, type SectionProps } from './types';

export function TaxSection(props: SectionProps) {
  const { setCompany } = props;
  const smallBusiness = Boolean(companyValue(props, 'smallBusiness'));
  const rate = companyValue(props, 'vatRate');
  return (
    <div class="form">
      <TextField id="tax-vat-id" label={t('settings.tax.vatId')} value={String(companyValue(props, 'vatId'))} onInput={(text) => setCompany('vatId', text)} />
      <SwitchField
        id="tax-small-business"
        label={t('settings.tax.smallBusiness')}
        checked={smallBusiness}
        onChange={(on) => setCompany('smallBusiness', on)}
      />
      <TextField
        id="tax-vat-rate"
        inputMode="decimal"
        label={t('settings.tax.vatRate')}
        value={typeof rate === 'number' ? numberInputText(rate, language.value !== 'en') : String(rate)}
        disabled={smallBusiness}
        onInput={(text) => setCompany('vatRate', text)}
      />
    </div>
  );
}
