// The settings dialog: customers and their assignment to projects, the activity mode.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { launch } from './support/app.mjs';

const app = await launch();
await app.useLanguage('en');

async function openSettings(section) {
  await app.click('settings-button');
  await app.click(`settings-nav-${section}`);
  await app.byTestId(`settings-panel-${section}`);
}

async function closeSettings() {
  await app.click('settings-close');
  await app.absent('[data-testid="settings-dialog"]');
}

/** Each customer row as its title and its line below, e.g. ["Nordwind GmbH", "K-100 · No projects"]. */
function customerRows() {
  return app.driver.executeScript(
    `return [...document.querySelectorAll('[data-testid="customer-row"]')]
       .map((row) => [row.querySelector('.row-title').textContent, row.querySelector('.row-sub').textContent]);`,
  );
}

async function chooseOption(testId, label) {
  const select = await app.byTestId(testId);
  const options = await select.findElements(By.css('option'));
  for (const option of options) {
    if ((await option.getText()) === label) return option.click();
  }
  throw new Error(`${testId} offers no "${label}"`);
}

test('every section of the settings dialog passes the accessibility audit', async () => {
  await app.click('settings-button');
  await app.byTestId('settings-nav-general');
  const sections = await app.driver.executeScript(
    `return [...document.querySelectorAll('[data-testid^="settings-nav-"]')].map((item) => item.dataset.testid.slice('settings-nav-'.length));`,
  );
  assert.ok(sections.includes('general') && sections.includes('customers'), `sections: ${sections}`);
  for (const section of sections) {
    await app.click(`settings-nav-${section}`);
    await app.byTestId(`settings-panel-${section}`);
    await app.audit(`the settings section "${section}"`);
  }
  await closeSettings();
});

/** Each field's group, label, input type and bounds, placeholder and the hint it is described by. */
function fields(ids) {
  return app.driver.executeScript(
    `return arguments[0].map((id) => {
       const input = document.getElementById(id);
       if (!input) return null;
       const label = input.labels?.[0];
       const hint = input.getAttribute('aria-describedby');
       return {
         group: input.closest('fieldset')?.querySelector('legend')?.textContent ?? null,
         label: label ? (label.querySelector(':scope > span:last-child') ?? label).textContent : null,
         type: input.type,
         min: input.getAttribute('min'),
         max: input.getAttribute('max'),
         step: input.getAttribute('step'),
         placeholder: input.getAttribute('placeholder'),
         hint: hint ? document.getElementById(hint)?.textContent ?? null : null,
       };
     });`,
    ids,
  );
}

const sectionHint = () => app.driver.executeScript(`return document.querySelector('.settings-panel .form > p.hint')?.textContent ?? null;`);

