import type { RevenueBarPart, RevenueTone } from '../../bridge/bridge';

/** A bar of parts laid side by side, each as wide as the core says; an optional tick marks a level. */
export function RevenueBar({ parts, tone, tick, label, testId }: { parts: RevenueBarPart[]; tone: RevenueTone; tick?: number; label?: string; testId: string }) {
  return (
    <div
      class={`revenue-bar tone-${tone}`}
      role={label ? 'img' : undefined}
      aria-label={label}
      aria-hidden={label ? undefined : 'true'}
      data-testid={testId}
    >
      {parts.map((part) => (
        <span key={part.kind} class={`revenue-bar-part ${part.kind}`} style={{ width: `${part.percent}%` }} />
      ))}
      {tick !== undefined && <span class="revenue-bar-tick" style={{ left: `${tick}%` }} />}
    </div>
  );
}
