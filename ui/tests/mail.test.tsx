import { describe, expect, it } from 'vitest';
import type { PluginPanel, PluginSettingsSection } from '../src/bridge/bridge';
import { NoticeHost } from '../src/components/NoticeHost';
import { MailComposePanel } from '../src/plugins/mail/MailComposePanel';
import { MailPanel } from '../src/plugins/mail/MailPanel';
import { MailSettingsSection } from '../src/plugins/mail/MailSettingsSection';
import type { MailPanelView, MailSettingsView, MailStatus } from '../src/plugins/mail/types';
import { byTestId, choose, click, installBridge, mount, need, refusal, typeInto, waitFor } from './helpers';

const panel = (id: string, view: string): PluginPanel => ({
  key: `tallyhour.mail:${id}`,
  pluginId: 'tallyhour.mail',
  id,
  title: 'Email sending',
  view,
  icon: 'paper-plane-tilt',
  navHidden: id === 'compose',
  compact: false,
  wide: true,
  contentLayout: 'workspace',
  guideTopicId: '',
});

const ready: MailStatus = {
  key: 'ready',
  tone: 'success',
  title: 'Ready (desktop app sends directly)',
  detail: 'mail.example.org:587 · max@example.org',
  focus: '',
  sendingTitle: 'Sending …',
  sendingDetail: 'mail.example.org:587',
};

const composing: MailPanelView = {
  status: ready,
  configured: true,
  invoices: [
    { id: 'i1', number: 'RE-1', customer: 'ACME', project: 'Website', sentLine: '', canceled: false, sent: false, sentTooltip: '', date: 'Jan 1, 2026', total: '€10.00' },
  ],
  offset: 0,
  invoiceCount: 1,
  emptyText: null,
  blindCopy: 'A blind copy always goes to max@example.org.',
  selectedId: 'i1',
  sent: null,
  prefill: {
    to: 'a@x.de',
    subject: 'Invoice RE-1',
    text: 'Hello',
    pdf: true,
    xml: { offered: false, valid: false, remark: '' },
    xmlTicked: false,
    unresolved: '',
  },
};

const sentView: MailPanelView = {
  ...composing,
  prefill: null,
  sent: { title: 'Invoice RE-1 (sent)', headline: 'Sent on Feb 2, 2026 to a@x.de', details: null, text: 'Hello', note: null },
};

const request = { smtp: { password: 'pw' }, to: ['a@x.de'], attachments: [{ filename: 'Invoice-RE-1.pdf' }] };

