import { describe, expect, it, vi } from 'vitest';
import type { CalendarModeItem, PluginSettingsSection } from '../src/bridge/bridge';
import { ConfirmHost } from '../src/components/ConfirmHost';
import { GitActivitySettingsSection } from '../src/plugins/git-activity/GitActivitySettingsSection';
import { GitDraftEditor } from '../src/plugins/git-activity/GitDraftEditor';
import type { DraftEditorView, SettingsView } from '../src/plugins/git-activity/types';
import { byTestId, choose, click, installBridge, mount, need, refusal, typeInto, waitFor } from './helpers';

const item = { kind: 'item', itemId: 'git:repo-1:abc', title: 'Web' } as unknown as CalendarModeItem;

const draft: DraftEditorView = {
  id: 'git:repo-1:abc',
  repository: 'app',
  notices: [{ tone: 'warning', text: 'Overlaps an existing time entry.' }],
  conflict: false,
  form: { projectId: 'p1', activityId: '', date: '2026-03-17', start: '09:00', end: '10:00', note: 'Fix login' },
  projects: [{ id: 'p1', name: 'Web' }],
  activities: { p1: [{ id: 'a1', name: 'Review' }] },
  noteLimit: 1000,
  commitsTitle: 'Commits (1)',
  commits: [{ sha: 'abcdef12', time: '2026-03-17 09:40', subject: 'Fix login' }],
};

const section = { key: 'tallyhour.git-activity:git', view: 'GitActivitySettingsSection' } as unknown as PluginSettingsSection;

const settings: SettingsView = {
  desktop: true,
  form: {
    rules: { sessionGapMinutes: 90, leadMinutes: 30, tailMinutes: 10, minimumMinutes: 15, roundingMinutes: 15 },
    authorEmails: 'me@example.org',
    showInTracking: true,
    repositories: [
      { id: 'repo-1', path: '/src/app', name: 'app', projectId: 'p1', activityId: 'a1', authorEmails: [], enabled: true, rules: [] },
    ],
  },
  projects: [
    { id: 'p1', name: 'Web' },
    { id: 'p2', name: 'Shop' },
  ],
  activities: { p1: [{ id: 'a1', name: 'Review' }], p2: [] },
  rules: [{ name: 'sessionGapMinutes', label: 'New session after a break of', options: [{ value: 90, label: '90 min' }] }],
};

const derived = {
  lines: [{ id: 'repo-1', name: 'app', line: 'Web' }],
  example: { commits: [{ time: '09:40', at: 20.8 }], sessions: [{ label: '09:00–12:00', from: 12.5, to: 50 }], hours: [{ label: '08:00', at: 0 }] },
};

describe('git draft editor', () => {
  it('saves the edited form and approves it, keeping a refusal in the dialog', async () => {
    let approval: unknown = refusal('overlapsEntry', 'The period overlaps an existing entry. Please adjust it.');
    const bridge = installBridge({
      'query.gitDraft': () => draft,
      'core.gitSaveDraft': () => {
        if (approval) throw approval;
        return null;
      },
    });
    const onClose = vi.fn();
    const root = mount(<GitDraftEditor mode="tallyhour.git-activity:git" item={item} span={null} onClose={onClose} />);
    await waitFor(() => byTestId('git-draft-editor', root));
    expect(need('git-draft-notice', root).textContent).toBe('Overlaps an existing time entry.');
    expect(need('git-draft-commits', root).textContent).toContain('abcdef12');

    await typeInto(need<HTMLInputElement>('git-draft-end', root), '08:30');
    expect(root.textContent).toContain('Ends the next day');
    await choose(need<HTMLSelectElement>('git-draft-activity', root), 'a1');
    await click(need('git-draft-approve', root));
    await waitFor(() => byTestId('git-draft-error', root));
    expect(need('git-draft-error', root).textContent).toBe('The period overlaps an existing entry. Please adjust it.');
    expect(onClose).not.toHaveBeenCalled();
    expect(bridge.calls('core.gitSaveDraft')[0]).toEqual({
      draftId: 'git:repo-1:abc',
      form: { ...draft.form, end: '08:30', activityId: 'a1' },
      approve: true,
    });

    approval = null;
    await click(need('git-draft-save', root));
    await waitFor(() => onClose.mock.calls.length > 0);
    expect(bridge.calls('core.gitSaveDraft')[1]!.approve).toBe(false);
  });

  it('offers no approval for a conflict and closes for a draft that is gone', async () => {
    installBridge({ 'query.gitDraft': () => ({ ...draft, conflict: true }) });
    const root = mount(<GitDraftEditor mode="git" item={item} span={null} onClose={() => {}} />);
    await waitFor(() => byTestId('git-draft-editor', root));
    expect(need<HTMLButtonElement>('git-draft-approve', root).disabled).toBe(true);

    installBridge({ 'query.gitDraft': () => null });
    const onClose = vi.fn();
    mount(<GitDraftEditor mode="git" item={item} span={null} onClose={onClose} />);
    await waitFor(() => onClose.mock.calls.length > 0);
  });
});