test('the tax and invoice sections group their fields with their labels, hints, placeholders and number inputs', async () => {
  const field = (group, label, type, extra = {}) => ({ group, label, type, min: null, max: null, step: null, placeholder: null, hint: null, ...extra });
  const bank = 'Bank details';
  const numbers = 'Invoice numbers';
  const payment = 'Payment and layout';
  const { invoiceNumberPreview, minimumInvoiceNumber } = await app.query('query.settingsView');
  const sections = {
    tax: {
      hint: 'The VAT ID belongs on every invoice. Small businesses do not show VAT.',
      fields: {
        'tax-vat-id': field(null, 'VAT ID', 'text', { placeholder: 'DE123456789' }),
        'tax-small-business': field(null, 'Small business under § 19 UStG', 'checkbox', { hint: '(do not show VAT)' }),
        'tax-vat-rate': field(null, 'VAT rate (%)', 'number', { min: '0', max: '100', step: '0.1' }),
      },
    },
    invoicing: {
      hint: 'Bank details, payment terms, and invoice number pattern.',
      fields: {
        'invoice-bank': field(bank, 'Bank', 'text', { placeholder: 'Example Bank' }),
        'invoice-iban': field(bank, 'IBAN', 'text', { placeholder: 'DE00 0000 …' }),
        'invoice-bic': field(bank, 'BIC', 'text', { placeholder: 'XXXXDE00' }),
        'invoice-prefix': field(numbers, 'Invoice no. prefix', 'text', { placeholder: '2026-' }),
        'invoice-next': field(numbers, 'Next invoice no.', 'number', { min: String(minimumInvoiceNumber), step: '1', hint: `The next invoice will be numbered ${invoiceNumberPreview}` }),
        'invoice-payment-term': field(payment, 'Payment term (days)', 'number', { min: '0', step: '1' }),
        'invoice-currency': field(payment, 'Currency', 'select-one', {
          hint: 'Applies across the app: amounts, hourly rates, statistics, and invoices.',
        }),
        'invoice-rounding': field(payment, 'Time rounding', 'select-one', { hint: 'Working time is rounded to quarter hours on the invoice.' }),
        'invoice-items': field(payment, 'Items on invoice page', 'number', {
          min: '1',
          max: '20',
          step: '1',
          hint: 'Up to this number, time entries stay on page 1. Above it, the timesheet follows.',
        }),
      },
    },
  };
  for (const [section, expected] of Object.entries(sections)) {
    await openSettings(section);
    assert.equal(await sectionHint(), expected.hint, `the hint of the section ${section}`);
    const ids = Object.keys(expected.fields);
    const seen = await fields(ids);
    for (const [index, id] of ids.entries()) assert.deepEqual(seen[index], expected.fields[id], id);
    await closeSettings();
  }

  // The rate has no use for a small business: the field goes while the switch is on.
  await openSettings('tax');
  await (await app.waitFor('label[for="tax-small-business"]')).click();
  await app.absent('#tax-vat-rate');
  await app.audit('the tax section of a small business');
  await (await app.waitFor('label[for="tax-small-business"]')).click();
  await app.waitFor('#tax-vat-rate');
  await closeSettings();
});

test('a customer added in Settings › Customers is assigned to a project in its settings card', async () => {
  await app.submitNewProject('Web');
  await app.notice('success', 'Project created.');
  await app.dismissNotice();
  const card = await app.byTestId('project-settings-card');
  assert.match(await card.getText(), /Add your first customer under Settings → Customers\./);
  await app.click('project-card-close');
  await app.absent('[data-testid="project-settings-card"]');

  await openSettings('customers');
  await app.click('customer-new');
  await app.audit('the customer form');
  await app.type('customer-name', '  Nordwind GmbH ');
  await app.type('customer-address', `Hafenstraße 1${Key.ENTER}20457 Hamburg`);
  await app.type('customer-email', ' office@nordwind.test ');
  await app.type('customer-number', 'K-100');
  await app.click('settings-save');
  await app.notice('success', 'Customer created.');
  await app.dismissNotice();
  await app.eventually(customerRows, (rows) => JSON.stringify(rows) === JSON.stringify([['Nordwind GmbH', 'K-100 · No projects']]), 'the new customer should be listed');
  const [stored] = (await app.query('query.settingsView')).customers;
  assert.deepEqual(
    { name: stored.customer.name, address: stored.customer.address, email: stored.customer.email, number: stored.customer.number },
    { name: 'Nordwind GmbH', address: 'Hafenstraße 1\n20457 Hamburg', email: 'office@nordwind.test', number: 'K-100' },
  );
  await app.screenshot('settings');
  await closeSettings();

  await app.projectAction('Web', 'edit');
  await chooseOption('project-customer', 'Nordwind GmbH');
  await app.click('project-card-save');
  await app.notice('success', 'Project updated.');
  await app.absent('[data-testid="project-settings-card"]');
  await app.dismissNotice();
  const row = await app.projectRow('Web');
  assert.equal(await (await row.findElement(By.css('.project-customer'))).getText(), 'Nordwind GmbH');
  const view = await app.query('query.mainView');
  assert.equal(view.projects[0].project.customerId, stored.customer.id);

  await openSettings('customers');
  await app.eventually(customerRows, (rows) => JSON.stringify(rows) === JSON.stringify([['Nordwind GmbH', 'K-100 · 1 project']]), 'the customer should count its project');
  await closeSettings();
});

