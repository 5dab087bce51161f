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

export function formatNumber(value: number, minFraction = 0, maxFraction = 2): string {
  return new Intl.NumberFormat(formatLocale(), {
    minimumFractionDigits: minFraction,
    maximumFractionDigits: maxFraction,
  }).format(value);
}

export function formatMoney(amount: number, currency: 'EUR' | 'USD'): string {
  return new Intl.NumberFormat(formatLocale(), { style: 'currency', currency }).format(amount);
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
  return new Intl.DateTimeFormat(formatLocale(), { hour: '2-digit', minute: '2-digit' }).format(new Date(epochMs));
}

/** Weekday, day and month of an instant (Mon, 12 Jan). */
export function formatDay(epochMs: number): string {
  return new Intl.DateTimeFormat(formatLocale(), { weekday: 'short', day: 'numeric', month: 'short' }).format(new Date(epochMs));
}
