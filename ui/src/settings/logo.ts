import { invoke, toBridgeError } from '../bridge/bridge';

export const LOGO_TYPES = ['image/png', 'image/jpeg', 'image/svg+xml'] as const;
export const LOGO_MAX_BYTES = 2_097_152;

const knownCodes = new Set(['invalidType', 'inputTooLarge', 'tooLargeAfterResize', 'failed']);

export type LogoOutcome = { dataUrl: string } | { errorKey: string };

export function toBase64(bytes: Uint8Array): string {
  let binary = '';
  // Chunks keep String.fromCharCode below the engine's argument limit.
  for (let start = 0; start < bytes.length; start += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(start, start + 0x8000));
  }
  return btoa(binary);
}

/**
 * Type and size are checked here before the file is read, so a 50 MB photo never crosses the bridge;
 * the core then scales and re-encodes the image until it fits the stored limit.
 */
export async function acceptLogoFile(file: File): Promise<LogoOutcome> {
  if (!(LOGO_TYPES as readonly string[]).includes(file.type)) return { errorKey: 'logo.invalidType' };
  if (file.size > LOGO_MAX_BYTES) return { errorKey: 'logo.inputTooLarge' };
  try {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const { dataUrl } = await invoke('core.acceptLogo', { mimeType: file.type, contentBase64: toBase64(bytes) });
    return { dataUrl };
  } catch (reason) {
    const { code } = toBridgeError(reason);
    return { errorKey: `logo.${knownCodes.has(code) ? code : 'failed'}` };
  }
}