describe('mail panel', () => {
  it('sends the invoice the core prepared and reports the outcome back', async () => {
    let view = composing;
    const bridge = installBridge({
      'core.mailViewOpened': () => null,
      'query.mailPanel': () => view,
      'query.mailDraft': () => ({ blocker: '', unresolved: '' }),
      'query.mailInvoiceRequest': () => ({ request, attachments: ['Invoice-RE-1.pdf'] }),
      mail_send: () => ({ recipients: 2 }),
      'core.mailInvoiceOutcome': () => {
        view = sentView;
        return 'Invoice RE-1 sent to a@x.de.';
      },
    });
    const root = mount(<MailPanel panel={panel('mail', 'MailPanel')} params={{}} />);
    await waitFor(() => byTestId('mail-composer', root));
    await typeInto(need<HTMLInputElement>('mail-subject', root), 'Invoice RE-1 {{x}}');
    await click(need('mail-send', root));
    await waitFor(() => byTestId('mail-sent', root));
    expect(bridge.calls('mail_send')).toEqual([{ request }]);
    expect(bridge.calls('core.mailInvoiceOutcome')).toEqual([
      {
        invoiceId: 'i1',
        to: 'a@x.de',
        subject: 'Invoice RE-1 {{x}}',
        text: 'Hello',
        pdf: true,
        xml: false,
        attachments: ['Invoice-RE-1.pdf'],
        outcome: { sent: true, mock: false },
      },
    ]);
    expect(need('mail-sent-headline', root).textContent).toBe('Invoice RE-1 sent to a@x.de.');
  });

  it('shows a failed send as a danger note and keeps what was typed', async () => {
    const bridge = installBridge({
      'core.mailViewOpened': () => null,
      'query.mailPanel': () => composing,
      'query.mailDraft': () => ({ blocker: '', unresolved: '' }),
      'query.mailInvoiceRequest': () => ({ request, attachments: ['Invoice-RE-1.pdf'] }),
      mail_send: () => {
        throw { error: 'recipientRejected', recipient: 'b@y.de' };
      },
      'core.mailInvoiceOutcome': () => {
        throw refusal('recipientRejected', 'The server rejects the recipient b@y.de.');
      },
    });
    const root = mount(<MailPanel panel={panel('mail', 'MailPanel')} params={{}} />);
    await waitFor(() => byTestId('mail-composer', root));
    await typeInto(need<HTMLTextAreaElement>('mail-text', root), 'My own words');
    await click(need('mail-send', root));
    const note = await waitFor(() => byTestId('mail-result', root));
    expect(note.textContent).toBe('The server rejects the recipient b@y.de.');
    expect(note.getAttribute('role')).toBe('alert');
    expect(bridge.calls('core.mailInvoiceOutcome')[0]!.outcome).toEqual({ failure: { error: 'recipientRejected', recipient: 'b@y.de' } });
    expect(need<HTMLTextAreaElement>('mail-text', root).value).toBe('My own words');
    expect(need<HTMLButtonElement>('mail-send', root).disabled).toBe(false);
  });

  it('offers the XRechnung row as the core decides it', async () => {
    const cases: { name: string; xml: { offered: boolean; valid: boolean; remark: string }; ticked: boolean; shown: boolean; disabled: boolean }[] = [
      { name: 'e-invoice off', xml: { offered: false, valid: false, remark: '' }, ticked: false, shown: false, disabled: false },
      { name: 'complete', xml: { offered: true, valid: true, remark: '' }, ticked: true, shown: true, disabled: false },
      { name: 'open items', xml: { offered: true, valid: false, remark: '(required details missing, see e-invoice)' }, ticked: false, shown: true, disabled: true },
    ];
    for (const c of cases) {
      const view: MailPanelView = { ...composing, prefill: { ...composing.prefill!, xml: c.xml, xmlTicked: c.ticked } };
      const bridge = installBridge({
        'core.mailViewOpened': () => null,
        'query.mailPanel': () => view,
        'query.mailDraft': () => ({ blocker: '', unresolved: '' }),
        'query.mailInvoiceRequest': () => ({ request, attachments: [] }),
        mail_send: () => ({}),
        'core.mailInvoiceOutcome': () => 'sent',
      });
      const root = mount(<MailPanel panel={panel('mail', 'MailPanel')} params={{}} />);
      await waitFor(() => byTestId('mail-composer', root));
      const row = byTestId('mail-attach-xml', root) as HTMLInputElement | null;
      expect(row !== null, c.name).toBe(c.shown);
      if (row) {
        expect(row.checked, c.name).toBe(c.ticked);
        expect(row.disabled, c.name).toBe(c.disabled);
        expect(row.parentElement!.textContent, c.name).toBe(`XRechnung (XML)${c.xml.remark ? ` ${c.xml.remark}` : ''}`);
      }
      await click(need('mail-send', root));
      await waitFor(() => bridge.calls('query.mailInvoiceRequest').length === 1);
      expect(bridge.calls('query.mailInvoiceRequest')[0]!.xml, c.name).toBe(c.ticked);
    }
  });

  it('shows the blocker only while configured, and never sends past it', async () => {
    let view: MailPanelView = { ...composing, configured: false };
    const bridge = installBridge({
      'core.mailViewOpened': () => null,
      'query.mailPanel': () => view,
      'query.mailDraft': ({ to }) => ({ blocker: to ? '' : 'Please enter at least one recipient.', unresolved: '' }),
    });
    let root = mount(<MailPanel panel={panel('mail', 'MailPanel')} params={{}} />);
    await waitFor(() => byTestId('mail-composer', root));
    await typeInto(need<HTMLInputElement>('mail-to', root), '');
    await waitFor(() => need<HTMLButtonElement>('mail-send', root).disabled);
    expect(byTestId('mail-blocker', root)).toBeNull();
    view = composing;
    root = mount(<MailPanel panel={panel('mail', 'MailPanel')} params={{}} />);
    await waitFor(() => byTestId('mail-composer', root));
    await typeInto(need<HTMLInputElement>('mail-to', root), '');
    const blocker = await waitFor(() => byTestId('mail-blocker', root));
    expect(blocker.textContent).toBe('Please enter at least one recipient.');
    await click(need('mail-send', root));
    expect(bridge.calls('query.mailInvoiceRequest')).toEqual([]);
  });
});

