import type { StatisticsView } from '../bridge/bridge';

type Trend = StatisticsView['trend'];

const BAR_SLOT = 24;
const CHART_HEIGHT = 160;

/**
 * The trend as an SVG bar chart: one focusable bar per bucket, stacked from the segments the core
 * computed (percent of the chart's height); its tooltip is the bar's accessible text.
 */
export function TrendChart({ trend }: { trend: Trend }) {
  if (trend.emptyText !== null) {
    return (
      <p class="hint" data-testid="statistics-trend-empty">
        {trend.emptyText}
      </p>
    );
  }
  const width = trend.bars.length * BAR_SLOT;
  return (
    <div class="statistics-chart-scroll">
      <svg
        class="statistics-chart"
        role="img"
        aria-labelledby="statistics-chart-title"
        width={width}
        height={CHART_HEIGHT}
        viewBox={`0 0 ${width} ${CHART_HEIGHT}`}
        data-testid="statistics-chart"
      >
        <title id="statistics-chart-title">{trend.title}</title>
        {trend.bars.map((bar, index) => {
          let top = CHART_HEIGHT;
          return (
            <g
              key={index}
              class="statistics-bar"
              tabindex={0}
              role="img"
              aria-label={bar.tooltip}
              data-testid="statistics-bar"
            >
              <title>{bar.tooltip}</title>
              <rect class="statistics-bar-slot" x={index * BAR_SLOT} y={0} width={BAR_SLOT} height={CHART_HEIGHT} />
              {bar.segments.map((segment) => {
                const height = (segment.percent / 100) * CHART_HEIGHT;
                top -= height;
                return <rect key={segment.kind} class={`statistics-segment ${segment.kind}`} x={index * BAR_SLOT + 4} y={top} width={BAR_SLOT - 8} height={height} />;
              })}
            </g>
          );
        })}
      </svg>
      <div class="statistics-axis" aria-hidden="true" style={{ width: `${width}px` }}>
        {trend.bars.map((bar, index) => (
          <span key={index} style={{ width: `${BAR_SLOT}px` }}>
            {index % Math.max(1, Math.ceil(trend.bars.length / 12)) === 0 ? bar.label : ''}
          </span>
        ))}
      </div>
      {trend.legend.length > 0 && (
        <ul class="statistics-legend" data-testid="statistics-legend">
          {trend.legend.map((item) => (
            <li key={item.kind}>
              <span class={`statistics-swatch ${item.kind}`} aria-hidden="true" />
              {item.label}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
