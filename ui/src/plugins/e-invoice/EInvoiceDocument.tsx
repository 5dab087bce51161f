import type { EInvoiceCheckView, EInvoiceDocument, EInvoicePartyView } from '../../bridge/bridge';
import { t } from '../../i18n/i18n';

function Party({ title, party, testId }: { title: string; party: EInvoicePartyView; testId: string }) {
  return (
    <section class="einvoice-party" data-testid={testId} aria-label={title}>
      <h4>{title}</h4>
      {[party.name, party.street, party.place, party.vatId, party.email, party.phone]
        .filter((line) => line !== '')
        .map((line, index) => (
          <p key={index}>{line}</p>
        ))}
    </section>
  );
}

/** An e-invoice as a readable document: head data, parties, lines and totals, as the core wrote them. */
export function EInvoiceDocumentView({ document: doc, testId }: { document: EInvoiceDocument; testId: string }) {
  return (
    <article class="einvoice-document card" data-testid={testId} aria-label={doc.number}>
      <h3 data-testid={`${testId}-number`}>{doc.number}</h3>
      <dl class="einvoice-meta">
        <div>
          <dt>{t('eInvoice.invoiceDate')}</dt>
          <dd data-testid={`${testId}-date`}>{doc.issueDate}</dd>
        </div>
        {doc.dueDate && (
          <div>
            <dt>{t('eInvoice.due')}</dt>
            <dd>{doc.dueDate}</dd>
          </div>
        )}
        <div>
          <dt>{t('eInvoice.currency')}</dt>
          <dd>{doc.currency}</dd>
        </div>
        <div>
          <dt>{t('eInvoice.buyerReference')}</dt>
          <dd>{doc.buyerReference}</dd>
        </div>
      </dl>
      <div class="einvoice-parties">
        <Party title={t('eInvoice.seller')} party={doc.seller} testId={`${testId}-seller`} />
        <Party title={t('eInvoice.buyer')} party={doc.buyer} testId={`${testId}-buyer`} />
      </div>
      <h4>{t('eInvoice.lineItems')}</h4>
      {doc.lines.length === 0 ? (
        <p class="hint">{t('eInvoice.noLines')}</p>
      ) : (
        <table class="einvoice-lines" data-testid={`${testId}-lines`}>
          <caption class="visually-hidden">{t('eInvoice.lineItems')}</caption>
          <thead>
            <tr>
              <th scope="col">{t('eInvoice.colDescription')}</th>
              <th scope="col">{t('eInvoice.qty')}</th>
              <th scope="col">{t('eInvoice.unitPrice')}</th>
              <th scope="col">{t('eInvoice.vat')}</th>
              <th scope="col">{t('eInvoice.net')}</th>
            </tr>
          </thead>
          <tbody>
            {doc.lines.map((line, index) => (
              <tr key={`${line.id}-${index}`}>
                <td>{line.description}</td>
                <td>{line.quantity}</td>
                <td>{line.unitPrice}</td>
                <td>{line.vat}</td>
                <td>{line.net}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <dl class="einvoice-totals">
        <div>
          <dt>{t('eInvoice.net')}</dt>
          <dd>{doc.net}</dd>
        </div>
        <div>
          <dt>{doc.vatLabel}</dt>
          <dd>{doc.vat}</dd>
        </div>
        <div class="einvoice-due">
          <dt>{t('eInvoice.amountDue')}</dt>
          <dd data-testid={`${testId}-due`}>{doc.due}</dd>
        </div>
      </dl>
      {doc.exemptionReason && <p class="hint">{doc.exemptionReason}</p>}
    </article>
  );
}

/** The check's verdict: the summary, the open items and the disclaimer under it. */
export function EInvoiceCheck({ check, testId }: { check: EInvoiceCheckView; testId: string }) {
  return (
    <div class={`einvoice-check ${check.valid ? 'is-valid' : 'is-open'}`} data-testid={testId} role="status">
      <p class="einvoice-check-summary">{check.summary}</p>
      {check.issues.length > 0 && (
        <ul>
          {check.issues.map((issue) => (
            <li key={issue.code} data-code={issue.code}>
              {issue.message}
            </li>
          ))}
        </ul>
      )}
      <p class="hint">{check.disclaimer}</p>
    </div>
  );
}