describe('compose panel', () => {
  const compose = {
    id: 'compose-1-1',
    to: ['a@x.de'],
    cc: [],
    subject: 'Reminder',
    text: 'Please pay.',
    attachments: [
      { filename: 'a.pdf', contentType: 'application/pdf', contentBase64: 'QUJD' },
      { filename: 'b.pdf', contentType: 'application/pdf', contentBase64: 'REVG', selected: false },
    ],
  };
  const handlers = () => ({
    'core.mailViewOpened': () => null,
    'query.mailComposeView': () => ({
      attachments: [
        { filename: 'a.pdf', size: '1 KB', selected: true },
        { filename: 'b.pdf', size: '1 KB', selected: false },
      ],
      blindCopy: 'A blind copy always goes to max@example.org.',
      status: ready,
      configured: true,
    }),
    'query.mailDraft': () => ({ blocker: '', unresolved: '' }),
    'query.mailComposeRequest': ({ to, cc }: Record<string, unknown>) => ({ request: { to: [to], cc: cc ? [cc] : [], attachments: [] } }),
    mail_send: () => ({ recipients: 2 }),
    'core.mailComposeDone': () => true,
  });

  it('sends the ticked attachments only and completes once', async () => {
    const bridge = installBridge(handlers());
    const root = mount(<MailComposePanel panel={panel('compose', 'MailComposePanel')} params={{ compose }} />);
    await waitFor(() => byTestId('mail-compose', root));
    expect(need<HTMLInputElement>('mail-compose-to', root).value).toBe('a@x.de');
    await typeInto(need<HTMLInputElement>('mail-compose-cc', root), 'c@z.de');
    await click(need('mail-compose-send', root));
    await waitFor(() => bridge.calls('core.mailComposeDone').length === 1);
    expect(bridge.calls('mail_send')[0]!.request).toEqual({
      to: ['a@x.de'],
      cc: ['c@z.de'],
      attachments: [{ filename: 'a.pdf', contentType: 'application/pdf', contentBase64: 'QUJD' }],
    });
    expect(bridge.calls('core.mailComposeDone')[0]).toEqual({
      composeId: 'compose-1-1',
      result: { sent: true, mock: false, to: ['a@x.de'], cc: ['c@z.de'] },
    });
    await waitFor(() => need<HTMLButtonElement>('mail-compose-cancel', root).disabled);
    await click(need('mail-compose-cancel', root));
    expect(bridge.calls('core.mailComposeDone')).toHaveLength(1);
  });

  it('keeps the compose open after a failure and cancels as not sent', async () => {
    const bridge = installBridge({
      ...handlers(),
      mail_send: () => {
        throw { error: 'authFailed' };
      },
      'query.mailFailure': ({ failure }) =>
        (failure as { error: string }).error === 'authFailed' ? 'Sign-in rejected.' : 'Sending failed unexpectedly.',
    });
    const root = mount(
      <>
        <MailComposePanel panel={panel('compose', 'MailComposePanel')} params={{ compose }} />
        <NoticeHost />
      </>,
    );
    await waitFor(() => byTestId('mail-compose', root));
    await click(need('mail-compose-send', root));
    const note = await waitFor(() => byTestId('mail-result', root));
    expect(note.textContent).toBe('Sign-in rejected.');
    expect(bridge.calls('core.mailComposeDone')).toEqual([]);
    await click(need('mail-compose-cancel', root));
    expect(bridge.calls('core.mailComposeDone')).toEqual([{ composeId: 'compose-1-1', result: { sent: false } }]);
  });

  it('says so when opened without a message', async () => {
    installBridge({ 'core.mailViewOpened': () => null });
    const root = mount(<MailComposePanel panel={panel('compose', 'MailComposePanel')} params={{}} />);
    expect(need('mail-compose-empty', root).textContent).toBe('No message to send. This window opens from other areas, e.g. from dunning.');
  });
});

