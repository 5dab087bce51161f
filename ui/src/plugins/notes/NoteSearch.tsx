import { useState } from 'preact/hooks';
import type { NoteSearchResult } from '../../bridge/bridge';
import { Icon } from '../../components/Icon';
import { t } from '../../i18n/i18n';
import { useView } from '../../services/views';

/** The notes' search box: ranked, typo-tolerant results from the core; choosing one opens its note. */
export function NoteSearch({ onChoose }: { onChoose: (noteId: string) => void }) {
  const [query, setQuery] = useState('');
  const [open, setOpen] = useState(false);
  const [highlighted, setHighlighted] = useState(0);
  const active = open && query.trim() !== '';
  const results: NoteSearchResult[] = useView('query.noteSearch', { query }, ['plugins', 'projects'], active).data ?? [];
  const current = Math.min(highlighted, Math.max(0, results.length - 1));

  const choose = (result: NoteSearchResult) => {
    setQuery('');
    setOpen(false);
    onChoose(result.noteId);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      if (results.length === 0) return;
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      setHighlighted((current + step + results.length) % results.length);
    } else if (event.key === 'Enter') {
      const result = results[current];
      if (active && result) {
        event.preventDefault();
        choose(result);
      }
    } else if (event.key === 'Escape') {
      // Closes the list, then clears the query; the panel closes only when there is nothing left.
      if (active) {
        event.preventDefault();
        event.stopPropagation();
        setOpen(false);
      } else if (query) {
        event.preventDefault();
        event.stopPropagation();
        setQuery('');
      }
    }
  };

  return (
    <div class="note-search">
      <div class="search-box">
        <Icon name="magnifying-glass" />
        <input
          type="search"
          class="input"
          value={query}
          placeholder={t('notes.searchPlaceholder')}
          aria-label={t('notes.searchPlaceholder')}
          aria-controls={active && results.length > 0 ? 'note-search-results' : undefined}
          aria-activedescendant={active && results.length > 0 ? `note-search-result-${current}` : undefined}
          onInput={(event) => {
            setQuery(event.currentTarget.value);
            setHighlighted(0);
            setOpen(true);
          }}
          onKeyDown={onKeyDown}
          data-testid="note-search"
        />
      </div>
      {active && (
        <div class="search-popup" data-testid="note-search-popup">
          {results.length > 0 && (
          <ul id="note-search-results" role="listbox" aria-label={t('notes.searchPlaceholder')} class="search-results">
            {results.map((result, index) => (
              <li
                key={result.noteId}
                id={`note-search-result-${index}`}
                role="option"
                aria-selected={index === current}
                class={`search-result${index === current ? ' active' : ''}`}
                onMouseDown={(event) => event.preventDefault()}
                onClick={() => choose(result)}
                data-testid="note-search-result"
              >
                <span class="search-result-title">
                  {result.title.map((part, at) => (part.hit ? <mark key={at}>{part.text}</mark> : part.text))}
                </span>
                {result.context && <span class="hint"> · {result.context}</span>}
                {result.snippet && <span class="search-result-snippet">{result.snippet}</span>}
                {result.keyword && <span class="hint">{result.keyword}</span>}
              </li>
            ))}
          </ul>
          )}
          {results.length === 0 && <p class="hint">{t('notes.search.nothingFound', { query })}</p>}
          <p class="search-footer hint" aria-hidden="true">
            <kbd>↑↓</kbd> {t('notes.search.select')} <kbd>↵</kbd> {t('notes.search.open')} <kbd>Esc</kbd> {t('notes.search.close')}
          </p>
        </div>
      )}
    </div>
  );
}
