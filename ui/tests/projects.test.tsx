import { describe, expect, it, vi } from 'vitest';
import { App } from '../src/main-view/App';
import { allByTestId, byTestId, click, flush, key, mount, need, noticeText, typeInto, waitFor } from './helpers';
import { installRecordedCore } from './recorded-core';

/** The panel on the core's recorded replies for `scenario` (see recorded_replies_test.cpp). */
async function start(scenario: string) {
  const core = installRecordedCore(scenario);
  mount(<App />);
  await waitFor(() => byTestId('projects-panel'));
  return core;
}

const rowOf = (id: string) => document.querySelector<HTMLElement>(`[data-testid="project-row"][data-project-id="${id}"]`)!;
const names = () => allByTestId('project-row').map((row) => row.querySelector('.project-name')!.textContent);

async function openMenu(id: string) {
  await click(need('project-menu', rowOf(id)));
  return need('project-menu-list', rowOf(id));
}

describe('projects panel', () => {
  it('shows the first-project hint without projects and creates one, opening its settings card', async () => {
    const bridge = await start('projects-create');
    expect(need('no-projects-hint').textContent).toContain('Create a project first');

    await typeInto(need<HTMLInputElement>('new-project-input'), '  Website  ');
    await click(need('create-project-button'));

    expect(bridge.calls('core.addProject')).toEqual([{ name: '  Website  ' }]);
    await waitFor(() => byTestId('project-settings-card'));
    expect(names()).toEqual(['Website']);
    expect(need<HTMLInputElement>('new-project-input').value).toBe('');
    expect(noticeText()).toBe('Project created.');
    expect(byTestId('no-projects-hint')).toBeNull();
  });

  it('shows a long list a page at a time, and a new project beyond the page in its row, scrolled to, with its card', async () => {
    const bridge = await start('projects-paged');
    expect(names()).toHaveLength(50);
    expect(need('projects-show-more').textContent).toBe('Show more projects (70 more)');

    await click(need('projects-show-more'));
    await waitFor(() => (names().length === 100 ? true : null));
    expect(bridge.calls('query.mainView').at(-1)).toEqual({ projectLimit: 100 });

    await typeInto(need<HTMLInputElement>('new-project-input'), 'Newest');
    const customersRead = bridge.calls('query.customers').length;
    const scrolledTo: Element[] = [];
    const scroll = vi.spyOn(Element.prototype, 'scrollIntoView').mockImplementation(function (this: Element) {
      scrolledTo.push(this);
    });
    try {
      await click(need('create-project-button'));
      await waitFor(() => byTestId('project-settings-card'));
    } finally {
      scroll.mockRestore();
    }
    // The main view reaches to the selected new project: the whole list, the new one last.
    expect(names()).toHaveLength(121);
    expect(names().at(-1)).toBe('Newest');
    expect(byTestId('projects-show-more')).toBeNull();
    const newest = allByTestId('project-row').at(-1)!;
    expect(newest.classList.contains('selected')).toBe(true);
    expect(scrolledTo).toEqual([newest]);
    // The card opens with the customers read before, not after another round trip.
    expect(bridge.calls('query.customers')).toHaveLength(customersRead);
    expect(need('project-customer').textContent).toContain('Client One');
  });

  it('lists a new project far down after a gap, which fills a page at a time from the list\'s start', async () => {
    const bridge = await start('projects-paged');
    await typeInto(need<HTMLInputElement>('new-project-input'), 'Newest');
    const scroll = vi.spyOn(Element.prototype, 'scrollIntoView').mockImplementation(() => undefined);
    try {
      await click(need('create-project-button'));
      await waitFor(() => byTestId('project-settings-card'));
    } finally {
      scroll.mockRestore();
    }
    // The first page, the gap, then the page that holds the new project, selected.
    const shown = names();
    expect(shown).toHaveLength(71);
    expect(shown.slice(0, 50)).toEqual(Array.from({ length: 50 }, (_, index) => `Project ${index}`));
    expect(shown.slice(50)).toEqual([...Array.from({ length: 20 }, (_, index) => `Project ${index + 100}`), 'Newest']);
    expect(allByTestId('project-row').at(-1)!.classList.contains('selected')).toBe(true);
    const gap = need('projects-gap');
    expect(gap.textContent).toBe('Show more projects (50 more)');
    expect(gap.closest('li')!.previousElementSibling!.getAttribute('data-project-id')).toBe('p49');
    expect(gap.closest('li')!.nextElementSibling!.getAttribute('data-project-id')).toBe('p100');
    expect(byTestId('projects-show-more')).toBeNull();

    await click(gap);
    await waitFor(() => (names().length === 121 ? true : null));
    expect(bridge.calls('query.mainView').at(-1)).toEqual({ projectLimit: 100 });
    expect(byTestId('projects-gap')).toBeNull();
    expect(names().at(-1)).toBe('Newest');
  });

  it('leaves the typed name and opens nothing when the core refuses', async () => {
    await start('projects-create-refused');
    await typeInto(need<HTMLInputElement>('new-project-input'), '   ');
    await click(need('create-project-button'));
    expect(noticeText()).toBe('Please enter a project name.');
    expect(byTestId('notice')!.dataset.kind).toBe('error');
    expect(need<HTMLInputElement>('new-project-input').value).toBe('   ');
    expect(byTestId('project-settings-card')).toBeNull();
  });

  it('lists only non-archived projects with customer and total time', async () => {
    await start('projects-list');
    expect(names()).toEqual(['Alpha', 'Beta']);
    expect(rowOf('a').textContent).toContain('Client One');
    expect(need('project-total', rowOf('a')).textContent).toContain('2:30');
    expect(need('project-total', rowOf('b')).textContent).toContain('45');
  });

  it('duplicates a project from its menu', async () => {
    const bridge = await start('projects-duplicate');
    const menu = await openMenu('a');
    await click(need('project-menu-duplicate', menu));
    expect(bridge.calls('core.cloneProject')).toEqual([{ projectId: 'a' }]);
    await waitFor(() => names().length === 3);
    expect(names()).toEqual(['Alpha', 'Alpha (copy)', 'Beta']);
    expect(noticeText()).toBe('Project duplicated with settings and activities, without time entries.');
  });

  it('deletes only after the confirmation', async () => {
    const bridge = await start('projects-delete');

    await click(need('project-menu-delete', await openMenu('a')));
    expect(need('confirm-dialog').textContent).toContain('Really delete project “Alpha” and all related time entries?');
    await click(need('confirm-cancel'));
    expect(bridge.calls('core.deleteProject')).toEqual([]);

    await click(need('project-menu-delete', await openMenu('a')));
    await click(need('confirm-ok'));
    expect(bridge.calls('core.deleteProject')).toEqual([{ projectId: 'a' }]);
    await waitFor(() => names().length === 1);
    expect(noticeText()).toBe('Project deleted.');
  });

  it('refuses to switch projects while the timer runs on another one, without asking the core', async () => {
    const bridge = await start('projects-timer');
    await click(need('project-select', rowOf('a')));
    expect(bridge.calls('core.selectProject')).toEqual([]);
    expect(noticeText()).toBe('Cannot switch projects while the timer runs');
  });

  it('selects a project by clicking it', async () => {
    const bridge = await start('projects-select');
    await click(need('project-select', rowOf('b')));
    expect(bridge.calls('core.selectProject')).toEqual([{ projectId: 'b' }]);
    await waitFor(() => rowOf('b').classList.contains('selected'));
  });

  it.each([
    { name: 'nothing blocks', scenario: 'projects-list', disabled: [] },
    { name: 'a timer runs', scenario: 'projects-timer', disabled: ['rename', 'edit', 'delete'] },
    { name: 'entries are invoiced', scenario: 'projects-invoiced', disabled: ['rename', 'delete'] },
  ])('disables menu items when $name, with the reason as hint', async ({ scenario, disabled }) => {
    await start(scenario);
    const menu = await openMenu('a');
    const states = Object.fromEntries(
      ['duplicate', 'rename', 'edit', 'delete'].map((item) => [item, need<HTMLButtonElement>(`project-menu-${item}`, menu).disabled]),
    );
    expect(states).toEqual({
      duplicate: false,
      rename: disabled.includes('rename'),
      edit: disabled.includes('edit'),
      delete: disabled.includes('delete'),
    });
    for (const item of disabled) expect(need(`project-menu-${item}`, menu).title).toMatch(/^Not possible (while a timer is running|because the project has invoiced entries)\.$/);
  });

  it('renames inline with Enter and cancels with Escape', async () => {
    const bridge = await start('projects-rename');
    await click(need('project-menu-rename', await openMenu('a')));
    const input = need<HTMLInputElement>('project-rename-input');
    await typeInto(input, 'Omega');
    await key(input, 'Escape');
    expect(byTestId('project-rename-input')).toBeNull();
    expect(bridge.calls('core.updateProject')).toEqual([]);

    await click(need('project-menu-rename', await openMenu('a')));
    await typeInto(need<HTMLInputElement>('project-rename-input'), 'Omega');
    await key(need('project-rename-input'), 'Enter');
    expect(bridge.calls('core.updateProject')).toEqual([{ projectId: 'a', changes: { name: 'Omega' } }]);
    await waitFor(() => names()[0] === 'Omega');
  });

  it('saves colour, rate, customer and budget at once from the settings card', async () => {
    const bridge = await start('projects-card');
    await click(need('project-menu-edit', await openMenu('a')));
    const card = need('project-settings-card');
    await click(need('project-color-teal', card));
    await typeInto(need<HTMLInputElement>('project-budget-amount', card), '1000');
    const unit = need<HTMLSelectElement>('project-budget-unit', card);
    unit.value = 'money';
    unit.dispatchEvent(new Event('change', { bubbles: true }));
    const hint = await waitFor(() => byTestId('project-needs-rate', card));
    expect(hint.textContent).toBe('A money budget needs an hourly rate.');
    await typeInto(need<HTMLInputElement>('project-rate', card), '85.5');
    await waitFor(() => byTestId('project-needs-rate', card) === null);
    const customer = need<HTMLSelectElement>('project-customer', card);
    customer.value = 'c1';
    customer.dispatchEvent(new Event('change', { bubbles: true }));
    await flush();
    await click(need('project-card-save', card));
    expect(bridge.calls('core.updateProject')).toEqual([
      {
        projectId: 'a',
        changes: { color: 'teal', customerId: 'c1', hourlyRate: 85.5, budget: { amount: 1000, unit: 'money', period: 'total' } },
      },
    ]);
    expect(noticeText()).toBe('Project updated.');
  });

  it('points to the customer settings when there are no customers', async () => {
    await start('projects-no-customers');
    await click(need('project-menu-edit', await openMenu('a')));
    expect(need('project-settings-card').textContent).toContain('Add your first customer under Settings → Customers.');
  });

  it('moves the right project with the arrow keys while an archived one lies between the visible ones', async () => {
    const bridge = await start('projects-reorder');
    expect(names()).toEqual(['Alpha', 'Beta', 'Gamma']);
    await key(need('project-move-handle', rowOf('a')), 'ArrowDown');
    expect(bridge.calls('core.moveProject')).toEqual([{ projectId: 'a', beforeProjectId: 'c' }]);
    await waitFor(() => names().join() === 'Beta,Alpha,Gamma');
    expect(document.activeElement).toBe(need('project-move-handle', rowOf('a')));

    await key(need('project-move-handle', rowOf('a')), 'ArrowDown');
    await waitFor(() => names().join() === 'Beta,Gamma,Alpha');
    // The last row goes no further down.
    await key(need('project-move-handle', rowOf('a')), 'ArrowDown');
    await key(need('project-move-handle', rowOf('a')), 'ArrowUp');
    await waitFor(() => names().join() === 'Beta,Alpha,Gamma');
    expect(bridge.calls('core.moveProject')).toEqual([
      { projectId: 'a', beforeProjectId: 'c' },
      { projectId: 'a' },
      { projectId: 'a', beforeProjectId: 'c' },
    ]);
  });

  it.each([
    { name: 'one project', scenario: 'projects-single' },
    { name: 'a running timer', scenario: 'projects-timer' },
    { name: 'no own master data', scenario: 'projects-read-only' },
  ])('offers no reordering with $name', async ({ scenario }) => {
    await start(scenario);
    expect(names().length).toBeGreaterThan(0);
    expect(allByTestId('project-move-handle')).toEqual([]);
  });

  it('is read-only without the ownMasterData capability', async () => {
    await start('projects-read-only');
    expect(byTestId('new-project-input')).toBeNull();
    expect(allByTestId('project-menu')).toEqual([]);
    expect(names()).toEqual(['Alpha', 'Beta']);
  });

  it('cancels a drag with Escape', async () => {
    const bridge = await start('projects-drag');
    const list = document.querySelector<HTMLElement>('.project-list')!;
    const rows = allByTestId('project-row');
    rows.forEach((row, index) => {
      row.getBoundingClientRect = () => ({ top: index * 40, height: 40, bottom: index * 40 + 40, left: 0, right: 200, width: 200, x: 0, y: index * 40, toJSON: () => ({}) });
    });
    const pointer = (type: string, target: HTMLElement, clientY: number) =>
      target.dispatchEvent(new PointerEvent(type, { bubbles: true, pointerId: 1, button: 0, clientY }));

    pointer('pointerdown', need('project-move-handle', rowOf('a')), 10);
    await flush();
    pointer('pointermove', list, 115);
    await flush();
    expect(names()).toEqual(['Beta', 'Gamma', 'Alpha']);
    await key(document.body, 'Escape');
    expect(names()).toEqual(['Alpha', 'Beta', 'Gamma']);
    pointer('pointerup', list, 115);
    await flush();
    expect(bridge.calls('core.moveProject')).toEqual([]);

    pointer('pointerdown', need('project-move-handle', rowOf('a')), 10);
    await flush();
    pointer('pointermove', list, 115);
    await flush();
    pointer('pointerup', list, 115);
    await flush();
    expect(bridge.calls('core.moveProject')).toEqual([{ projectId: 'a' }]);
    await waitFor(() => names().join() === 'Beta,Gamma,Alpha');
  });
});

