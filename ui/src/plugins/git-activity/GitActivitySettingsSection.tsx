import { useEffect, useState } from 'preact/hooks';
import { invoke } from '../../bridge/bridge';
import { SelectField, SwitchField, TextField } from '../../components/fields';
import { Icon } from '../../components/Icon';
import { t } from '../../i18n/i18n';
import { confirm } from '../../services/confirm';
import { refusalMessage } from '../../services/guard';
import { notify } from '../../services/notices';
import type { PluginSettingsProps } from '../views';
import type { ActivityRuleForm, NewRepositories, RepositoryForm, SettingsForm, SettingsFormView, SettingsView } from './types';

type RuleMode = 'contains' | 'start';

function modeOf(rule: ActivityRuleForm): RuleMode {
  return rule.pattern.startsWith('^') ? 'start' : 'contains';
}

function textOf(rule: ActivityRuleForm): string {
  return rule.pattern.startsWith('^') ? rule.pattern.slice(1) : rule.pattern;
}

function patternOf(mode: RuleMode, text: string): string {
  return mode === 'start' ? `^${text.trim()}` : text;
}

// Addresses are edited as one text; the core splits and checks them on save.
function editable(form: SettingsForm): SettingsForm {
  return {
    ...form,
    repositories: form.repositories.map((repository) => ({
      ...repository,
      authorEmails: Array.isArray(repository.authorEmails) ? repository.authorEmails.join(', ') : repository.authorEmails,
    })),
  };
}