describe('mail settings', () => {
  const section: PluginSettingsSection = { key: 'plugin:tallyhour.mail:email', pluginId: 'tallyhour.mail', id: 'email', label: 'Email', hint: '', icon: 'paper-plane-tilt', view: 'MailSettingsSection', keywords: [] } as unknown as PluginSettingsSection;
  const loaded: MailSettingsView = {
    form: { fromName: 'Max', fromAddress: 'max@example.org', replyTo: '', smtpHost: 'mail.example.org', smtpSecurity: 'starttls', smtpPort: 587, smtpUser: 'max', subjectTemplate: 'S', bodyTemplate: 'B' },
    password: '',
    persistent: false,
    encrypted: false,
    passwordHint: 'Stays in this app only and never ends up in a backup. Many providers require an app password.',
    defaults: { subject: 'Invoice {{invoiceNumber}} from {{companyName}}', body: 'Hello,' },
    placeholders: [{ name: '{{invoiceNumber}}', description: 'Invoice number' }],
    check: { problems: [], hints: {}, errors: {} },
    status: ready,
  };

  it('lets the port follow the encryption only from its default, and saves the form with the password', async () => {
    const bridge = installBridge({
      'core.mailViewOpened': () => null,
      'query.mailSettings': () => loaded,
      'query.mailSettingsCheck': () => loaded.check,
      'core.saveMailSettings': ({ form, password, persistent }) => ({ ...loaded, form, password, persistent }),
      'query.mailVerifyRequest': () => ({ smtp: { host: 'mail.example.org' } }),
      mail_verify: () => ({}),
    });
    const root = mount(<MailSettingsSection section={section} />);
    await waitFor(() => byTestId('mail-settings', root));
    expect(need<HTMLButtonElement>('mail-test-connection', root).disabled).toBe(true);
    expect(byTestId('mail-unsaved', root)).toBeNull();
    await choose(need<HTMLSelectElement>('mail-smtp-security', root), 'ssl');
    expect(need<HTMLSelectElement>('mail-smtp-port', root).value).toBe('465');
    await choose(need<HTMLSelectElement>('mail-smtp-port', root), '2525');
    await choose(need<HTMLSelectElement>('mail-smtp-security', root), 'starttls');
    expect(need<HTMLSelectElement>('mail-smtp-port', root).value).toBe('2525');
    await click(need('mail-restore-template', root));
    await typeInto(need<HTMLInputElement>('mail-smtp-password', root), 'pw');
    await click(need('mail-persistent', root));
    expect(need('mail-unsaved', root).textContent).toBe('Unsaved changes');
    await click(need('mail-test-connection', root));
    const note = await waitFor(() => byTestId('mail-settings-result', root));
    expect(note.textContent).toBe('Connection and sign-in successful.');
    // The test saved first: nothing is left unsaved.
    expect(byTestId('mail-unsaved', root)).toBeNull();
    expect(bridge.calls('core.saveMailSettings')).toEqual([
      {
        form: { ...loaded.form, smtpSecurity: 'starttls', smtpPort: 2525, subjectTemplate: loaded.defaults.subject, bodyTemplate: loaded.defaults.body },
        password: 'pw',
        persistent: true,
        notice: false,
      },
    ]);
    expect(bridge.calls('mail_verify')).toEqual([{ smtp: { host: 'mail.example.org' } }]);
  });

  it('has the open panel ask again once the password is deleted, which changes no workspace data', async () => {
    let status = ready;
    const bridge = installBridge({
      'core.mailViewOpened': () => null,
      'query.mailSettings': () => ({ ...loaded, password: 'pw', status }),
      'query.mailSettingsCheck': () => loaded.check,
      'query.mailPanel': () => ({ ...composing, status }),
      'query.mailDraft': () => ({ blocker: '', unresolved: '' }),
      'core.forgetMailPassword': () => {
        status = { ...ready, key: 'unconfigured', tone: 'warn', title: 'Not set up' };
        return 'Password deleted from this app.';
      },
    });
    const root = mount(
      <>
        <MailPanel panel={panel('mail', 'MailPanel')} params={{}} />
        <MailSettingsSection section={section} />
      </>,
    );
    await waitFor(() => byTestId('mail-delete-password', root));
    expect(need('mail-status', root).dataset.state).toBe('ready');
    await click(need('mail-delete-password', root));
    expect((await waitFor(() => byTestId('mail-settings-result', root))).textContent).toBe('Password deleted from this app.');
    await waitFor(() => root.querySelector('[data-testid="mail-panel"] [data-state="unconfigured"]'));
    expect(need<HTMLInputElement>('mail-smtp-password', root).value).toBe('');
  });
});
