import { describe, expect, it } from 'vitest';
import type { EntryTagMenu, PluginPanel, TagManagerView } from '../src/bridge/bridge';
import { NoticeHost } from '../src/components/NoticeHost';
import { EntryTagSlot } from '../src/entries/EntryTagSlot';
import { TagFilterBar } from '../src/main-view/TagFilterBar';
import { pluginContributions } from '../src/plugins/state';
import { TaggingPanel } from '../src/plugins/tagging/TaggingPanel';
import { byTestId, click, installBridge, key, mount, need, noticeText, refusal, typeInto, waitFor } from './helpers';

const panel: PluginPanel = {
  key: 'tallyhour.tagging:manage',
  pluginId: 'tallyhour.tagging',
  id: 'manage',
  title: 'Manage tags',
  view: 'TaggingPanel',
  icon: 'tag',
  navHidden: false,
  compact: false,
  wide: false,
  contentLayout: 'workspace',
  guideTopicId: 'tagging',
};

function managerView(changes: Partial<TagManagerView> = {}): TagManagerView {
  return {
    writable: true,
    readOnlyNotice: null,
    filter: { chips: [{ tagId: 'a', name: 'Alpha', hue: 30, checked: false }], note: null },
    rows: [{ id: 'a', name: 'Alpha', hue: 30, archived: false, usage: 2, usageText: '2 entries' }],
    empty: null,
    colors: [0, 30, 60].map((hue) => ({ hue, label: `Color ${hue}°` })),
    templates: [{ name: 'Status', items: [{ id: 'open', name: 'Open', hue: 210, exists: false }, { id: 'done', name: 'Done', hue: 120, exists: true }] }],
    ...changes,
  };
}

describe('tag manager', () => {
  it('creates a tag, saves a rename on leaving the field and puts a refused one back', async () => {
    const bridge = installBridge({
      'query.tagManager': () => managerView(),
      'core.createTag': () => null,
      'core.renameTag': ({ name }) => {
        if (name === 'Beta') throw refusal('name-duplicate', 'A tag with this name already exists.');
        return null;
      },
    });
    mount(<NoticeHost />);
    const root = mount(<TaggingPanel panel={panel} params={{}} />);
    const create = await waitFor(() => byTestId<HTMLButtonElement>('tagging-create', root));
    expect(create.disabled).toBe(true);
    const field = need<HTMLInputElement>('tagging-new-name', root);
    await typeInto(field, '  ');
    expect(create.disabled).toBe(true);
    await typeInto(field, 'Client');
    await click(create);
    await waitFor(() => bridge.calls('core.createTag').length === 1);
    expect(bridge.calls('core.createTag')).toEqual([{ name: 'Client' }]);
    await waitFor(() => field.value === '');

    const name = need<HTMLInputElement>('tagging-name-a', root);
    await typeInto(name, 'Beta');
    name.dispatchEvent(new FocusEvent('blur'));
    await waitFor(() => name.value === 'Alpha');
    expect(noticeText()).toBe('A tag with this name already exists.');
    name.dispatchEvent(new FocusEvent('blur'));
    expect(bridge.calls('core.renameTag')).toHaveLength(1); // unchanged: nothing sent
  });

  it('shows newer data read-only, with a notice and every editing control disabled', async () => {
    const bridge = installBridge({
      'query.tagManager': () => managerView({ writable: false, readOnlyNotice: 'These tags were created with a newer plugin version.' }),
    });
    const root = mount(<TaggingPanel panel={panel} params={{}} />);
    await waitFor(() => byTestId('tagging-read-only', root));
    for (const testId of ['tagging-new-name', 'tagging-name-a', 'tagging-archive-a', 'tagging-filter-a', 'tagging-color-a-0'])
      expect(need<HTMLInputElement>(testId, root).disabled).toBe(true);
    expect(bridge.calls('query.tagManager').length).toBeGreaterThan(0);
  });

  it('adds the chosen templates and clears the choice; existing ones cannot be chosen', async () => {
    const bridge = installBridge({
      'query.tagManager': () => managerView(),
      'core.addTemplateTags': () => ({ notice: '1 tag added.' }),
    });
    const root = mount(<TaggingPanel panel={panel} params={{}} />);
    await click(await waitFor(() => byTestId('tagging-templates-toggle', root)));
    expect(need<HTMLInputElement>('tagging-template-done', root).disabled).toBe(true);
    mount(<NoticeHost />);
    await click(need<HTMLInputElement>('tagging-template-open', root));
    expect(need<HTMLButtonElement>('tagging-templates-add', root).disabled).toBe(false);
    await click(need('tagging-templates-add', root));
    await waitFor(() => noticeText() === '1 tag added.');
    expect(bridge.calls('core.addTemplateTags')).toEqual([{ templateIds: ['open'] }]);
    expect(need<HTMLInputElement>('tagging-template-open', root).checked).toBe(false);
    await key(need('tagging-template-open', root), 'Escape');
    expect(byTestId('tagging-templates', root)).toBeNull();
  });
});

function menu(changes: Partial<EntryTagMenu> = {}): EntryTagMenu {
  return {
    title: 'Beta, Old',
    items: [
      { tagId: 'a', label: 'Alpha', hue: 40, checked: false, archived: false },
      { tagId: 'b', label: 'Beta', hue: 200, checked: true, archived: false },
      { tagId: 'z', label: 'Old (archived)', hue: 300, checked: true, archived: true },
    ],
    removeAll: { label: 'Remove all tags', disabled: false },
    manage: 'Manage tags',
    disabled: false,
    ...changes,
  };
}

