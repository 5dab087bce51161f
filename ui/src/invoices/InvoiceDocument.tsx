import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { InvoiceDocument as Document, InvoiceDocumentRow } from '../bridge/bridge';
import { t } from '../i18n/i18n';

/** Millimetres in CSS pixels (96 per inch). */
const MM = 96 / 25.4;
const PAGE_WIDTH = 210 * MM;

function Page({ children, page, total, document, pageRef, footerRef }: {
  children: ComponentChildren;
  page: number;
  total: number;
  document: Document;
  pageRef?: preact.Ref<HTMLElement>;
  footerRef?: preact.Ref<HTMLElement>;
}) {
  return (
    <section class="invoice-page" ref={pageRef} aria-label={t('invoiceDocument.page', { page, total })} data-testid="invoice-page">
      {children}
      <footer class="invoice-page-footer" ref={footerRef}>
        <p class="invoice-footer-text">
          <strong>{document.footer.name}</strong>
          {document.footer.details.map((detail) => ` · ${detail}`).join('')}
        </p>
        <p class="invoice-footer-page">{t('invoiceDocument.page', { page, total })}</p>
      </footer>
    </section>
  );
}

function Rows({ rows, class: extra }: { rows: InvoiceDocumentRow[]; class: string }) {
  return (
    <dl class={extra}>
      {rows.map((row) => (
        <div key={row.label}>
          <dt>{row.label}</dt>
          <dd>{row.value}</dd>
        </div>
      ))}
    </dl>
  );
}

/** The head of a page after the first: label and title on the left, customer, project and period on the right. */
function ContinuationHeader({ label, document }: { label: string; document: Document }) {
  return (
    <header class="invoice-continuation">
      <div>
        <p class="invoice-page-label">{label}</p>
        <p class="invoice-page-title">{document.title}</p>
      </div>
      <Rows rows={document.header.rows} class="invoice-meta" />
    </header>
  );
}

const NUMERIC_FROM = { groups: 2, details: 4 };

