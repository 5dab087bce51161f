import { useRef, useState } from 'preact/hooks';
import { invoke, type EInvoiceRead } from '../../bridge/bridge';
import { Icon } from '../../components/Icon';
import { t } from '../../i18n/i18n';
import { refusalMessage } from '../../services/guard';
import { EInvoiceCheck, EInvoiceDocumentView } from './EInvoiceDocument';

/** The largest file read; a larger one is refused before it is read at all. */
const READ_LIMIT_BYTES = 52_428_800;

export interface OpenedFile {
  name: string;
  read: EInvoiceRead;
}

/** The view tab: a received XML file read on the core's worker and shown with its check. */
export function EInvoiceViewer({ opened, setOpened }: { opened: OpenedFile | null; setOpened: (file: OpenedFile | null) => void }) {
  const [error, setError] = useState<string | null>(null);
  const [over, setOver] = useState(false);
  const input = useRef<HTMLInputElement>(null);

  const open = async (file: File) => {
    setError(null);
    if (file.size > READ_LIMIT_BYTES) {
      setError(t('eInvoice.error.FILE_TOO_LARGE'));
      return;
    }
    try {
      const read = await invoke('query.readEInvoice', { content: await file.text() });
      if (read.ok) setOpened({ name: file.name, read });
      else setError(read.errorMessage);
    } catch (reason) {
      setError(refusalMessage(reason));
    }
  };

  const read = opened?.read;
  return (
    <div class="einvoice-viewer">
      <h3>{t('eInvoice.viewTitle')}</h3>
      <p class="hint">{t('eInvoice.viewIntro')}</p>
      <div
        class={`einvoice-drop ${over ? 'is-over' : ''}`}
        data-testid="einvoice-drop"
        onDragOver={(event) => {
          event.preventDefault();
          setOver(true);
        }}
        onDragLeave={() => setOver(false)}
        onDrop={(event) => {
          event.preventDefault();
          setOver(false);
          const file = event.dataTransfer?.files[0];
          if (file) void open(file);
        }}
        onClick={(event) => {
          if (event.target === event.currentTarget) input.current?.click();
        }}
      >
        <Icon name="file-arrow-up" />
        <p>{t('eInvoice.dropZone')}</p>
        <button type="button" class="button" onClick={() => input.current?.click()} data-testid="einvoice-choose">
          {t('eInvoice.chooseFile')}
        </button>
        <input
          ref={input}
          type="file"
          class="visually-hidden"
          tabIndex={-1}
          aria-hidden="true"
          accept=".xml,application/xml,text/xml"
          data-testid="einvoice-file"
          onChange={(event) => {
            const file = event.currentTarget.files?.[0];
            event.currentTarget.value = '';
            if (file) void open(file);
          }}
        />
        <p class="hint">
          <span class="badge">{t('eInvoice.formatUbl')}</span> <span class="badge">{t('eInvoice.formatCii')}</span>
        </p>
        <p class="hint">{t('eInvoice.localOnly')}</p>
      </div>
      {error && (
        <p class="notice notice-error" role="alert" data-testid="einvoice-read-error">
          {error}
        </p>
      )}
      {opened && read?.document && read.check && (
        <div class="einvoice-read">
          <EInvoiceDocumentView document={read.document} testId="einvoice-received" />
          <aside class="einvoice-read-side">
            <section class="card" aria-labelledby="einvoice-file-title">
              <h4 id="einvoice-file-title">{t('eInvoice.fileTitle')}</h4>
              <p data-testid="einvoice-file-name">{t('eInvoice.fileName', { name: opened.name })}</p>
              <button type="button" class="button" onClick={() => setOpened(null)} data-testid="einvoice-close">
                {t('eInvoice.close')}
              </button>
            </section>
            <section class="card" aria-labelledby="einvoice-validation-title">
              <h4 id="einvoice-validation-title">{t('eInvoice.validation')}</h4>
              <EInvoiceCheck check={read.check} testId="einvoice-received-check" />
            </section>
          </aside>
        </div>
      )}
    </div>
  );
}
