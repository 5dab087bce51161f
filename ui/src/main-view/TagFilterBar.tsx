import { invoke } from '../bridge/bridge';
import { Icon } from '../components/Icon';
import { guard } from '../services/guard';
import { useView } from '../services/views';
import { pluginContributions } from '../plugins/state';

/** Under the header while the global tag filter is active: its tags, each removable, and "Reset all". */
export function TagFilterBar() {
  const tagging = pluginContributions.value?.entryTagging !== undefined;
  const bar = useView('query.tagFilterBar', {}, ['plugins'], tagging).data;
  if (!tagging) return null;
  if (!bar) return null;
  const keep = (tagId: string) => bar.chips.map((chip) => chip.tagId).filter((id) => id !== tagId);
  return (
    <div class="tag-filter-bar" role="region" aria-label={bar.title} data-testid="tag-filter-bar">
      <span>{bar.title}</span>
      {bar.chips.map((chip) => (
        <span key={chip.tagId} class="tag-chip tag-chip-on" style={{ '--tag-hue': String(chip.hue) }} data-testid={`tag-filter-chip-${chip.tagId}`}>
          {chip.name}
          <button
            type="button"
            class="icon-button"
            aria-label={chip.removeLabel}
            title={chip.removeLabel}
            data-testid={`tag-filter-remove-${chip.tagId}`}
            onClick={() => void guard(() => invoke('core.setTagFilter', { tagIds: keep(chip.tagId) }))}
          >
            <Icon name="x" />
          </button>
        </span>
      ))}
      <button type="button" class="button button-ghost" data-testid="tag-filter-reset" onClick={() => void guard(() => invoke('core.setTagFilter', { tagIds: [] }))}>
        {bar.resetLabel}
      </button>
    </div>
  );
}