function Table({ head, rows, numericFrom, caption, foot }: {
  head: string[];
  rows: string[][];
  numericFrom: number;
  caption?: string;
  foot: ComponentChildren;
}) {
  const numeric = (column: number) => (column >= numericFrom ? 'numeric' : undefined);
  return (
    <table class="invoice-table">
      {caption && <caption>{caption}</caption>}
      <thead>
        <tr>
          {head.map((text, column) => (
            <th key={column} scope="col" class={numeric(column)}>
              {text}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {rows.map((row, index) => (
          <tr key={index}>
            {row.map((text, column) => (
              <td key={column} class={numeric(column)}>
                {text}
              </td>
            ))}
          </tr>
        ))}
      </tbody>
      <tfoot>{foot}</tfoot>
    </table>
  );
}

function Closing({ document, closingRef }: { document: Document; closingRef?: preact.Ref<HTMLDivElement> }) {
  const totals = document.totals;
  return (
    <div class="invoice-closing" ref={closingRef} data-testid="invoice-closing">
      <div class="invoice-totals">
        <p>
          <span class="invoice-total-label">{totals.netLabel}</span>
          <span data-testid="invoice-net">{totals.net}</span>
        </p>
        <p class="invoice-total-hint">{totals.netHint}</p>
        {totals.vatLabel && (
          <p>
            <span class="invoice-total-label">{totals.vatLabel}</span>
            <span>{totals.vat}</span>
          </p>
        )}
        <p class="invoice-grand">
          <span>{totals.totalLabel}</span>
          <span data-testid="invoice-gross">{totals.gross}</span>
        </p>
      </div>
      {document.notes.map((note) => (
        <p key={note} class="invoice-note">
          {note}
        </p>
      ))}
      <p class="invoice-payment">{document.payment}</p>
      {document.bankLine && <p class="invoice-bank">{document.bankLine}</p>}
    </div>
  );
}

/**
 * The invoice as A4 pages, as it is printed: the main page, the closing part on a page of its own when it
 * does not fit above the footer, then the timesheet pages. Scaled down to the space it has, never up.
 */
export function InvoiceDocument({ document }: { document: Document }) {
  const [closingPage, setClosingPage] = useState(false);
  const [scale, setScale] = useState(1);
  const outer = useRef<HTMLDivElement>(null);
  const mainPage = useRef<HTMLElement>(null);
  const footer = useRef<HTMLElement>(null);
  const closing = useRef<HTMLDivElement>(null);
  const groupCount = document.groups?.rows.length ?? 0;
  const lineCount = document.details?.rows.length ?? document.timesheetPages.reduce((sum, page) => sum + page.rows.length, 0);

  // Laid out with the closing part on the main page first; it moves when the page would overflow.
  useLayoutEffect(() => setClosingPage(false), [document.id, document.number, document.bankLine, lineCount, groupCount, document.timesheetMode]);
  useLayoutEffect(() => {
    if (closingPage || !mainPage.current || !footer.current || !closing.current) return;
    const zoom = scale || 1;
    const page = mainPage.current.getBoundingClientRect();
    // Nothing is laid out yet (or ever, without a display engine): nothing to decide.
    if (page.height === 0) return;
    const footerBottom = footer.current.getBoundingClientRect().bottom / zoom;
    const pageBottom = (page.top + 297 * MM * zoom) / zoom;
    const closingBottom = closing.current.getBoundingClientRect().bottom / zoom;
    if (footerBottom > pageBottom - 22 * MM + 0.5 || closingBottom + 20 * MM > footerBottom) setClosingPage(true);
  });

  useLayoutEffect(() => {
    const element = outer.current;
    if (!element) return;
    const fit = () => setScale(Math.min(1, element.clientWidth / PAGE_WIDTH) || 1);
    fit();
    const observer = new ResizeObserver(fit);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const sheets = document.timesheetPages;
  const total = 1 + (closingPage ? 1 : 0) + sheets.length;
  const firstSheet = closingPage ? 3 : 2;
  const detailsFrom = document.summary?.timesheetDetails[closingPage ? 1 : 0] ?? '';

  return (
    <div class="invoice-document-frame" ref={outer}>
      <div class="invoice-document" style={{ zoom: scale }} data-testid="invoice-document">
        <Page page={1} total={total} document={document} pageRef={mainPage} footerRef={footer}>
          <header class="invoice-letterhead">
            {document.logo ? <img class="invoice-logo" src={document.logo} alt="" /> : <span />}
            <address class="invoice-sender">
              <strong>{document.sender.name}</strong>
              {document.sender.lines.map((line) => (
                <span key={line}>{line}</span>
              ))}
            </address>
          </header>
          <div class="invoice-address-row">
            <div class="invoice-address">
              <p class="invoice-return">{document.returnLine}</p>
              <address>
                <strong>{document.recipient.name}</strong>
                {document.recipient.lines.map((line) => (
                  <span key={line}>{line}</span>
                ))}
              </address>
            </div>
            <Rows rows={document.meta} class="invoice-meta" />
          </div>
          <h3 class="invoice-title" data-testid="invoice-document-title">
            {document.title}
          </h3>
          <p class="invoice-intro">{document.intro}</p>
          {document.groups && (
            <>
              <h4 class="invoice-heading">{document.groups.heading}</h4>
              <Table
                head={document.groups.head}
                rows={document.groups.rows}
                numericFrom={NUMERIC_FROM.groups}
                foot={
                  <tr>
                    <th scope="row" colSpan={2} class="numeric">
                      {document.groups.foot[0]}
                    </th>
                    <td class="numeric">{document.groups.foot[1]}</td>
                    <td class="numeric">{document.groups.foot[2]}</td>
                    <td />
                    <td class="numeric">{document.groups.foot[3]}</td>
                  </tr>
                }
              />
            </>
          )}
          {document.details && (
            <Table
              caption={document.detailCaption}
              head={document.detailHead}
              rows={document.details.rows}
              numericFrom={NUMERIC_FROM.details}
              foot={
                <tr>
                  <th scope="row" colSpan={4} class="numeric">
                    {document.details.footLabel}
                  </th>
                  <td class="numeric">{document.details.footHours}</td>
                </tr>
              }
            />
          )}
          {document.summary && (
            <section class="invoice-summary-block" aria-label={document.summary.heading}>
              <h4 class="invoice-heading">{document.summary.heading}</h4>
              <Rows rows={[...document.summary.rows, { label: document.summary.timesheetLabel, value: detailsFrom }]} class="invoice-service-summary" />
            </section>
          )}
          {!closingPage && <Closing document={document} closingRef={closing} />}
        </Page>
        {closingPage && (
          <Page page={2} total={total} document={document}>
            <ContinuationHeader label={document.header.invoice} document={document} />
            <Closing document={document} />
          </Page>
        )}
        {sheets.map((sheet, index) => (
          <Page key={index} page={firstSheet + index} total={total} document={document}>
            <ContinuationHeader label={document.header.timesheet} document={document} />
            <Table
              caption={document.detailCaption}
              head={document.detailHead}
              rows={sheet.rows}
              numericFrom={NUMERIC_FROM.details}
              foot={sheet.foot.map((row) => (
                <tr key={row.label}>
                  <th scope="row" colSpan={4} class="numeric">
                    {row.label}
                  </th>
                  <td class="numeric">{row.hours}</td>
                </tr>
              ))}
            />
          </Page>
        ))}
      </div>
    </div>
  );
}
