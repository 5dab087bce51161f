import { formatLocale } from '../i18n/i18n';

/** Local calendar days as the core names them ("YYYY-MM-DD"); noon keeps summer-time changes out of the arithmetic. */
function parse(date: string): Date {
  const [year, month, day] = date.split('-').map(Number);
  return new Date(year!, month! - 1, day!, 12);
}

function text(value: Date): string {
  const two = (n: number) => String(n).padStart(2, '0');
  return `${value.getFullYear()}-${two(value.getMonth() + 1)}-${two(value.getDate())}`;
}

export function todayText(now = Date.now()): string {
  return text(new Date(now));
}

export function shiftDays(date: string, days: number): string {
  const value = parse(date);
  value.setDate(value.getDate() + days);
  return text(value);
}

export function yearOf(date: string): number {
  return Number(date.slice(0, 4));
}

/** "Mon 12" style column heads and "12 Jan"-style ranges, in the UI language. */
export function formatDate(date: string, options: Intl.DateTimeFormatOptions): string {
  return new Intl.DateTimeFormat(formatLocale(), options).format(parse(date));
}

/** A wall-clock minute of the day as a short time (1440 is midnight at the end). */
export function formatMinute(minute: number): string {
  const value = new Date(2000, 0, 1, Math.floor(minute / 60) % 24, minute % 60);
  return new Intl.DateTimeFormat(formatLocale(), { hour: '2-digit', minute: '2-digit' }).format(value);
}

export function monthName(month: number): string {
  return new Intl.DateTimeFormat(formatLocale(), { month: 'long' }).format(new Date(2000, month - 1, 1, 12));
}
