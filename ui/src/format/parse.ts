/** Reads a decimal typed with a point or a comma ("12,5", "1.234,5" is not expected); NaN when unreadable. */
export function parseDecimal(text: string): number {
  const trimmed = text.trim().replace(/\s/g, '');
  if (trimmed === '') return NaN;
  const normalised = trimmed.includes(',') && !trimmed.includes('.') ? trimmed.replace(',', '.') : trimmed.replace(/,/g, '');
  if (!/^[-+]?(\d+\.?\d*|\.\d+)$/.test(normalised)) return NaN;
  return Number(normalised);
}

/** An empty field means zero for amounts and rates. */
export function parseAmount(text: string): number {
  if (text.trim() === '') return 0;
  return parseDecimal(text);
}

/** Shows a stored number in an input without thousands separators, with the language's decimal mark. */
export function numberInputText(value: number | null | undefined, decimalComma: boolean): string {
  if (value === null || value === undefined || !Number.isFinite(value)) return '';
  const text = String(value);
  return decimalComma ? text.replace('.', ',') : text;
}