test('a customer without a name is refused, and closing then asks before discarding', async () => {
  const before = await app.query('query.settingsView');
  await openSettings('customers');
  await app.click('customer-new');
  await app.type('customer-name', '   ');
  await app.type('customer-address', 'Somewhere 5');
  await app.click('settings-save');
  await app.notice('error', 'The customer still needs a name.');
  await app.dismissNotice();
  assert.deepEqual(await app.query('query.settingsView'), before);

  await app.click('settings-close');
  assert.deepEqual(await app.dialog(), {
    title: 'Unsaved changes',
    message: 'You changed settings but have not saved them yet. Closing discards these changes.',
  });
  await app.audit('the discard confirmation');
  await app.answerDialog(false);
  await app.byTestId('customer-form');
  await app.click('settings-close');
  await app.dialog();
  await app.answerDialog(true);
  await app.absent('[data-testid="settings-dialog"]');
  assert.deepEqual(await app.query('query.settingsView'), before);
});

test('switching the activity mode asks first and carries used activities over to the project and back', async () => {
  const web = (await app.query('query.mainView')).projects[0].project;
  await openSettings('activities');
  assert.equal(await (await app.byTestId('activity-mode-global')).getAttribute('aria-checked'), 'true');
  for (const name of ['Design', 'Support']) {
    await app.type('activity-new-name', name);
    await app.click('activity-add');
    await app.notice('success', 'Activity created.');
    await app.dismissNotice();
  }
  await closeSettings();

  // Only an activity the project uses (here as its default) becomes one of its own in project mode.
  await app.projectAction('Web', 'edit');
  await (await app.waitFor('[data-testid="activity-default"][aria-label="Use Support as default activity"]')).click();
  await app.notice('success', 'Project updated.');
  await app.dismissNotice();
  await app.click('project-card-close');

  await openSettings('activities');
  const before = await app.query('query.mainView');
  await app.click('activity-mode-project');
  assert.deepEqual(await app.dialog(), {
    title: 'Switch to “Project based”?',
    message: 'Each project gets the global activities it already uses (entries or default activity). Unused ones stay stored and return when you switch back.',
  });
  await app.answerDialog(false);
  assert.deepEqual(await app.query('query.mainView'), before);

  await app.click('activity-mode-project');
  await app.dialog();
  await app.answerDialog(true);
  await app.notice('success', 'Activity mode updated.');
  await app.dismissNotice();
  assert.equal(await (await app.byTestId('activity-mode-project')).getAttribute('aria-checked'), 'true');
  let offered = await app.query('query.projectActivities', { projectId: web.id, includeArchived: true });
  assert.deepEqual(offered.rows.map(({ activity }) => [activity.name, activity.projectId]), [['Support', web.id]]);
  assert.equal((await app.query('query.mainView')).projects[0].project.defaultActivityId, offered.rows[0].activity.id);

  await app.click('activity-mode-global');
  assert.deepEqual(await app.dialog(), {
    title: 'Switch to “Global”?',
    message:
      'Activities of all projects are merged by name: same-named activities of different projects become one, only one hourly rate is kept. Entries keep their activity.',
  });
  await app.answerDialog(true);
  await app.notice('success', 'Activity mode updated.');
  await app.dismissNotice();
  offered = await app.query('query.projectActivities', { projectId: web.id, includeArchived: true });
  assert.deepEqual(offered.rows.map(({ activity }) => [activity.name, activity.projectId]), [['Design', null], ['Support', null]]);
  assert.equal((await app.query('query.mainView')).projects[0].project.defaultActivityId, offered.rows[1].activity.id);
  await closeSettings();
});
