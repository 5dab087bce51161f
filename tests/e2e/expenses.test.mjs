// Expenses as a new user meets them: the panel opens from the header, a refused amount stays in the
// form, an expense of three units is recorded, the list is narrowed to this quarter and to a
// customer, and an expense is deleted after the confirmation. An invoice of the project then reminds
// of its refundable expenses, which the invoice leaves out.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { launch } from './support/app.mjs';

const app = await launch();
const openExpenses = 'plugin-action-tallyhour.expenses:open-expenses';
let projectId;

// The rows' text as the page holds it, cell by cell.
const rowTexts = () =>
  app.driver.executeScript(
    `return [...document.querySelectorAll('[data-testid="expense-row"]')].map((row) => [...row.cells].map((cell) => cell.textContent).join(' | '));`,
  );

async function chooseOption(id, value) {
  const select = await app.byTestId(id);
  await (await select.findElement(By.css(`option[value="${value}"]`))).click();
}

test('expenses are recorded, filtered by quarter and customer, and deleted', async () => {
  await app.useLanguage('en');
  await app.submitNewProject('Website');
  await app.expectProjects(['Website']);

  // A new user's first run leaves the plugin off; it is switched on in the settings.
  await app.absent(`[data-testid="${openExpenses}"]`);
  await app.click('settings-button');
  await app.click('settings-nav-plugins');
  await (await app.waitFor('[data-testid="plugin-row-tallyhour.expenses"] label')).click();
  await app.notice('success', 'Plugin enabled.');
  await app.click('settings-close');
  await app.absent('[data-testid="settings-dialog"]');

  // The new project is the selected one, which the form offers first; its customer is added here.
  ({ projectId } = (await app.query('query.expenses', { period: 'all', selection: 'all' })).form);
  assert.ok(projectId);
  const customer = await app.query('core.addCustomer', { name: 'ACME GmbH', address: '' });
  await app.query('core.updateProject', { projectId, changes: { customerId: customer.id } });

  await app.click(openExpenses);
  await app.byTestId('expenses-empty');
  assert.equal(await (await app.byTestId('expenses-empty')).getText(), 'No expenses recorded yet.');
  await app.audit('the expenses panel without expenses');

  // A half-read amount is no amount: the form says so and nothing is stored.
  await app.type('expense-amount', 'abc');
  await app.type('expense-description', 'Train ticket');
  await app.click('expense-submit');
  const error = await app.byTestId('expense-form-error');
  assert.equal(await error.getText(), 'Please enter a valid amount.');
  assert.equal((await app.query('query.expenses', { period: 'all', selection: 'all' })).hasExpenses, false);
  await app.audit('the expenses form with a refused amount');
  await app.screenshot('expenses-form-error');

  await app.type('expense-amount', '12,90');
  await app.type('expense-quantity', '3');
  await app.click('expense-submit');
  await app.notice('success', 'Expense recorded.');
  await app.eventually(rowTexts, (rows) => rows.length === 1 && rows[0].includes('€38.70') && rows[0].includes('3 × €12.90'), 'the new expense is listed');
  // The form starts afresh.
  assert.equal(await app.driver.executeScript(`return document.querySelector('[data-testid="expense-amount"]').value;`), '');

  // A general expense, entered from the keyboard alone.
  await chooseOption('expense-project', '');
  await app.type('expense-amount', '5');
  await app.type('expense-description', 'Stamps' + Key.ENTER);
  await app.notice('success', 'Expense recorded.');
  await app.eventually(rowTexts, (rows) => rows.length === 2, 'both expenses are listed');

  // One from last year, recorded before this session.
  const lastYear = new Date().getFullYear() - 1;
  await app.query('core.addExpense', { date: `${lastYear}-06-30`, projectId, description: 'Licence', amount: '100', quantity: '1', refundable: false });
  await app.eventually(rowTexts, (rows) => rows.length === 3, 'the older expense is listed');

  await chooseOption('expenses-period', 'quarter');
  await app.eventually(rowTexts, (rows) => rows.length === 2 && !rows.some((row) => row.includes('Licence')), 'this quarter only');
  await chooseOption('expenses-selection', `customer:${customer.id}`);
  await app.eventually(rowTexts, (rows) => rows.length === 1 && rows[0].includes('Train ticket') && rows[0].includes('ACME GmbH'), 'the customer only');
  assert.equal(await (await app.byTestId('expenses-total')).getText(), '€38.70');
  await app.audit('the filtered expenses panel');
  await app.screenshot('expenses-panel');

  await app.click('expenses-reset');
  await app.eventually(rowTexts, (rows) => rows.length === 3, 'the reset shows everything');

  const trainRow = (await rowTexts()).findIndex((row) => row.includes('Train ticket'));
  const rows = await app.driver.findElements(By.css('[data-testid="expense-row"]'));
  await (await rows[trainRow].findElement(By.css('[data-testid="expense-delete"]'))).click();
  assert.deepEqual(await app.dialog(), {
    title: 'Delete expense',
    message: 'Permanently delete this expense? This action cannot be undone.',
  });
  await app.audit('the delete confirmation');
  await app.answerDialog(true);
  await app.notice('success', 'Expense deleted.');
  await app.eventually(rowTexts, (rows) => rows.length === 2 && !rows.some((row) => row.includes('Train ticket')), 'the expense is gone');
});

test('an invoice of the project reminds of its refundable expenses', async () => {
  // Two more refundable ones beside the licence, which is not refundable.
  await app.query('core.addExpense', { date: `${new Date().getFullYear() - 1}-07-01`, projectId, description: 'Taxi', amount: '10', quantity: '1', refundable: true });
  await app.query('core.addExpense', { date: `${new Date().getFullYear() - 1}-07-02`, projectId, description: 'Parking', amount: '5,50', quantity: '1', refundable: true });
  await app.eventually(rowTexts, (rows) => rows.length === 4, 'the new expenses are listed');
  await app.click('plugin-panel-close');
  await app.absent('[data-testid="plugin-panel-dialog"]');

  await app.query('core.saveCompany', { changes: { name: 'Ada Consulting', address: 'Main Street 1\n10115 Berlin', iban: 'DE02 1203 0000 0000 2020 51' } });
  await app.query('core.updateProject', { projectId, changes: { hourlyRate: 100 } });
  await app.query('core.addEntry', { projectId, startTime: Date.now() - 7_200_000, durationMs: 3_600_000, note: 'Layout' });
  await app.eventually(async () => (await app.byTestId('invoice-create')).isEnabled(), (enabled) => enabled, 'an invoice can be made');

  // Both notices come from one action, in an order the test does not prescribe.
  await app.recordNotices();
  await app.click('invoice-create');
  const expected = [
    ['success', 'Invoice 0001 created.'],
    ['info', '2 refundable expense(s) (€15.50) for this project are not included in the invoice.'],
  ];
  await app.eventually(
    () => app.driver.executeScript('return window.__e2eNotices;'),
    (notices) => expected.every(([kind, message]) => notices.some((notice) => notice.kind === kind && notice.message === message)),
    'the invoice and the reminder of its expenses',
  );
});