function Settings({ loaded }: { loaded: SettingsView }) {
  const [view, setView] = useState(loaded);
  const [form, setForm] = useState(() => editable(loaded.form));
  const [saved, setSaved] = useState(() => JSON.stringify(editable(loaded.form)));
  const [selectedId, setSelectedId] = useState<string | null>(loaded.form.repositories[0]?.id ?? null);
  const [derived, setDerived] = useState<SettingsFormView | null>(null);
  const [note, setNote] = useState('');
  const [busy, setBusy] = useState(false);
  const unsaved = JSON.stringify(form) !== saved;

  useEffect(() => {
    let current = true;
    void invoke('query.gitSettingsForm', { form }).then((answer) => {
      if (current) setDerived(answer as SettingsFormView);
    });
    return () => {
      current = false;
    };
  }, [form]);

  const selected = form.repositories.find((repository) => repository.id === selectedId) ?? null;
  const editRepository = (changes: Partial<RepositoryForm>) =>
    setForm((old) => ({
      ...old,
      repositories: old.repositories.map((repository) => (repository.id === selectedId ? { ...repository, ...changes } : repository)),
    }));
  const editRule = (index: number, changes: Partial<ActivityRuleForm>) =>
    selected && editRepository({ rules: selected.rules.map((rule, at) => (at === index ? { ...rule, ...changes } : rule)) });
  const activitiesOf = (projectId: string | null) => (projectId ? view.activities[projectId] ?? [] : []);

  // A new project keeps only the activities that belong to it, in the rules too.
  const changeProject = (projectId: string | null) => {
    if (!selected) return;
    const allowed = new Set(activitiesOf(projectId).map((activity) => activity.id));
    const keep = (id: string | null) => (id && allowed.has(id) ? id : null);
    editRepository({
      projectId,
      activityId: keep(selected.activityId),
      rules: selected.rules.map((rule) => ({ ...rule, activityId: keep(rule.activityId) })),
    });
  };

  const addFolders = async (paths: string[], report: boolean) => {
    const answer = (await invoke('query.gitNewRepositories', { form, paths })) as NewRepositories;
    setForm(editable(answer.form));
    if (answer.selected) setSelectedId(answer.selected);
    if (report) setNote(answer.message);
  };

  const addRepository = async () => {
    setNote('');
    const folder = await invoke('dialog.chooseFolder', { options: { title: t('gitActivity.settings.chooseRepository') } });
    if (folder) await addFolders([folder], false);
  };

  const searchFolder = async () => {
    setNote('');
    const root = await invoke('dialog.chooseFolder', { options: { title: t('gitActivity.settings.chooseFolder') } });
    if (!root) return;
    setBusy(true);
    try {
      const found = await invoke('git_find_repositories', { root });
      await addFolders(
        found.repositories.map((repository) => repository.path),
        true,
      );
    } catch (reason) {
      setNote(refusalMessage(reason));
    } finally {
      setBusy(false);
    }
  };

  const removeRepository = async () => {
    if (!selected) return;
    const sure = await confirm({
      title: t('gitActivity.settings.removeTitle'),
      message: t('gitActivity.settings.removeMessage', { name: selected.name }),
      confirmLabel: t('gitActivity.settings.remove'),
      cancelLabel: t('gitActivity.settings.cancel'),
      tone: 'danger',
    });
    if (!sure) return;
    const rest = form.repositories.filter((repository) => repository.id !== selected.id);
    setForm({ ...form, repositories: rest });
    setSelectedId(rest[0]?.id ?? null);
  };

  const save = async (event: Event) => {
    event.preventDefault();
    setNote('');
    setBusy(true);
    try {
      const stored = (await invoke('core.gitSaveSettings', { form })) as SettingsView;
      const next = editable(stored.form);
      setView(stored);
      setForm(next);
      setSaved(JSON.stringify(next));
      if (!next.repositories.some((repository) => repository.id === selectedId)) setSelectedId(next.repositories[0]?.id ?? null);
    } catch (reason) {
      notify.error(refusalMessage(reason));
    } finally {
      setBusy(false);
    }
  };

  const lineOf = (id: string) => derived?.lines.find((line) => line.id === id);
  const projectOptions = [{ value: '', label: t('gitActivity.settings.noProjectChosen') }, ...view.projects.map((project) => ({ value: project.id, label: project.name }))];
  const activityOptions = (projectId: string | null) => [
    { value: '', label: t('gitActivity.settings.noActivity') },
    ...activitiesOf(projectId).map((activity) => ({ value: activity.id, label: activity.name })),
  ];

  return (
    <form class="git-settings" onSubmit={(event) => void save(event)} data-testid="git-settings">
      {!view.desktop && (
        <p class="banner banner-info" data-testid="git-desktop-only">
          {t('gitActivity.settings.desktopOnly')}
        </p>
      )}
      <div class="git-settings-actions">
        <button type="button" class="button" disabled={!view.desktop || busy} onClick={() => void addRepository()} data-testid="git-add-repository">
          <Icon name="folder-plus" /> {t('gitActivity.settings.add')}
        </button>
        <button type="button" class="button" disabled={!view.desktop || busy} onClick={() => void searchFolder()} data-testid="git-search-folder">
          <Icon name="magnifying-glass" /> {t('gitActivity.settings.search')}
        </button>
        {note && (
          <span class="hint" role="status" data-testid="git-settings-note">
            {note}
          </span>
        )}
      </div>
      {form.repositories.length === 0 ? (
        <div class="empty-state" data-testid="git-empty">
          <p>
            <strong>{t('gitActivity.settings.emptyTitle')}</strong>
          </p>
          <p class="hint">{t('gitActivity.settings.emptyBody')}</p>
        </div>
      ) : (
        <div class="git-settings-columns">
          <ul class="git-repository-list" aria-label={t('gitActivity.settings.listLabel')} data-testid="git-repositories">
            {form.repositories.map((repository) => (
              <li key={repository.id}>
                <button type="button" class="button" aria-current={repository.id === selectedId} onClick={() => setSelectedId(repository.id)}>
                  <strong>{lineOf(repository.id)?.name || repository.name}</strong>
                  <span class="hint">{lineOf(repository.id)?.line}</span>
                </button>
              </li>
            ))}
          </ul>
          {selected && (
            <fieldset class="git-repository-detail" data-testid="git-repository-detail">
              <legend>{selected.name}</legend>
              <TextField id="git-repository-name" label={t('gitActivity.settings.name')} value={selected.name} onInput={(name) => editRepository({ name })} />
              <p class="hint" data-testid="git-repository-path">
                {t('gitActivity.settings.path')}: {selected.path}
              </p>
              <button type="button" class="button button-danger" onClick={() => void removeRepository()} data-testid="git-remove-repository">
                {t('gitActivity.settings.remove')}
              </button>
              <SwitchField
                id="git-repository-enabled"
                label={t('gitActivity.settings.active')}
                hint={t('gitActivity.settings.activeHint')}
                checked={selected.enabled}
                onChange={(enabled) => editRepository({ enabled })}
              />
              <SelectField id="git-repository-project" label={t('gitActivity.settings.project')} value={selected.projectId ?? ''} options={projectOptions} onChange={(id) => changeProject(id || null)} />
              <SelectField
                id="git-repository-activity"
                label={t('gitActivity.settings.activity')}
                value={selected.activityId ?? ''}
                options={activityOptions(selected.projectId)}
                onChange={(id) => editRepository({ activityId: id || null })}
              />
              <fieldset>
                <legend>{t('gitActivity.settings.rulesTitle')}</legend>
                <p class="hint">{t('gitActivity.settings.rulesHint')}</p>
                {selected.rules.map((rule, index) => (
                  <div class="git-rule" key={index} data-testid="git-rule">
                    <span>{t('gitActivity.settings.subject')}</span>
                    <SelectField<RuleMode>
                      id={`git-rule-mode-${index}`}
                      label={t('gitActivity.settings.subject')}
                      value={modeOf(rule)}
                      options={[
                        { value: 'contains', label: t('gitActivity.settings.contains') },
                        { value: 'start', label: t('gitActivity.settings.startsWith') },
                      ]}
                      onChange={(mode) => editRule(index, { pattern: patternOf(mode, textOf(rule)) })}
                    />
                    <TextField
                      id={`git-rule-text-${index}`}
                      label={t('gitActivity.settings.ruleText')}
                      value={textOf(rule)}
                      maxLength={100}
                      onInput={(text) => editRule(index, { pattern: patternOf(modeOf(rule), text) })}
                    />
                    <SelectField
                      id={`git-rule-activity-${index}`}
                      label={t('gitActivity.editor.activity')}
                      value={rule.activityId ?? ''}
                      options={activityOptions(selected.projectId)}
                      onChange={(id) => editRule(index, { activityId: id || null })}
                    />
                    <button
                      type="button"
                      class="icon-button"
                      aria-label={t('gitActivity.settings.removeRule')}
                      title={t('gitActivity.settings.removeRule')}
                      onClick={() => editRepository({ rules: selected.rules.filter((_, at) => at !== index) })}
                    >
                      <Icon name="trash" />
                    </button>
                  </div>
                ))}
                <button
                  type="button"
                  class="button"
                  disabled={selected.rules.length >= 50}
                  onClick={() => editRepository({ rules: [...selected.rules, { id: '', pattern: '', activityId: null }] })}
                  data-testid="git-add-rule"
                >
                  {t('gitActivity.settings.addRule')}
                </button>
              </fieldset>
              <TextField
                id="git-repository-emails"
                label={t('gitActivity.settings.otherEmails')}
                hint={t('gitActivity.settings.otherEmailsHint')}
                value={String(selected.authorEmails)}
                onInput={(authorEmails) => editRepository({ authorEmails })}
              />
            </fieldset>
          )}
        </div>
      )}
      <fieldset>
        <legend>{t('gitActivity.settings.howTitle')}</legend>
        {view.rules.map((rule) => (
          <SelectField
            key={rule.name}
            id={`git-rule-${rule.name}`}
            label={rule.label}
            value={form.rules[rule.name] ?? rule.options[0]!.value}
            options={rule.options}
            onChange={(value) => setForm({ ...form, rules: { ...form.rules, [rule.name]: value } })}
          />
        ))}
        {derived && (
          <figure class="git-example-figure" data-testid="git-example">
            <figcaption class="hint">{t('gitActivity.settings.exampleLabel')}</figcaption>
            <div class="git-example" role="img" aria-label={derived.example.sessions.map((session) => session.label).join(', ')}>
              {derived.example.sessions.map((session) => (
                <span key={session.label} class="git-example-session" style={{ left: `${session.from}%`, width: `${session.to - session.from}%` }}>
                  {session.label}
                </span>
              ))}
              {derived.example.commits.map((commit) => (
                <span key={commit.time} class="git-example-commit" style={{ left: `${commit.at}%` }} />
              ))}
              {derived.example.hours.map((hour) => (
                <span key={hour.label} class="git-example-hour" style={{ left: `${hour.at}%` }}>
                  {hour.label}
                </span>
              ))}
            </div>
          </figure>
        )}
      </fieldset>
      <TextField
        id="git-author-emails"
        label={t('gitActivity.settings.emailsTitle')}
        hint={t('gitActivity.settings.emailsHint')}
        value={form.authorEmails}
        onInput={(authorEmails) => setForm({ ...form, authorEmails })}
      />
      <SwitchField
        id="git-show-in-tracking"
        label={t('gitActivity.settings.showInTracking')}
        hint={t('gitActivity.settings.showInTrackingHint')}
        checked={form.showInTracking}
        onChange={(showInTracking) => setForm({ ...form, showInTracking })}
      />
      <div class="git-settings-actions">
        <button type="submit" class="button button-primary" disabled={busy} data-testid="git-settings-save">
          {t('gitActivity.settings.save')}
        </button>
        {unsaved && (
          <span class="hint" role="status" data-testid="git-unsaved">
            {t('gitActivity.settings.unsaved')}
          </span>
        )}
      </div>
    </form>
  );
}

/** The settings section: repositories, their rules and addresses, the session rules with their example. */
export function GitActivitySettingsSection(_props: PluginSettingsProps) {
  const [loaded, setLoaded] = useState<SettingsView | null>(null);
  useEffect(() => {
    void invoke('query.gitSettings').then((answer) => setLoaded(answer as SettingsView));
  }, []);
  return loaded ? <Settings loaded={loaded} /> : null;
}
