import { useEffect, useState } from 'preact/hooks';
import { invoke, type TagManagerRow, type TagManagerView } from '../../bridge/bridge';
import { language, t } from '../../i18n/i18n';
import { confirm } from '../../services/confirm';
import { guard } from '../../services/guard';
import { notify } from '../../services/notices';
import { useView } from '../../services/views';
import type { PluginPanelProps } from '../views';

type Sort = 'name' | 'color' | 'usage';

/** The tag manager: the global filter, the tags with their names, colours and usage, and templates. */
export function TaggingPanel(_props: PluginPanelProps) {
  const [search, setSearch] = useState('');
  const [sort, setSort] = useState<Sort>('name');
  const [unusedOnly, setUnusedOnly] = useState(false);
  const [newName, setNewName] = useState('');
  const manager = useView('query.tagManager', { search, sort, unusedOnly }, ['plugins', 'entries']);
  const view = manager.data;
  if (!view) return <div class="panel-loading" />;
  const locked = !view.writable;

  const create = async () => {
    const done = await guard(() => invoke('core.createTag', { name: newName }));
    if (done.ok) setNewName('');
  };

  return (
    <div class="tagging-panel" data-testid="tagging-panel">
      {view.readOnlyNotice && (
        <p class="notice notice-info" role="status" data-testid="tagging-read-only">
          {view.readOnlyNotice}
        </p>
      )}
      <FilterSection view={view} locked={locked} />
      <section aria-labelledby="tagging-your-tags">
        <h3 id="tagging-your-tags">{t('tagging.yourTags')}</h3>
        <form
          class="tagging-create"
          onSubmit={(event) => {
            event.preventDefault();
            if (newName.trim()) void create();
          }}
        >
          <input
            type="text"
            value={newName}
            aria-label={t('tagging.newTagName')}
            placeholder={t('tagging.namePlaceholder')}
            disabled={locked}
            data-testid="tagging-new-name"
            onInput={(event) => setNewName(event.currentTarget.value)}
          />
          <button type="submit" class="button" disabled={locked || !newName.trim()} data-testid="tagging-create">
            {t('tagging.createTag')}
          </button>
        </form>
        <div class="tagging-toolbar">
          <input
            type="search"
            value={search}
            aria-label={t('tagging.search')}
            placeholder={t('tagging.search')}
            data-testid="tagging-search"
            onInput={(event) => setSearch(event.currentTarget.value)}
          />
          <label>
            {t('tagging.sortOrder')}
            <select value={sort} data-testid="tagging-sort" onChange={(event) => setSort(event.currentTarget.value as Sort)}>
              <option value="name">{t('tagging.sortName')}</option>
              <option value="color">{t('tagging.sortColor')}</option>
              <option value="usage">{t('tagging.sortUsage')}</option>
            </select>
          </label>
          <label class="switch">
            <input
              type="checkbox"
              role="switch"
              checked={unusedOnly}
              data-testid="tagging-unused"
              onChange={(event) => setUnusedOnly(event.currentTarget.checked)}
            />
            {t('tagging.unusedOnly')}
          </label>
        </div>
        {view.empty ? (
          <p class="empty-state" data-testid="tagging-empty">
            {view.empty}
          </p>
        ) : (
          <ul class="tagging-rows" data-testid="tagging-rows">
            {view.rows.map((row) => (
              <TagRow key={row.id} row={row} view={view} locked={locked} />
            ))}
          </ul>
        )}
      </section>
      <Templates view={view} locked={locked} />
    </div>
  );
}

function FilterSection({ view, locked }: { view: TagManagerView; locked: boolean }) {
  const { chips, note } = view.filter;
  return (
    <section aria-labelledby="tagging-filter">
      <h3 id="tagging-filter">{t('tagging.globalFilter')}</h3>
      <p class="hint">{t('tagging.globalFilterHint')}</p>
      <div class="tag-chips" role="group" aria-labelledby="tagging-filter">
        {chips.map((chip) => (
          <button
            key={chip.tagId}
            type="button"
            class={`tag-chip${chip.checked ? ' tag-chip-on' : ''}`}
            style={{ '--tag-hue': String(chip.hue) }}
            aria-pressed={chip.checked}
            disabled={locked}
            data-testid={`tagging-filter-${chip.tagId}`}
            onClick={() => void guard(() => invoke('core.toggleFilterTag', { tagId: chip.tagId }))}
          >
            {chip.name}
          </button>
        ))}
      </div>
      {note && (
        <div class="tagging-filter-note">
          <p role="status" data-testid="tagging-filter-note">
            {note}
          </p>
          <button type="button" class="button" disabled={locked} data-testid="tagging-reset-filter" onClick={() => void guard(() => invoke('core.resetTagFilter', {}))}>
            {t('tagging.resetFilter')}
          </button>
        </div>
      )}
    </section>
  );
}