describe('git settings section', () => {
  it('adds a folder, edits a rule and saves, showing unsaved changes until then', async () => {
    const bridge = installBridge({
      'query.gitSettings': () => settings,
      'query.gitSettingsForm': () => derived,
      'dialog.chooseFolder': () => '/src/lib',
      'query.gitNewRepositories': (args) => {
        const form = args.form as SettingsView['form'];
        return {
          form: { ...form, repositories: [...form.repositories, { id: 'repo-2', path: '/src/lib', name: 'lib', projectId: null, activityId: null, authorEmails: [], enabled: true, rules: [] }] },
          selected: 'repo-2',
          message: '',
        };
      },
      'core.gitSaveSettings': (args) => ({ ...settings, form: args.form }),
    });
    const root = mount(<GitActivitySettingsSection section={section} />);
    await waitFor(() => byTestId('git-settings', root));
    expect(byTestId('git-unsaved', root)).toBeNull();
    expect(need('git-example', root).textContent).toContain('09:00–12:00');

    await click(need('git-add-repository', root));
    await waitFor(() => need('git-repository-path', root).textContent?.includes('/src/lib'));
    expect(bridge.calls('dialog.chooseFolder')[0]).toEqual({ options: { title: 'Choose repository folder' } });
    expect(byTestId('git-unsaved', root)).not.toBeNull();

    await click(need('git-add-rule', root));
    await choose(need<HTMLSelectElement>('git-rule-mode-0', root), 'start');
    await typeInto(need<HTMLInputElement>('git-rule-text-0', root), ' fix');
    await click(need('git-settings-save', root));
    await waitFor(() => bridge.calls('core.gitSaveSettings').length > 0);
    const saved = bridge.calls('core.gitSaveSettings')[0]!.form as SettingsView['form'];
    expect(saved.repositories[1]!.rules).toEqual([{ id: '', pattern: '^fix', activityId: null }]);
    await waitFor(() => byTestId('git-unsaved', root) === null);
  });

  it('asks before removing a repository and clears activities of another project', async () => {
    installBridge({ 'query.gitSettings': () => settings, 'query.gitSettingsForm': () => derived });
    const root = mount(
      <>
        <GitActivitySettingsSection section={section} />
        <ConfirmHost />
      </>,
    );
    await waitFor(() => byTestId('git-repository-detail', root));
    await choose(need<HTMLSelectElement>('git-repository-project', root), 'p2');
    expect(need<HTMLSelectElement>('git-repository-activity', root).value).toBe('');

    await click(need('git-remove-repository', root));
    const dialog = await waitFor(() => document.querySelector('[role="alertdialog"], [role="dialog"]'));
    expect(dialog.textContent).toContain('“app” will no longer be read.');
    const confirmButton = Array.from(dialog.querySelectorAll('button')).find((button) => button.textContent === 'Remove repository')!;
    await click(confirmButton);
    await waitFor(() => byTestId('git-empty', root));
  });
});
