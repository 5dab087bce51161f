import { describe, expect, it } from 'vitest';
import { acceptLogoFile, LOGO_MAX_BYTES, toBase64 } from '../src/settings/logo';
import { t } from '../src/i18n/i18n';
import { installBridge, refusal } from './helpers';

const file = (type: string, size: number) => new File([new Uint8Array(size)], 'logo', { type });

describe('logo upload', () => {
  it.each([
    { name: 'a GIF', input: file('image/gif', 10), shown: 'Please use a PNG, JPEG, or SVG logo.' },
    { name: 'a file over 2 MiB', input: file('image/png', LOGO_MAX_BYTES + 1), shown: 'The logo file must not exceed 2 MiB.' },
  ])('refuses $name before it crosses the bridge', async ({ input, shown }) => {
    const bridge = installBridge({ 'core.acceptLogo': () => ({ dataUrl: 'x' }) });
    const outcome = await acceptLogoFile(input);
    expect('errorKey' in outcome && t(outcome.errorKey)).toBe(shown);
    expect(bridge.invoke).not.toHaveBeenCalled();
  });

  it('sends the bytes as Base64 and keeps the accepted data URL', async () => {
    const bridge = installBridge({ 'core.acceptLogo': () => ({ dataUrl: 'data:image/png;base64,AQID' }) });
    const outcome = await acceptLogoFile(new File([new Uint8Array([1, 2, 3])], 'l.png', { type: 'image/png' }));
    expect(outcome).toEqual({ dataUrl: 'data:image/png;base64,AQID' });
    expect(bridge.calls('core.acceptLogo')).toEqual([{ mimeType: 'image/png', contentBase64: 'AQID' }]);
  });

  it.each([
    { code: 'tooLargeAfterResize', shown: 'The logo is still too large after optimization. Please use a simpler or smaller file.' },
    { code: 'invalidType', shown: 'Please use a PNG, JPEG, or SVG logo.' },
    { code: 'inputTooLarge', shown: 'The logo file must not exceed 2 MiB.' },
    { code: 'failed', shown: 'The logo could not be processed.' },
    { code: 'bridge', shown: 'The logo could not be processed.' },
  ])('shows the text for the core code $code', async ({ code, shown }) => {
    installBridge({
      'core.acceptLogo': () => {
        throw refusal(code, 'ignored');
      },
    });
    const outcome = await acceptLogoFile(file('image/svg+xml', 100));
    expect('errorKey' in outcome && t(outcome.errorKey)).toBe(shown);
  });

  it('encodes large inputs in chunks', () => {
    const bytes = new Uint8Array(100_000).map((_, index) => index % 256);
    expect(atob(toBase64(bytes)).length).toBe(100_000);
  });
});