describe('entry tag button', () => {
  it('opens its menu from the keyboard, ticks a tag and shows a refusal', async () => {
    const bridge = installBridge({
      'query.entryTagMenu': () => menu(),
      'core.setEntryTag': ({ tagId }) => {
        if (tagId === 'z') throw refusal('archived-tag', 'Archived tags cannot be assigned again.');
        return null;
      },
      'core.removeEntryTags': () => null,
      'core.openTagManager': () => null,
    });
    mount(<NoticeHost />);
    const root = mount(<EntryTagSlot entryIds={['e1']} look={{ hues: [200, 300], label: 'Beta, Old' }} disabled={false} testId="slot" />);
    const button = need<HTMLButtonElement>('slot', root);
    expect(button.getAttribute('aria-label')).toBe('Beta, Old');
    expect(bridge.calls('query.entryTagMenu')).toHaveLength(0); // a row asks when opened
    await key(button, 'ArrowDown');
    await waitFor(() => byTestId('slot-menu', root));
    expect(document.activeElement).toBe(need('slot-tag-a', root));
    await key(need('slot-tag-a', root), 'ArrowDown');
    expect(document.activeElement).toBe(need('slot-tag-b', root));
    expect(need('slot-tag-z', root).getAttribute('aria-checked')).toBe('true');

    await click(need('slot-tag-a', root));
    expect(bridge.calls('core.setEntryTag')).toEqual([{ entryIds: ['e1'], tagId: 'a', on: true }]);
    await click(need('slot-tag-z', root));
    await waitFor(() => noticeText() === 'Archived tags cannot be assigned again.');
    expect(bridge.calls('core.setEntryTag')[1]).toEqual({ entryIds: ['e1'], tagId: 'z', on: false });

    await key(need('slot-tag-a', root), 'Escape');
    expect(byTestId('slot-menu', root)).toBeNull();
    expect(document.activeElement).toBe(button);
  });

  it('removes all tags, and is disabled while the tags are read-only', async () => {
    const bridge = installBridge({ 'query.entryTagMenu': () => menu(), 'core.removeEntryTags': () => null });
    const root = mount(<EntryTagSlot entryIds={['e1']} look={{ hues: [], label: 'No tag' }} disabled={false} testId="slot" />);
    await click(need('slot', root));
    await click(await waitFor(() => byTestId('slot-remove-all', root)));
    expect(bridge.calls('core.removeEntryTags')).toEqual([{ entryIds: ['e1'] }]);
    const locked = mount(<EntryTagSlot entryIds={['e2']} look={{ hues: [], label: 'No tag' }} disabled testId="locked" />);
    expect(need<HTMLButtonElement>('locked', locked).disabled).toBe(true);
  });

  it('keeps a selection’s ticks for the batch', async () => {
    const changes: Record<string, boolean>[] = [];
    const bridge = installBridge({ 'query.entryTagMenu': () => menu({ title: 'Select tags' }) });
    const root = mount(
      <EntryTagSlot entryIds={['e1', 'e2']} disabled={false} testId="batch" pending={{ changes: {}, change: (tagId, on) => changes.push({ [tagId]: on }) }} />,
    );
    await waitFor(() => need('batch', root).textContent === 'Select tags');
    await click(need('batch', root));
    await click(await waitFor(() => byTestId('batch-tag-a', root)));
    expect(changes).toEqual([{ a: true }]);
    expect(bridge.calls('core.setEntryTag')).toHaveLength(0);
  });
});

describe('tag filter bar', () => {
  it('shows the filter tags while a tagging is active; a chip is removed, Reset all clears', async () => {
    const bridge = installBridge({
      'query.tagFilterBar': () => ({
        title: 'Tag filter active:',
        chips: [
          { tagId: 'a', name: 'Alpha', hue: 40, removeLabel: 'Remove filter “Alpha”' },
          { tagId: 'b', name: 'Beta', hue: 200, removeLabel: 'Remove filter “Beta”' },
        ],
        resetLabel: 'Reset all',
      }),
      'core.setTagFilter': () => null,
    });
    pluginContributions.value = null;
    const hidden = mount(<TagFilterBar />);
    expect(byTestId('tag-filter-bar', hidden)).toBeNull();
    expect(bridge.calls('query.tagFilterBar')).toHaveLength(0);

    pluginContributions.value = {
      plugins: [], headerActions: [], panels: [], settingsSections: [], entryPanelActions: [], calendarDayActions: [],
      headerWidgets: [], help: [], workspaceHome: null, headerActionsCollapsed: false,
      entryTagging: { pluginId: 'tallyhour.tagging', label: 'Tagging', icon: 'tag', manager: true },
    };
    const root = mount(<TagFilterBar />);
    await waitFor(() => byTestId('tag-filter-bar', root));
    expect(need('tag-filter-remove-a', root).getAttribute('aria-label')).toBe('Remove filter “Alpha”');
    await click(need('tag-filter-remove-a', root));
    await click(need('tag-filter-reset', root));
    expect(bridge.calls('core.setTagFilter')).toEqual([{ tagIds: ['b'] }, { tagIds: [] }]);
    pluginContributions.value = null;
  });
});