describe('project menu by keyboard', () => {
  it('opens with ArrowDown, skips disabled items, and Escape returns to the button', async () => {
    await start('projects-invoiced');
    const trigger = need('project-menu', rowOf('a'));
    await key(trigger, 'ArrowDown');
    const menu = need('project-menu-list', rowOf('a'));
    expect(document.activeElement).toBe(need('project-menu-duplicate', menu));
    await key(document.activeElement as HTMLElement, 'ArrowDown');
    expect(document.activeElement).toBe(need('project-menu-edit', menu));
    await key(document.activeElement as HTMLElement, 'ArrowDown');
    expect(document.activeElement).toBe(need('project-menu-duplicate', menu));
    await key(document.activeElement as HTMLElement, 'Escape');
    expect(byTestId('project-menu-list')).toBeNull();
    expect(document.activeElement).toBe(trigger);
  });
});

describe('activity list of a project card', () => {
  const activityRow = (name: string) =>
    allByTestId('activity-row').find((row) => row.querySelector('.activity-name')?.textContent === name)!;
  const isDefault = (name: string) => need<HTMLInputElement>('activity-default', activityRow(name)).checked;

  it('shows the default the core resolves and adds only what the core accepts', async () => {
    const bridge = await start('activities-project');
    await click(need('project-menu-edit', await openMenu('a')));
    const list = await waitFor(() => byTestId('activity-list'));
    // The stored default is archived: the core names the first selectable activity instead.
    expect(isDefault('Design')).toBe(true);
    expect(isDefault('Review')).toBe(false);
    expect(need<HTMLInputElement>('activity-default', activityRow('Review')).disabled).toBe(true);
    expect(byTestId('activity-archive', activityRow('Review'))).toBeNull();
    expect(byTestId('activity-reactivate', activityRow('Review'))).not.toBeNull();

    const refusals = [
      { name: 'design', rate: '', notice: 'This project already has an activity with that name.' },
      { name: 'Testing', rate: '', notice: 'A billable project activity needs its own hourly rate.' },
    ];
    for (const { name, rate, notice } of refusals) {
      await typeInto(need<HTMLInputElement>('activity-new-name', list), name);
      await typeInto(need<HTMLInputElement>('activity-new-rate', list), rate);
      await click(need('activity-add', list));
      expect(noticeText()).toBe(notice);
    }
    expect(bridge.calls('core.addActivity')).toEqual([]);

    await typeInto(need<HTMLInputElement>('activity-new-rate', list), '75');
    await click(need('activity-add', list));
    expect(bridge.calls('core.addActivity')).toEqual([{ projectId: 'a', name: 'Testing', billable: true, hourlyRate: 75 }]);
    expect(noticeText()).toBe('Activity created.');

    await click(need('activity-default', await waitFor(() => activityRow('Testing'))));
    expect(bridge.calls('core.updateProject')).toEqual([{ projectId: 'a', changes: { defaultActivityId: 'activity-1' } }]);
    await waitFor(() => isDefault('Testing') && !isDefault('Design'));

    // Renaming to a sibling's name is refused the same way.
    await click(need('activity-edit', activityRow('Design')));
    await typeInto(need<HTMLInputElement>('activity-edit-name'), 'testing');
    await click(need('activity-edit-save'));
    expect(noticeText()).toBe('This project already has an activity with that name.');
    expect(bridge.calls('core.updateActivity')).toEqual([]);
  });
});
