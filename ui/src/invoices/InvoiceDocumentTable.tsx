import type { InvoiceDocument } from '../bridge/bridge';
import { t } from '../i18n/i18n';

/** The invoice's data as a plain table: its line items, then the totals. */
export function InvoiceDocumentTable({ document }: { document: InvoiceDocument }) {
  return (
    <div class="invoice-document" data-testid="invoice-document">
      <dl class="invoice-facts">
        <div>
          <dt>{t('invoices.overview.customer')}</dt>
          <dd>{document.customer}</dd>
        </div>
        <div>
          <dt>{t('invoices.overview.project')}</dt>
          <dd>{document.project}</dd>
        </div>
        <div>
          <dt>{t('invoices.overview.date')}</dt>
          <dd>{document.issueDate}</dd>
        </div>
      </dl>
      <table class="data-table">
        <thead>
          <tr>
            <th scope="col">{t('invoices.preview.serviceDate')}</th>
            <th scope="col">{t('invoices.preview.description')}</th>
            <th scope="col">{t('invoices.preview.activity')}</th>
            <th scope="col" class="numeric">
              {t('invoices.preview.hours')}
            </th>
          </tr>
        </thead>
        <tbody>
          {document.lines.map((line, index) => (
            <tr key={index}>
              <td>{line.date}</td>
              <td>{line.description}</td>
              <td>{line.activity}</td>
              <td class="numeric">{line.hours}</td>
            </tr>
          ))}
        </tbody>
        <tfoot>
          <tr>
            <th scope="row" colSpan={3}>
              {t('invoices.panel.billed')}
            </th>
            <td class="numeric">{document.billed}</td>
          </tr>
          <tr>
            <th scope="row" colSpan={3}>
              {t('invoices.preview.net')}
            </th>
            <td class="numeric" data-testid="invoice-net">
              {document.net}
            </td>
          </tr>
          {document.vatLabel && (
            <tr>
              <th scope="row" colSpan={3}>
                {document.vatLabel}
              </th>
              <td class="numeric">{document.vat}</td>
            </tr>
          )}
          <tr>
            <th scope="row" colSpan={3}>
              {t('invoices.preview.gross')}
            </th>
            <td class="numeric" data-testid="invoice-gross">
              {document.gross}
            </td>
          </tr>
        </tfoot>
      </table>
    </div>
  );
}
