export type IconWeight = 'regular' | 'fill' | 'bold';

const weightClass: Record<IconWeight, string> = { regular: 'ph', fill: 'ph-fill', bold: 'ph-bold' };

/** Phosphor glyph from the bundled icon font; decorative, so screen readers skip it. */
export function Icon({ name, weight = 'regular', class: extra }: { name: string; weight?: IconWeight; class?: string }) {
  return <i class={`${weightClass[weight]} ph-${name} icon${extra ? ` ${extra}` : ''}`} aria-hidden="true" />;
}
