import { useState } from 'preact/hooks';
import { Icon } from '../../components/Icon';
import { TextField } from '../../components/fields';
import { t } from '../../i18n/i18n';
import { notify } from '../../services/notices';
import { acceptLogoFile, LOGO_TYPES } from '../logo';
import { companyValue, type SectionProps } from './types';

export function CompanySection(props: SectionProps) {
  const { setCompany } = props;
  const [busy, setBusy] = useState(false);
  const logo = String(companyValue(props, 'logo'));
  const text = (key: 'name' | 'address' | 'email' | 'phone') => String(companyValue(props, key));

  const pick = async (input: HTMLInputElement) => {
    const file = input.files?.[0];
    // Clearing lets the same file be chosen again after a refusal.
    input.value = '';
    if (!file) return;
    setBusy(true);
    try {
      const outcome = await acceptLogoFile(file);
      if ('dataUrl' in outcome) setCompany('logo', outcome.dataUrl);
      else notify.error(t(outcome.errorKey));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div class="form">
      <div class="field">
        <span class="field-label" id="company-logo-label">
          {t('settings.company.logo')}
        </span>
        <div class="logo-row">
          <div class="logo-preview" data-testid="company-logo-preview">
            {logo ? <img src={logo} alt={t('settings.company.logoAlt')} /> : <Icon name="image" />}
          </div>
          <label class="button" aria-disabled={busy}>
            <Icon name="upload-simple" />
            <span>{busy ? t('common.loading') : t('settings.company.logoChoose')}</span>
            <input
              id="company-logo"
              class="visually-hidden"
              type="file"
              accept={LOGO_TYPES.join(',')}
              disabled={busy}
              aria-labelledby="company-logo-label"
              data-testid="company-logo"
              onChange={(event) => void pick(event.currentTarget)}
            />
          </label>
          {logo && (
            <button type="button" class="button button-ghost" onClick={() => setCompany('logo', '')} data-testid="company-logo-remove">
              <Icon name="trash" />
              <span>{t('settings.company.logoRemove')}</span>
            </button>
          )}
        </div>
        <p class="hint">{t('settings.company.logoHint')}</p>
      </div>
      <TextField id="company-name" label={t('settings.company.name')} value={text('name')} onInput={(value) => setCompany('name', value)} />
      <TextField id="company-address" multiline label={t('settings.company.address')} value={text('address')} onInput={(value) => setCompany('address', value)} />
      <TextField id="company-email" type="email" label={t('settings.company.email')} value={text('email')} onInput={(value) => setCompany('email', value)} />
      <TextField id="company-phone" type="tel" label={t('settings.company.phone')} value={text('phone')} onInput={(value) => setCompany('phone', value)} />
    </div>
  );
}
