import { formatLocale } from '../i18n/i18n';
import { t } from '../i18n/i18n';
import type { BudgetStatus } from '../bridge/bridge';

const msPerMinute = 60_000;

/** Hours and two-digit minutes when both parts are non-zero, else whole minutes (2:30, 45, 120). */
export function formatDuration(durationMs: number): string {
  const minutes = Math.round(Math.max(0, durationMs) / msPerMinute);
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  if (hours > 0 && rest > 0) return `${hours}:${String(rest).padStart(2, '0')}`;
  return String(minutes);
}

// Making a formatter costs many times what using one does, and a list formats hundreds of values
// each time it is drawn: each kind is made once per locale.
const formatters = new Map<string, Intl.NumberFormat | Intl.DateTimeFormat>();

function formatter<F extends Intl.NumberFormat | Intl.DateTimeFormat>(kind: string, make: (locale: string) => F): F {
  const locale = formatLocale();
  const key = `${locale} ${kind}`;
  let made = formatters.get(key) as F | undefined;
  if (!made) {
    made = make(locale);
    formatters.set(key, made);
  }
  return made;
}

export function formatNumber(value: number, minFraction = 0, maxFraction = 2): string {
  return formatter(
    `number ${minFraction} ${maxFraction}`,
    (locale) => new Intl.NumberFormat(locale, { minimumFractionDigits: minFraction, maximumFractionDigits: maxFraction }),
  ).format(value);
}

export function formatMoney(amount: number, currency: 'EUR' | 'USD'): string {
  return formatter(`money ${currency}`, (locale) => new Intl.NumberFormat(locale, { style: 'currency', currency })).format(amount);
}

/** The budget line of a project row; a money budget without rate has nothing meaningful to show. */
export function budgetText(status: BudgetStatus, currency: 'EUR' | 'USD'): string {
  if (status.needsRate) return t('budget.needsRate');
  if (status.unit === 'hours') {
    return t('budget.shownHours', {
      used: formatNumber(status.consumed, 0, 1),
      total: formatNumber(status.amount, 0, 1),
      pct: status.pct,
    });
  }
  return t('budget.shownMoney', {
    used: formatMoney(status.consumed, currency),
    total: formatMoney(status.amount, currency),
    pct: status.pct,
  });
}

/** A running timer's elapsed time: hours of at least two digits, minutes and seconds (00:07:05, 123:00:00). */
export function formatElapsed(elapsedMs: number): string {
  const seconds = Math.floor(Math.max(0, elapsedMs) / 1000);
  const two = (value: number) => String(value).padStart(2, '0');
  return `${two(Math.floor(seconds / 3600))}:${two(Math.floor(seconds / 60) % 60)}:${two(seconds % 60)}`;
}

/** Short local time of an instant (09:05 / 9:05 AM). */
export function formatClock(epochMs: number): string {
  return formatter('clock', (locale) => new Intl.DateTimeFormat(locale, { hour: '2-digit', minute: '2-digit' })).format(new Date(epochMs));
}

/** Weekday, day and month of an instant (Mon, 12 Jan). */
export function formatDay(epochMs: number): string {
  return formatter('day', (locale) => new Intl.DateTimeFormat(locale, { weekday: 'short', day: 'numeric', month: 'short' })).format(
    new Date(epochMs),
  );
}