function TagRow({ row, view, locked }: { row: TagManagerRow; view: TagManagerView; locked: boolean }) {
  const [name, setName] = useState(row.name);
  useEffect(() => setName(row.name), [row.name]);

  const rename = async () => {
    if (name === row.name) return;
    const done = await guard(() => invoke('core.renameTag', { tagId: row.id, name }));
    // A refused name is put back; an accepted one comes back trimmed with the next view.
    if (!done.ok) setName(row.name);
  };

  const archive = async () => {
    const archiving = !row.archived;
    const sure = await confirm({
      title: t(archiving ? 'tagging.archiveTitle' : 'tagging.restoreTitle'),
      message: t(archiving ? 'tagging.archiveText' : 'tagging.restoreText', { name: row.name }),
      confirmLabel: t(archiving ? 'tagging.archive' : 'tagging.restore'),
      cancelLabel: t('common.cancel'),
      icon: archiving ? 'archive' : 'arrow-counter-clockwise',
    });
    if (sure) await guard(() => invoke('core.archiveTag', { tagId: row.id, archived: archiving }));
  };

  return (
    <li class="tagging-row" data-testid={`tagging-row-${row.id}`} style={{ '--tag-hue': String(row.hue) }}>
      <input
        type="text"
        value={name}
        aria-label={t('tagging.tagName')}
        disabled={locked}
        data-testid={`tagging-name-${row.id}`}
        onInput={(event) => setName(event.currentTarget.value)}
        onBlur={() => void rename()}
        onKeyDown={(event) => {
          if (event.key === 'Enter') event.currentTarget.blur();
        }}
      />
      <div class="tagging-colors" role="group" aria-label={t('tagging.sortColor')}>
        {view.colors.map((color) => (
          <button
            key={color.hue}
            type="button"
            class="tagging-color"
            style={{ '--tag-hue': String(color.hue) }}
            aria-label={color.label}
            title={color.label}
            aria-pressed={color.hue === row.hue}
            disabled={locked}
            data-testid={`tagging-color-${row.id}-${color.hue}`}
            onClick={() => void guard(() => invoke('core.recolourTag', { tagId: row.id, hue: color.hue }))}
          />
        ))}
      </div>
      <span class="tagging-usage">{row.usageText}</span>
      {row.archived && <span class="badge">{t('tagging.archivedBadge')}</span>}
      <button type="button" class="button" disabled={locked} data-testid={`tagging-archive-${row.id}`} onClick={() => void archive()}>
        {t(row.archived ? 'tagging.restore' : 'tagging.archive')}
      </button>
    </li>
  );
}

function Templates({ view, locked }: { view: TagManagerView; locked: boolean }) {
  const [open, setOpen] = useState(false);
  const [chosen, setChosen] = useState<string[]>([]);
  // The templates are the language's own: a switch starts the choice afresh.
  const lang = language.value;
  useEffect(() => setChosen([]), [lang]);

  const add = async () => {
    const done = await guard(() => invoke('core.addTemplateTags', { templateIds: chosen }));
    if (done.ok) {
      notify.success(done.value.notice);
      setChosen([]);
    }
  };

  return (
    <section
      aria-labelledby="tagging-templates"
      onKeyDown={(event) => {
        if (open && event.key === 'Escape') {
          event.stopPropagation();
          setOpen(false);
        }
      }}
    >
      <h3 id="tagging-templates">{t('tagging.templates')}</h3>
      <button type="button" class="button" aria-expanded={open} data-testid="tagging-templates-toggle" onClick={() => setOpen(!open)}>
        {t(open ? 'tagging.closeTemplates' : 'tagging.openTemplates')}
      </button>
      {open && (
        <div class="tagging-templates" data-testid="tagging-templates">
          <p class="hint">{t('tagging.templatesHint')}</p>
          {view.templates.map((group) => (
            <fieldset key={group.name}>
              <legend>{group.name}</legend>
              {group.items.map((item) => (
                <label key={item.id} class="tagging-template" style={{ '--tag-hue': String(item.hue) }}>
                  <input
                    type="checkbox"
                    checked={chosen.includes(item.id)}
                    disabled={locked || item.exists}
                    data-testid={`tagging-template-${item.id}`}
                    onChange={(event) =>
                      setChosen(event.currentTarget.checked ? [...chosen, item.id] : chosen.filter((id) => id !== item.id))
                    }
                  />
                  {item.name}
                  {item.exists && <span class="hint"> {t('tagging.alreadyExists')}</span>}
                </label>
              ))}
            </fieldset>
          ))}
          <button type="button" class="button button-primary" disabled={locked || chosen.length === 0} data-testid="tagging-templates-add" onClick={() => void add()}>
            {t('tagging.addSelected')}
          </button>
        </div>
      )}
    </section>
  );
}
