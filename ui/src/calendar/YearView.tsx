import { useState } from 'preact/hooks';
import { invoke, type CalendarFilter, type CalendarYear } from '../bridge/bridge';
import { formatDuration } from '../format/format';
import { t } from '../i18n/i18n';
import { formatDate, monthName } from './dates';

interface DayLoad {
  trackedMs: number;
  strength: number;
  overfull: boolean;
  utilization: string;
}

interface YearViewProps {
  view: CalendarYear;
  filter: CalendarFilter;
  onOpenWeek: (date: string) => void;
}

/**
 * Twelve months of six weeks; a day's colour strength and border are the core's load of that day. A
 * day's projects are asked for when the day is pointed at or focused, and shown as its tooltip.
 */
export function YearView({ view, filter, onOpenWeek }: YearViewProps) {
  const loads = view.days as Record<string, DayLoad>;
  const [details, setDetails] = useState<Record<string, string>>({});
  const explain = (date: string) => {
    if (!loads[date] || details[date]) return;
    invoke('query.calendarDayDetails', { date, filter }).then(
      (answer) =>
        setDetails((known) => ({
          ...known,
          [date]: [...answer.projects.map((project) => `${project.name}: ${formatDuration(project.durationMs)}`), answer.utilization].join('\n'),
        })),
      // Without details the tooltip keeps the utilization.
      () => undefined,
    );
  };
  return (
    <div class="calendar-year" data-testid="calendar-year">
      <p class="hint" data-testid="calendar-year-legend">
        {view.legend}
      </p>
      {view.empty && (
        <p class="hint" data-testid="calendar-year-empty">
          {view.empty}
        </p>
      )}
      <div class="calendar-months">
        {view.months.map((month) => (
          <section key={month.month} class="calendar-month" aria-label={monthName(month.month)}>
            <h3>{monthName(month.month)}</h3>
            <table class="calendar-month-grid">
              <tbody>
                {month.weeks.map((week) => (
                  <tr key={week.days[0]}>
                    <th scope="row">
                      <button type="button" class="calendar-week-number" aria-label={t('calendar.weekNumber', { week: week.week })} onClick={() => onOpenWeek(week.days[0]!)}>
                        {week.week}
                      </button>
                    </th>
                    {week.days.map((date) => {
                      const inMonth = Number(date.slice(5, 7)) === month.month;
                      if (!inMonth) return <td key={date} class="calendar-year-outside" />;
                      const load = loads[date];
                      const label = formatDate(date, { weekday: 'long', day: 'numeric', month: 'long' });
                      const tooltip = load ? (details[date] ?? load.utilization) : label;
                      const classes = ['calendar-year-day'];
                      if (load) classes.push('calendar-year-busy');
                      if (load?.overfull) classes.push('calendar-year-overfull');
                      if (date === view.today) classes.push('calendar-year-today');
                      return (
                        <td key={date}>
                          <button
                            type="button"
                            class={classes.join(' ')}
                            style={load ? { '--strength': `${load.strength}%` } : undefined}
                            title={tooltip}
                            aria-label={load ? `${Number(date.slice(8, 10))}, ${label}. ${tooltip.replaceAll('\n', '. ')}` : `${Number(date.slice(8, 10))}, ${label}`}
                            aria-current={date === view.today ? 'date' : undefined}
                            data-testid="calendar-year-day"
                            data-date={date}
                            onPointerEnter={() => explain(date)}
                            onFocus={() => explain(date)}
                            onClick={() => onOpenWeek(date)}
                          >
                            {Number(date.slice(8, 10))}
                          </button>
                        </td>
                      );
                    })}
                  </tr>
                ))}
              </tbody>
            </table>
          </section>
        ))}
      </div>
    </div>
  );
}
