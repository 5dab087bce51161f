// The main window and the projects panel, driven through the real program.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Key } from 'selenium-webdriver';
import { launch } from './support/app.mjs';

const app = await launch();

test('starts with one 1680×1000 window titled "Tallyhour", in German, with no projects', async () => {
  assert.equal(await app.driver.getTitle(), 'Tallyhour');
  const { width, height } = await app.driver.manage().window().getRect();
  // 1680 + 80 fits the 1920 × 1080 screen, so the window keeps its configured size.
  assert.deepEqual({ width, height }, { width: 1680, height: 1000 });
  assert.equal(await app.driver.executeScript('return document.documentElement.lang'), 'de');
  assert.equal(await (await app.waitFor('#projects-heading')).getText(), 'Projekte');
  await app.byTestId('no-projects-hint');
  assert.deepEqual(await app.projectNames(), []);
  await app.audit('the empty main view');
});

test('a refused action shows the message in the interface language and changes nothing', async () => {
  const cases = [
    { language: 'de', name: '', message: 'Bitte einen Projektnamen eingeben.' },
    { language: 'de', name: '   ', message: 'Bitte einen Projektnamen eingeben.' },
    { language: 'en', name: '', message: 'Please enter a project name.' },
    { language: 'en', name: ' \t ', message: 'Please enter a project name.' },
  ];
  for (const { language, name, message } of cases) {
    await app.useLanguage(language);
    const before = await app.query('query.mainView');
    await app.submitNewProject(name);
    await app.notice('error', message);
    assert.deepEqual(await app.query('query.mainView'), before, `state changed after "${name}" in ${language}`);
    await app.dismissNotice();
  }
  assert.deepEqual(await app.projectNames(), []);
});

test('creating projects appends them, selects the newest and opens its settings', async () => {
  for (const name of ['Alpha', 'Beta']) {
    await app.submitNewProject(name);
    await app.notice('success', 'Project created.');
    await app.dismissNotice();
  }
  await app.expectProjects(['Alpha', 'Beta']);
  assert.equal(await (await app.byTestId('new-project-input')).getAttribute('value'), '');
  const card = await app.byTestId('project-settings-card');
  assert.match(await card.getText(), /Beta/);
  await app.audit('the main view with a project card');
  const view = await app.query('query.mainView');
  assert.equal(view.selectedProjectId, view.projects[1].project.id);
  await app.click('project-card-close');
  await app.absent('[data-testid="project-settings-card"]');
});

test('renaming saves with Enter, Escape keeps the old name, a blank name is refused', async () => {
  await app.projectAction('Alpha', 'rename');
  await app.audit('the projects panel renaming a project');
  await app.type('project-rename-input', `Discarded${Key.ESCAPE}`);
  await app.expectProjects(['Alpha', 'Beta']);

  const before = await app.query('query.mainView');
  await app.projectAction('Alpha', 'rename');
  await app.type('project-rename-input', `  ${Key.ENTER}`);
  await app.notice('error', 'Please enter a project name.');
  assert.deepEqual(await app.query('query.mainView'), before);
  await app.dismissNotice();
  // The field stays open with what was typed, so the user can correct it.
  await app.type('project-rename-input', `  Alpha Site ${Key.ENTER}`);
  await app.notice('success', 'Project updated.');
  await app.expectProjects(['Alpha Site', 'Beta']);
  await app.dismissNotice();
});

test('duplicating "Web" twice yields "Web (copy)" and "Web (copy 2)" right after it', async () => {
  await app.submitNewProject('Web');
  await app.expectProjects(['Alpha Site', 'Beta', 'Web']);
  await app.click('project-card-close');
  await app.dismissNotice();

  await app.projectAction('Web', 'duplicate');
  await app.notice('success', 'Project duplicated with settings and activities, without time entries.');
  await app.expectProjects(['Alpha Site', 'Beta', 'Web', 'Web (copy)']);
  await app.dismissNotice();
  await app.projectAction('Web', 'duplicate');
  await app.expectProjects(['Alpha Site', 'Beta', 'Web', 'Web (copy 2)', 'Web (copy)']);

  const view = await app.query('query.mainView');
  const copy = view.projects.find((row) => row.project.name === 'Web (copy 2)');
  assert.equal(view.selectedProjectId, copy.project.id, 'the newest copy is selected');
  await app.screenshot('main-view');
});

test('deleting asks first: cancel keeps the project, confirm removes it', async () => {
  const names = ['Alpha Site', 'Beta', 'Web', 'Web (copy 2)', 'Web (copy)'];
  await app.dismissNotice();
  await app.projectAction('Beta', 'delete');
  assert.deepEqual(await app.dialog(), {
    title: 'Delete project',
    message: 'Really delete project “Beta” and all related time entries?',
  });
  await app.audit('the delete confirmation');
  const before = await app.query('query.mainView');
  await app.answerDialog(false);
  await app.expectProjects(names);
  assert.deepEqual(await app.query('query.mainView'), before);

  await app.projectAction('Beta', 'delete');
  await app.dialog();
  await app.answerDialog(true);
  await app.notice('success', 'Project deleted.');
  await app.expectProjects(names.filter((name) => name !== 'Beta'));
});
