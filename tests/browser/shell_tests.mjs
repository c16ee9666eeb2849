// The page's shell inside a stand-in window: the real page markup and
// style, the shell started as the page starts it, and a back end played by
// window.backend (one function per command, answering its args). What the
// page posts is in window.posts.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';

// A minute for what a page waits on, far from the normal second or two,
// so a loaded machine's slow answers are waited for rather than failed.
const WAIT_MS = 60000;

// Answers of a small workspace; a test replaces the commands it cares about.
const BASE_BACKEND = `
window.backend = {
  workspace: () => ({ root: '/p', name: 'proj', version: '0' }),
  editable_types: () => ['text', 'int', 'decimal'],
  files: () => [{ path: 'in', kind: 'dir' }, { path: 'in/data.csv', kind: 'csv' }, { path: 'main.zelk', kind: 'zelk' },
    { path: 'notes.json', kind: 'json' }],
  modules: () => [{ name: 'stats', bundled: true, members: ['mean', 'median'] }],
  history: () => [],
  check: () => ({ ok: true, type: null, error: null }),
  columns: () => [{ name: 'id', type: 'int', confidence: 'high' }, { name: 'note', type: 'text?', confidence: 'low', reason: 'some blanks' }],
  run: () => ({ ok: true, type: 'int', display: '3', table: null, bindings: [], warnings: [], error: null, elapsed_ms: 1.25 }),
  read_file: ({ path }) => '// a script\\n1 + 2\\n',
  write_file: () => null,
  create_file: ({ path }) => (path.endsWith('.zelk') ? path : path + '.zelk'),
};
window.answer = (name, m) => {
  if (name === 'ask') return window.askAnswer ?? true;
  if (name !== 'call') return null;
  const f = window.backend[m.command];
  if (!f) throw 'unknown command "' + m.command + '"';
  return f(m.args);
};
`;

// Every text the status bar's left side shows, in window.statuses: a
// message such as "Saved main.zelk" stays only until the next check's
// answer writes the check's outcome there, which may come at once.
const STATUS_RECORDER = `
window.statuses = [];
new MutationObserver((changes) => {
  for (const change of changes) for (const node of change.addedNodes) window.statuses.push(node.textContent);
}).observe(document.getElementById('status-left'), { childList: true });
`;

// Does `act` and waits until the status bar has said `said` since.
async function statusSays(page, said, act) {
  await page.evaluate(() => { window.statuses = []; });
  await act();
  await page.waitForFunction((text) => window.statuses.includes(text), said);
}

// Each registers a test of one part: `test` the shell's start-up, results,
// status and tabs; `files` opening files, clicks and keys, and the questions
// they ask; `reloads` a page loaded again after its process ended or during
// a run; `saves` saves and the questions a file changed on disk asks.
export function registerShellTests({ test, files, reloads, saves }, { frontendDir, mockBridge, shellBundle }) {
  const markup = readFileSync(path.join(frontendDir, 'index.html'), 'utf8').replace('<script src="app.js"></script>', '');
  const style = ['style.css', 'src/grid/grid.css'].map((f) => readFileSync(path.join(frontendDir, f), 'utf8')).join('\n');

  // A fresh page; `setup` is page code run after the base back end, before the shell starts.
  // With `clock`, the page clock is paused once the shell has started, so the
  // editor's checks only come when a test moves it on (page.clock.runFor).
  // Without `loaded`, the page is given back before the workspace has answered.
  async function shellPage(context, setup = '', { clock = false, loaded = true } = {}) {
    const page = await context.newPage();
    await page.bringToFront();
    if (clock) await page.clock.install({ time: 0 });
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    page.on('dialog', (d) => { errors.push(`dialog ${d.message()}`); d.dismiss(); });
    await page.setContent(markup);
    await page.addStyleTag({ content: style });
    await page.addScriptTag({ content: mockBridge });
    await page.addScriptTag({ content: BASE_BACKEND + setup });
    await page.addScriptTag({ content: STATUS_RECORDER });
    await page.addScriptTag({ content: shellBundle });
    if (loaded) await page.waitForFunction(() => document.title === 'proj — Zelk', null, { timeout: WAIT_MS });
    if (clock) await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
    page.errors = errors;
    return page;
  }
  const text = (page, selector) => page.$eval(selector, (e) => e.textContent);
  const visible = (page, selector) => page.$eval(selector, (e) => !e.hidden && e.getClientRects().length > 0);
  const commands = (page, name) => page.evaluate((n) => window.posts.filter((p) => p.name === 'call' && p.message.command === n).map((p) => p.message.args), name);
  // Runs the editor's script through the Run button and waits for the answer to show.
  async function run(page, answer) {
    await page.evaluate((a) => { window.backend.run = () => a; window.shown = false; }, answer);
    await page.click('#run');
    await page.waitForFunction(() => document.getElementById('status-left').textContent !== 'Running…', null, { timeout: WAIT_MS });
  }
  // Runs the script, filters its table's first column to 2 from the column
  // menu and adds that filter to the script, all as a person does.
  async function addFilterStep(page) {
    await page.click('#run');
    await page.click('#grid .grid-column');
    await page.locator('#column-menu form').nth(1).locator('input').click();
    await page.keyboard.type('2');
    await page.keyboard.press('Enter');
    await page.getByRole('button', { name: 'Add to script' }).click();
  }
  const ok = { ok: true, type: null, display: null, table: null, bindings: [], warnings: [], error: null, elapsed_ms: 2 };
  const shape = (rows, columns) => ({ id: 1, rows, columns: columns.map(([name, type]) => ({ name, type })) });

  test('shell: start-up fills the title, the welcome script and the sidebar', async ({ context }) => {
    const page = await shellPage(context);
    assert.equal(await text(page, '#title'), 'proj');
    assert.equal(await page.evaluate(() => window.shell.app.editor.text()), [
      '// Welcome to Zelk. Click a CSV file in the sidebar to load it,',
      '// or write a script and press Ctrl/⌘ Enter to run it.',
      'import "stats" as stats',
      'let prices = array($12.50, $9.99, $30.00)',
      'stats::mean(prices)', ''].join('\n'));
    assert.equal(await text(page, '#subtitle'), 'Untitled');
    assert.deepEqual(await page.evaluate(() => window.shell.app.state.typeChoices), ['text', 'int', 'decimal']);
    assert.deepEqual(await page.$$eval('#files li.file, #files li.dir', (all) => all.map((e) => [e.textContent, e.style.paddingLeft || e.firstChild.style.paddingLeft])),
      [['▾ in', '10px'], ['▸▦ data.csv', '22px'], ['▸ƒ main.zelk', '10px'], ['{} notes.json', '10px']]);
    assert.equal(await text(page, '#modules li .row'), '▸stats');
    assert.equal(await page.$eval('#modules li .row', (e) => e.title), 'import "stats" as stats');
    await page.click('#modules li .row');
    assert.deepEqual(await page.$$eval('#modules .children li', (all) => all.map((e) => e.textContent)), ['stats::mean', 'stats::median']);
    assert.equal(await text(page, '#panel-history'), 'Nothing run yet.');
    // A chevron lists the file's columns once, without opening the file.
    await page.click('#files li.csv .chevron');
    await page.waitForSelector('#files li.csv .column-row');
    assert.deepEqual(await page.$$eval('#files li.csv .column-row', (all) => all.map((e) => [e.textContent, e.title, e.style.paddingLeft, e.lastChild.className])),
      [['idINT', 'int', '40px', 'badge high'], ['noteTEXT?', 'text? — low: some blanks', '40px', 'badge low']]);
    await page.click('#files li.csv .chevron');
    await page.click('#files li.csv .chevron');
    assert.equal(await text(page, '#files li.csv .chevron'), '▾');
    assert.equal((await commands(page, 'columns')).length, 1);
    assert.equal((await commands(page, 'run')).length, 0);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('shell: a listing cut short shows its closing note as text', async ({ context }) => {
    const note = 'Only the first 10000 files found are listed.';
    const page = await shellPage(context, `window.backend.files = () => [{ path: 'a.zelk', kind: 'zelk' }, { path: '${note}', kind: 'note' }];`);
    await page.waitForSelector('#files li.muted');
    assert.deepEqual(await page.$$eval('#files > li', (all) => all.map((e) => [e.className, e.textContent])),
      [['file zelk', '▸ƒ a.zelk'], ['muted', note]]);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('shell: a failing workspace call leaves the page as it was', async ({ context }) => {
    const page = await context.newPage();
    await page.setContent(markup);
    await page.addScriptTag({ content: mockBridge });
    await page.addScriptTag({ content: `${BASE_BACKEND} window.backend.workspace = () => { throw 'no folder'; };` });
    await page.addScriptTag({ content: shellBundle });
    await page.waitForFunction(() => document.getElementById('message').classList.contains('error'), null, { timeout: WAIT_MS });
    assert.match(await text(page, '#message'), /^Can't reach the zelk backend: no folder\. \S.*\.$/);
    assert.equal(await page.evaluate(() => window.shell.app.editor.text()), '');
    assert.equal(await page.evaluate(() => document.title), 'Zelk');
    await page.close();
  });

  test('shell: results, status texts and the Schema tab', async ({ context }) => {
    const page = await shellPage(context);
    await run(page, { ...ok, type: 'table{a: int}', table: shape(1, [['a', 'int']]), bindings: [{ name: 't', type: 'table{a: int}', kind: 'let' }] });
    assert.equal(await text(page, '#status-left'), '1 row × 1 column');
    assert.equal(await text(page, '#status-right'), '2.0 ms');
    assert.equal(await visible(page, '#message'), false);
    await run(page, { ...ok, type: 'table{a: int, b: text}', table: shape(12345, [['a', 'int'], ['b', 'text']]) });
    assert.equal(await text(page, '#status-left'), '12,345 rows × 2 columns');
    await page.click('.tab[data-tab=schema]');
    assert.deepEqual(await page.$$eval('#panel-schema > *', (all) => all.map((e) => e.textContent)),
      ['Result type', 'table{a: int, b: text}', 'ColumnTypeaintbtext']);
    const table = await page.evaluate(() => window.shell.app.state.shownTable.rows);
    assert.equal(table, 12345);

    // A failed run: the message, "Error", grid and value hidden, the table kept.
    await run(page, { ...ok, ok: false, error: { message: 'Unknown name "x".', line: 3, column: 5, offset: 20 }, elapsed_ms: 0.25 });
    assert.equal(await text(page, '#message'), 'Line 3, column 5: Unknown name "x".');
    assert.equal(await page.$eval('#message', (e) => e.className), 'error');
    assert.deepEqual(await page.$eval('#status-left', (e) => [e.textContent, e.className]), ['Error', 'error']);
    assert.equal(await text(page, '#status-right'), '0.3 ms');
    assert.equal(await visible(page, '#grid'), false);
    assert.equal(await visible(page, '#value-view'), false);
    assert.equal(await page.evaluate(() => window.shell.app.state.shownTable.rows), 12345);
    assert.equal(await page.$eval('.tab.active', (e) => e.dataset.tab), 'results');
    await page.click('.tab[data-tab=schema]');
    assert.equal(await text(page, '#panel-schema'), "The script didn't run, so there's no result type.");
    // What the run warned before it failed stays with its error.
    await run(page, { ...ok, ok: false, warnings: ['first', 'second'], error: { message: 'Bad.', line: 1, column: 1, offset: 0 }, elapsed_ms: 0.25 });
    assert.equal(await page.$eval('#message', (e) => e.firstChild.textContent), 'Line 1, column 1: Bad.');
    assert.deepEqual(await page.$$eval('#message ul.warning li', (all) => all.map((e) => e.textContent)), ['first', 'second']);
    assert.equal(await text(page, '#status-right'), '2 warnings · 0.3 ms');
    await page.click('.tab[data-tab=schema]');
    assert.deepEqual(await page.$$eval('#panel-schema > *', (all) => all.map((e) => e.textContent)),
      ["The script didn't run, so there's no result type.", 'Warnings', 'firstsecond']);

    // A value without display text, with two warnings.
    await run(page, { ...ok, warnings: ['first', 'second'], elapsed_ms: 12.345 });
    assert.equal(await text(page, '#value-view'), '✓ done');
    assert.equal(await visible(page, '#value-view'), true);
    assert.equal(await text(page, '#status-left'), '');
    assert.equal(await text(page, '#status-right'), '2 warnings · 12.3 ms');
    assert.equal(await text(page, '#message'), 'first\nsecond');
    assert.equal(await page.$eval('#message', (e) => e.className), 'warning');
    assert.equal(await page.evaluate(() => window.shell.app.state.shownTable), null);
    await run(page, { ...ok, type: 'text', display: 'hello', warnings: ['only'] });
    assert.equal(await text(page, '#value-view'), 'hello');
    assert.equal(await text(page, '#status-left'), 'text');
    assert.equal(await text(page, '#status-right'), '1 warning · 2.0 ms');
    await page.click('.tab[data-tab=schema]');
    assert.deepEqual(await page.$$eval('#panel-schema > *', (all) => all.map((e) => e.textContent)), ['Result type', 'text', 'Warnings', 'only']);

    // A call that fails is a message, and the status ends "Running…" with it, as an error.
    await page.evaluate(() => { window.backend.run = () => { throw 'the command failed: disk full'; }; });
    await page.click('#run');
    await page.waitForFunction(() => document.getElementById('message').textContent === 'the command failed: disk full');
    assert.deepEqual(await page.$eval('#status-left', (e) => [e.textContent, e.className]), ['the command failed: disk full', 'error']);
    assert.equal(await text(page, '#value-view'), 'hello');
    // The next shown run sets the status back to its plain colour.
    await run(page, { ...ok, type: 'int', display: '3' });
    assert.deepEqual(await page.$eval('#status-left', (e) => [e.textContent, e.className]), ['int', '']);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('shell: checks write the status until a run is shown, errors always', async ({ context }) => {
    // The editor's own checks never answer, so only the results given here
    // reach the status bar, whenever the linter's timer fires.
    const page = await shellPage(context, 'window.backend.check = () => new Promise(() => {});');
    const check = (result) => page.evaluate((r) => window.shell.app.editor.listeners.forEach((l) => l(r)), result);
    const status = () => page.$eval('#status-left', (e) => [e.textContent, e.classList.contains('error')]);
    await check({ ok: true, type: 'int', error: null });
    assert.deepEqual(await status(), ['Type: int', false]);
    await check({ ok: true, type: null, error: null });
    assert.deepEqual(await status(), ['Ready', false]);
    await run(page, { ...ok, type: 'int', display: '3' });
    assert.deepEqual(await status(), ['int', false]);
    await check({ ok: true, type: 'int', error: null });
    assert.deepEqual(await status(), ['int', false]);
    await check({ ok: false, type: null, error: { message: 'Unknown name "y".', line: 2, column: 1, offset: 4 } });
    assert.deepEqual(await status(), ['Line 2: Unknown name "y".', true]);
    // Mended: the check's own outcome, not the error it no longer has.
    await check({ ok: true, type: 'int', error: null });
    assert.deepEqual(await status(), ['Type: int', false]);
    await check({ ok: true, type: 'text', error: null });
    assert.deepEqual(await status(), ['Type: int', false]);
    await page.close();
  });

  test('shell: bindings and the History tab', async ({ context }) => {
    const page = await shellPage(context, `window.backend.history = () => [
      { source: '// one\\n\\n  // two\\nlet a = 1\\na', ok: true, summary: 'int', elapsed_ms: 3.14, at: 0 },
      { source: 'oops(', ok: false, summary: 'SyntaxError: …', elapsed_ms: 0.5, at: 1000 },
      { source: '// only comments', ok: true, summary: '✓ done', elapsed_ms: 1, at: 2000 }];`);
    await run(page, { ...ok, bindings: [
      { name: 'long', type: 'x'.repeat(19), kind: 'let' },
      { name: 'edge', type: 'y'.repeat(18), kind: 'const' },
      { name: '<b>x</b>', type: 'int', kind: 'let' }] });
    assert.deepEqual(await page.$$eval('#bindings li', (all) => all.map((e) => [e.className, e.title, e.textContent])), [
      ['binding let', `long: ${'x'.repeat(19)}`, `letlong${'x'.repeat(16)}…`],
      ['binding const', `edge: ${'y'.repeat(18)}`, `constedge${'y'.repeat(18)}`],
      ['binding let', '<b>x</b>: int', 'let<b>x</b>int']]);
    await run(page, ok);
    assert.deepEqual(await page.$$eval('#bindings li', (all) => all.map((e) => e.textContent)), ['No bindings']);
    await page.click('.tab[data-tab=history]');
    const items = await page.$$eval('#panel-history li', (all) => all.map((e) => [e.className, e.querySelector('.code').textContent, e.lastChild.textContent, e.title]));
    assert.deepEqual(items.map((i) => i.slice(0, 3)), [
      ['history-item', '', '✓ done'], ['history-item failed', 'oops(', 'SyntaxError: …'], ['history-item', 'let a = 1', 'int']]);
    assert.equal(items[0][3], 'Click to load this script into the editor');
    assert.match(await text(page, '#panel-history li:last-child .when'), / · 3\.1 ms$/);
    const runs = (await commands(page, 'run')).length;
    await page.click('#panel-history li:last-child');
    assert.equal(await page.evaluate(() => window.shell.app.editor.text()), '// one\n\n  // two\nlet a = 1\na');
    assert.equal((await commands(page, 'run')).length, runs);
    await page.close();
  });

  // The server answers the first columns and a note counting the rest, and
  // the newest runs only: the note shows as text, not as a column, and a
  // history at its bound shows every run it holds, newest first.
  test('shell: a cut list of columns and a history at its bound', async ({ context }) => {
    const page = await shellPage(context, `
      window.backend.columns = () => [{ name: 'id', type: 'int', confidence: 'high' }, { name: '…and 15,999 more columns.', type: 'note' }];
      window.backend.history = () => Array.from({ length: 200 }, (_, i) => ({ source: 'run ' + i, ok: true, summary: 'int', elapsed_ms: 1, at: i }));`);
    await page.click('#files li.csv .chevron');
    await page.waitForSelector('#files li.csv .column-row');
    assert.deepEqual(await page.$$eval('#files li.csv .children li', (all) => all.map((e) => [e.className, e.textContent, e.style.paddingLeft])),
      [['column-row', 'idINT', '40px'], ['muted', '…and 15,999 more columns.', '40px']]);
    await run(page, ok);
    await page.click('.tab[data-tab=history]');
    const shown = await page.$$eval('#panel-history li .code', (all) => all.map((e) => e.textContent));
    assert.equal(shown.length, 200);
    assert.deepEqual([shown[0], shown[199]], ['run 199', 'run 0']);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  // A run of a wide table answers a cut answer: the shape lists its first
  // columns and counts them all, the bindings end with a note.
  test('shell: a wide run\'s cut answer counts every column and shows its notes as text', async ({ context }) => {
    const page = await shellPage(context);
    const table = { ...shape(1, [['a', 'int'], ['b', 'text']]), column_count: 16_384 };
    await run(page, { ...ok, type: 'table{a: int, b: text, …', table, bindings: [
      { name: 't', type: 'table{a: int, …', kind: 'let' }, { name: '…and 1,234 more bindings.', type: '', kind: 'note' }],
    warnings: ['wide.csv: column a', '…and 16,383 more warnings.'] });
    assert.equal(await text(page, '#status-left'), '1 row × 16,384 columns');
    // The note closing the warnings counts the rest; it is not one of them.
    assert.equal(await text(page, '#status-right'), '16,384 warnings · 2.0 ms');
    assert.deepEqual(await page.$$eval('#bindings li', (all) => all.map((e) => [e.className, e.textContent])),
      [['binding let', 'letttable{a: int, …'], ['muted', '…and 1,234 more bindings.']]);
    await page.click('.tab[data-tab=schema]');
    assert.deepEqual(await page.$$eval('#panel-schema tbody tr', (all) => all.map((e) => e.textContent)),
      ['aint', 'btext', '…and 16,382 more columns.']);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  files('shell: opening files, the dirty marker and the unsaved-changes question', async ({ context }) => {
    const page = await shellPage(context);
    await page.click('#files li.csv .name');
    await page.waitForFunction(() => window.posts.some((p) => p.message && p.message.command === 'run'));
    assert.equal(await page.evaluate(() => window.shell.app.editor.text()), 'let data = load("in/data.csv")\ndata\n');
    assert.deepEqual(await commands(page, 'run'), [{ source: 'let data = load("in/data.csv")\ndata\n' }]);
    assert.equal(await text(page, '#subtitle'), 'in/data.csv');
    // A data file's script, untouched, is replaced without a question.
    await page.click('#files li.json .name');
    await page.waitForFunction(() => window.shell.app.editor.text() === 'open("notes.json")\n');
    assert.equal(await text(page, '#subtitle'), 'notes.json');
    await page.click('#files li.zelk .name');
    await page.waitForFunction(() => window.shell.app.editor.text() === '// a script\n1 + 2\n');
    assert.equal(await text(page, '#subtitle'), 'main.zelk');
    assert.equal(await page.evaluate(() => window.posts.filter((p) => p.name === 'ask').length), 0);
    await page.click('#editor .cm-content');
    await page.keyboard.press('End');
    await page.keyboard.type('9');
    assert.equal(await text(page, '#subtitle'), 'main.zelk ●');
    assert.equal(await page.$eval('#subtitle', (e) => e.title), 'Unsaved changes — Ctrl/⌘ S to save');
    // "Keep editing" keeps everything; New asks first.
    await page.evaluate(() => { window.askAnswer = false; });
    await page.click('#new-file');
    await page.waitForFunction(() => window.posts.some((p) => p.name === 'ask'));
    const ask = await page.evaluate(() => window.posts.find((p) => p.name === 'ask').message);
    assert.equal(ask.message, 'main.zelk has unsaved changes. Discard them?');
    assert.equal(ask.title, 'Unsaved changes');
    assert.equal(await page.$eval('#name-dialog', (d) => d.open), false);
    // A script that can't be read leaves the current file and the editor alone.
    await page.evaluate(() => { window.askAnswer = true; window.backend.read_file = () => { throw '"main.zelk" is outside the workspace.'; }; });
    await page.click('#files li.zelk .name');
    await page.waitForFunction(() => document.getElementById('message').textContent.includes('outside'));
    assert.equal(await page.evaluate(() => window.shell.app.state.currentPath), 'main.zelk');
    assert.equal(await text(page, '#subtitle'), 'main.zelk ●');
    // Saving writes the file and drops the marker.
    await statusSays(page, 'Saved main.zelk', () => page.click('#save'));
    assert.deepEqual((await commands(page, 'write_file')).at(-1),
      { path: 'main.zelk', contents: '// a script\n1 + 2\n9', expected: '// a script\n1 + 2\n' });
    assert.equal(await text(page, '#subtitle'), 'main.zelk');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  files('shell: typed untitled work is asked about before anything replaces it', async ({ context }) => {
    const page = await shellPage(context, `window.backend.history = () => [
      { source: 'let old = 1', ok: true, summary: 'int', elapsed_ms: 1, at: 0 }];`);
    const asks = () => page.evaluate(() => window.posts.filter((p) => p.name === 'ask').map((p) => p.message.message));
    const editorText = () => page.evaluate(() => window.shell.app.editor.text());
    // The welcome text as it came: a CSV replaces it without a question.
    await page.click('#files li.csv .name');
    await page.waitForFunction(() => window.shell.app.editor.text() === 'let data = load("in/data.csv")\ndata\n');
    assert.deepEqual(await asks(), []);
    // Typed into, the untitled script holds work: it is marked, and every
    // way of replacing it asks first; "Keep editing" keeps it.
    await page.click('#editor .cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('|> head(1)');
    const typed = 'let data = load("in/data.csv")\ndata\n|> head(1)';
    assert.equal(await editorText(), typed);
    // Still the data file's script: it keeps the file's name.
    assert.equal(await text(page, '#subtitle'), 'in/data.csv ●');
    assert.equal(await page.$eval('#subtitle', (e) => e.title), 'Unsaved changes — Ctrl/⌘ S to save');
    await page.evaluate(() => { window.askAnswer = false; });
    await page.click('.tab[data-tab=history]');
    const ways = ['#files li.csv .name', '#files li.zelk .name', '#files li.json .name', '#panel-history li.history-item',
      '#new-file', '#add-file', '#open-folder'];
    for (const [n, way] of ways.entries()) {
      await page.click(way);
      await page.waitForFunction((k) => window.posts.filter((p) => p.name === 'ask').length === k, n + 1, { timeout: WAIT_MS });
      assert.equal(await editorText(), typed, way);
    }
    assert.deepEqual(new Set(await asks()), new Set(['in/data.csv has unsaved changes. Discard them?']));
    assert.deepEqual(await page.evaluate(() => window.posts.filter((p) => p.name === 'pick_folder' || p.name === 'open_folder')
      .map((p) => p.name)), []);
    assert.equal(await page.$eval('#name-dialog', (d) => d.open), false);
    assert.equal((await commands(page, 'read_file')).length, 0);
    // "Discard" lets the history item in; that text is now the one it holds.
    await page.evaluate(() => { window.askAnswer = true; });
    await page.click('#panel-history li.history-item');
    await page.waitForFunction(() => window.shell.app.editor.text() === 'let old = 1');
    assert.equal(await text(page, '#subtitle'), 'Untitled');
    const before = (await asks()).length;
    await page.click('#files li.json .name');
    await page.waitForFunction(() => window.shell.app.editor.text() === 'open("notes.json")\n');
    assert.equal((await asks()).length, before);
    // A filter step added from the grid changes an untitled script too.
    await page.evaluate(() => {
      const shown = { ok: true, type: 'table{n: int}', display: null, bindings: [], warnings: [], error: null, elapsed_ms: 1,
        table: { id: 1, rows: 3, columns: [{ name: 'n', type: 'int' }] } };
      window.backend.rows = ({ start }) => ({ start, rows: [['1'], ['2'], ['3']] });
      window.backend.filter_view = () => ({ table: { id: 2, rows: 1, columns: [{ name: 'n', type: 'int' }] } });
      window.backend.filter_step = ({ source }) => ({ source: `${source}|> filter([n] == 2)\n`, run: shown });
      window.backend.run = () => shown;
    });
    await addFilterStep(page);
    await page.waitForFunction(() => window.shell.app.editor.text() === 'open("notes.json")\n|> filter([n] == 2)\n');
    assert.equal(await text(page, '#subtitle'), 'notes.json ●');
    await page.evaluate(() => { window.askAnswer = false; });
    await page.click('#files li.csv .name');
    await page.waitForFunction((k) => window.posts.filter((p) => p.name === 'ask').length === k, before + 1, { timeout: WAIT_MS });
    assert.equal(await editorText(), 'open("notes.json")\n|> filter([n] == 2)\n');
    // The question names the buffer as the subtitle does.
    assert.equal((await asks()).at(-1), 'notes.json has unsaved changes. Discard them?');
    // The grid's step undone, the script is the data file's own again.
    await page.click('#editor .cm-content');
    await page.keyboard.press('Control+z');
    assert.equal(await editorText(), 'open("notes.json")\n');
    assert.equal(await text(page, '#subtitle'), 'notes.json');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('shell: another folder clears the old folder\'s result', async ({ context }) => {
    const page = await shellPage(context, `
      window.backend.rows = ({ start, count }) => ({ start, rows: Array.from({ length: Math.min(count, 1000 - start) }, (_, i) => [String(start + i)]) });
      window.backend.filter_view = () => ({ table: { id: 2, rows: 10, columns: [{ name: 'n', type: 'int' }] } });
      const base = window.answer;
      window.answer = (name, m) => {
        if (name === 'pick_folder') return '/q';
        if (name === 'open_folder') { window.backend.workspace = () => ({ root: '/q', name: 'q', version: '0' }); return { root: '/q', name: 'q', version: '0' }; }
        return base(name, m);
      };`);
    const table = { id: 1, rows: 1000, columns: [{ name: 'n', type: 'int' }] };
    await run(page, { ...ok, type: 'table{n: int}', table, bindings: [{ name: 't', type: 'table{n: int}', kind: 'let' }] });
    await page.waitForSelector('#grid .grid-row .grid-cell:not(.loading)');
    // A filter from the column menu, and the menu open again.
    await page.click('#grid .grid-column');
    await page.locator('#column-menu form').nth(1).locator('input').click();
    await page.keyboard.type('5');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !document.getElementById('filter-bar').hidden);
    await page.click('#grid .grid-column');
    assert.equal(await visible(page, '#column-menu'), true);
    const rowsAsked = (await commands(page, 'rows')).length;

    await page.click('#open-folder');
    await page.waitForFunction(() => document.title === 'q — Zelk', null, { timeout: WAIT_MS });
    await page.waitForFunction(() => document.getElementById('files').children.length > 0);
    for (const id of ['#grid', '#filter-bar', '#column-menu', '#value-view'])
      assert.equal(await visible(page, id), false, id);
    assert.equal(await text(page, '#message'), 'Press ▶ Run (Ctrl/⌘ Enter), or click a CSV file to load it.');
    assert.equal(await page.$eval('#message', (e) => e.className), '');
    assert.deepEqual(await page.$$eval('#bindings li', (all) => all.map((e) => e.textContent)), ['Run a script to see its bindings']);
    assert.equal(await text(page, '#panel-schema'), '');
    assert.equal(await text(page, '#status-right'), '');
    assert.deepEqual(await page.evaluate(() => {
      const { state } = window.shell.app;
      return [state.shownTable, state.activeFilters, state.lastRun];
    }), [null, [], null]);
    // Nothing of the old table is asked for again.
    await page.mouse.wheel(0, 2000);
    await page.waitForTimeout(100);
    assert.equal((await commands(page, 'rows')).length, rowsAsked);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  files('shell: the name dialog creates and saves, and one Ctrl+N is one flow', async ({ context }) => {
    const page = await shellPage(context, `window.backend.create_file = ({ path }) => {
      if (path === 'untitled.zelk') throw 'Error: untitled.zelk already exists.';
      return path.endsWith('.zelk') ? path : path + '.zelk';
    };`);
    await page.evaluate(() => {
      window.dialogs = 0;
      const open = HTMLDialogElement.prototype.showModal;
      HTMLDialogElement.prototype.showModal = function () { window.dialogs += 1; return open.call(this); };
    });
    await page.click('#editor .cm-content');
    await page.keyboard.press('Control+n');
    await page.waitForFunction(() => document.getElementById('name-dialog').open);
    await page.waitForTimeout(100);
    assert.equal(await page.evaluate(() => window.dialogs), 1);
    assert.equal(await text(page, '#name-dialog-title'), 'New zelk file');
    assert.equal(await text(page, '#name-dialog-ok'), 'Create');
    assert.deepEqual(await page.$eval('#name-dialog-input', (e) => [e.value, e.selectionStart, e.selectionEnd]), ['untitled.zelk', 0, 8]);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !document.getElementById('name-dialog-error').hidden);
    assert.equal(await text(page, '#name-dialog-error'), 'untitled.zelk already exists.');
    assert.equal(await page.$eval('#name-dialog', (d) => d.open), true);
    await page.keyboard.press('Control+n');
    await page.waitForTimeout(100);
    assert.equal(await page.evaluate(() => window.dialogs), 1);
    await page.fill('#name-dialog-input', 'reports/q1');
    await page.click('#name-dialog-ok');
    await page.waitForFunction(() => document.getElementById('status-left').textContent === 'Created reports/q1.zelk');
    assert.equal(await page.$eval('#name-dialog', (d) => d.open), false);
    assert.equal(await page.evaluate(() => window.shell.app.editor.text()), '// A new zelk script. Ctrl/⌘ Enter runs it; Ctrl/⌘ S saves it.\n');
    assert.equal(await text(page, '#subtitle'), 'reports/q1.zelk');
    assert.deepEqual((await commands(page, 'create_file')).at(-1), { path: 'reports/q1', contents: '// A new zelk script. Ctrl/⌘ Enter runs it; Ctrl/⌘ S saves it.\n' });
    // Outside the editor the window's key starts the flow; Escape cancels it.
    await page.click('#status-left');
    await page.keyboard.press('Control+n');
    await page.waitForFunction(() => document.getElementById('name-dialog').open);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.getElementById('name-dialog').open);
    assert.equal(await page.evaluate(() => window.dialogs), 2);
    assert.equal(await text(page, '#subtitle'), 'reports/q1.zelk');
    // Save as, for an untitled buffer: Ctrl+S in the editor.
    await page.evaluate(() => { window.shell.app.state.currentPath = null; });
    await page.click('#editor .cm-content');
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => document.getElementById('name-dialog').open);
    assert.equal(await text(page, '#name-dialog-title'), 'Save as');
    assert.deepEqual(await page.$eval('#name-dialog-input', (e) => [e.value, e.selectionStart, e.selectionEnd]), ['main.zelk', 0, 4]);
    await statusSays(page, 'Saved main.zelk', () => page.keyboard.press('Enter'));
    assert.equal(await page.evaluate(() => window.shell.app.state.currentPath), 'main.zelk');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('shell: grid actions and file clicks show at once that they run; a second click sends nothing', async ({ context }) => {
    // Held answers: window.release[command](answer) answers one, window.refuse[command](text) fails it.
    const page = await shellPage(context, `
      window.backend.rows = ({ start, count }) => ({ start, rows: Array.from({ length: Math.max(0, Math.min(count, 3 - start)) }, (_, i) => [String(start + i + 1)]) });
      window.release = {};
      window.refuse = {};
      window.held = (name) => () => new Promise((resolve, reject) => { window.release[name] = resolve; window.refuse[name] = reject; });
      for (const name of ['edit_column', 'filter_view', 'filter_step']) window.backend[name] = window.held(name);`);
    const table = (id, name) => ({ id, rows: 3, columns: [{ name, type: 'int' }] });
    const shown = (id, name) => ({ ...ok, type: `table{${name}: int}`, table: table(id, name) });
    await run(page, shown(1, 'n'));
    await page.waitForSelector('#grid .grid-row .grid-cell:not(.loading)');
    const status = () => text(page, '#status-left');
    const dim = () => page.$eval('#grid', (e) => getComputedStyle(e).opacity);
    const menu = page.locator('#column-menu');

    // Apply: what it does at once, the menu busy, the table dimmed; a second click sends nothing.
    const renaming = 'Renaming "n" to "m": running the script without writing its files…';
    await page.click('#grid .grid-column');
    await menu.locator('input').first().fill('m');
    await menu.getByRole('button', { name: 'Apply' }).click();
    assert.equal(await status(), renaming);
    assert.equal(await dim(), '0.45');
    assert.equal(await menu.getAttribute('aria-busy'), 'true');
    await menu.getByRole('button', { name: 'Apply' }).click({ force: true });
    assert.equal((await commands(page, 'edit_column')).length, 1);
    // Refused: the menu says why and takes input again; the status it replaced is back.
    await page.evaluate(() => window.refuse.edit_column('Error: rename(): this table already has a column "m".'));
    await page.waitForSelector('#column-menu .cm-error:not([hidden])');
    assert.equal(await status(), '3 rows × 1 column');
    assert.equal(await dim(), '1');
    assert.equal(await menu.getAttribute('aria-busy'), null);
    await menu.getByRole('button', { name: 'Apply' }).click();
    assert.equal(await status(), renaming);
    await page.evaluate((run) => window.release.edit_column({ source: 'let t = 1', run }), shown(2, 'm'));
    await page.waitForFunction(() => document.getElementById('column-menu').hidden);
    assert.equal(await status(), '3 rows × 1 column');
    assert.equal(await dim(), '1');

    // A filter typed and sent with Return; Return again while it runs sends nothing.
    await page.click('#grid .grid-column');
    await menu.locator('form').nth(1).locator('input').click();
    await page.keyboard.type('2');
    await page.keyboard.press('Enter');
    assert.equal(await status(), 'Filtering…');
    await page.keyboard.press('Enter');
    assert.equal((await commands(page, 'filter_view')).length, 1);
    await page.evaluate(() => window.release.filter_view({ table: { id: 3, rows: 1, columns: [{ name: 'm', type: 'int' }] } }));
    await page.waitForFunction(() => !document.getElementById('filter-bar').hidden);
    assert.equal(await status(), '1 of 3 rows (filtered) × 1 column');

    // "Add to script", clicked twice.
    await page.getByRole('button', { name: 'Add to script' }).click();
    assert.equal(await status(), 'Adding the filters to the script: running the script without writing its files…');
    assert.equal(await dim(), '0.45');
    await page.getByRole('button', { name: 'Add to script' }).click();
    assert.equal((await commands(page, 'filter_step')).length, 1);
    await page.evaluate((run) => window.release.filter_step({ source: 'let t = 2', run }), { ...shown(4, 'm'), table: { ...table(4, 'm'), rows: 1 } });
    await page.waitForFunction(() => document.getElementById('status-left').textContent === '1 row × 1 column');
    assert.equal(await dim(), '1');

    // A retype with a rename says both.
    await page.click('#grid .grid-column');
    await menu.locator('input').first().fill('k');
    await menu.locator('select').first().selectOption('text');
    await menu.getByRole('button', { name: 'Apply' }).click();
    assert.equal(await status(), 'Making "m" text and renaming it "k": running the script without writing its files…');
    await page.evaluate((run) => window.release.edit_column({ source: 'let t = 3', run }), shown(6, 'k'));
    await page.waitForFunction(() => document.getElementById('column-menu').hidden);

    // A file click: "Running…" at once (within 2 s, room for a loaded
    // machine, while the run is held and so before any answer), the last
    // table dimmed until the new one shows; clicked again, nothing.
    await page.evaluate(() => { window.backend.run = window.held('run'); });
    await page.click('#files li.csv .name');
    await page.waitForFunction(() => document.getElementById('status-left').textContent === 'Running…', null, { timeout: 2000 });
    assert.equal(await dim(), '0.45');
    await page.click('#files li.csv .name');
    await page.waitForTimeout(50);
    assert.equal((await commands(page, 'run')).length, 2);
    await page.evaluate((run) => window.release.run(run), shown(5, 'id'));
    await page.waitForFunction(() => document.getElementById('status-left').textContent === '3 rows × 1 column');
    assert.equal(await dim(), '1');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('shell: the status bar: a failed run stays red through a clean check of its text; a long text is cut, the time kept whole', async ({ context }) => {
    const page = await shellPage(context, '', { clock: true });
    const status = () => page.$eval('#status-left', (e) => [e.textContent, e.classList.contains('error')]);
    const checks = () => page.evaluate(() => window.posts.filter((p) => p.message && p.message.command === 'check')
      .map((p) => p.message.args.source.split('\n').at(-1)));
    // The editor's check 400 ms after the last keystroke, answered.
    const checkNow = async () => {
      await page.clock.runFor(400);
      await page.evaluate(() => new Promise((r) => { queueMicrotask(r); }));
    };
    await page.evaluate(() => {
      window.backend.run = () => ({ ok: false, type: null, display: null, table: null, bindings: [], warnings: [],
        error: { message: 'ValueError: Division by zero.', line: 6, column: 1, offset: 0 }, elapsed_ms: 3 });
    });
    // Typed and run at once, before the editor's check of the same text comes back clean.
    await page.click('#editor .cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('1 / 0');
    await page.keyboard.press('Control+Enter');
    await page.waitForFunction(() => document.getElementById('status-left').textContent === 'Error');
    assert.deepEqual(await status(), ['Error', true]);
    await checkNow();
    assert.equal((await checks()).at(-1), '1 / 0');
    assert.deepEqual(await status(), ['Error', true]);
    // A space typed: the text is not the one that failed, and the status is
    // its check's outcome; deleted again: the failure of that very text, red.
    await page.keyboard.type(' ');
    await checkNow();
    assert.equal((await checks()).at(-1), '1 / 0 ');
    assert.deepEqual(await status(), ['Ready', false]);
    await page.keyboard.press('Backspace');
    await checkNow();
    assert.equal((await checks()).at(-1), '1 / 0');
    assert.deepEqual(await status(), ['Error', true]);
    assert.equal(await page.$eval('#status-right', (e) => e.textContent), '3.0 ms');
    // Mended: never an "Error" that is neither, the outcome of the check.
    await page.evaluate(() => { window.backend.check = () => ({ ok: true, type: 'decimal', error: null }); });
    await page.keyboard.type(' + 1');
    await checkNow();
    assert.equal((await checks()).at(-1), '1 / 0 + 1');
    assert.deepEqual(await status(), ['Type: decimal', false]);

    // A long message is cut with an ellipsis, whole in its tooltip; the time stays on the bar's one line.
    const long = `TypeError: ${'a very long message '.repeat(30)}end.`;
    await page.evaluate((message) => {
      window.backend.check = () => ({ ok: false, type: null, error: { message, line: 6, column: 1, offset: 0 } });
    }, long);
    await page.keyboard.type(' + 2');
    await checkNow();
    assert.equal((await status())[1], true);
    const bar = await page.evaluate(() => {
      const left = document.getElementById('status-left');
      const right = document.getElementById('status-right');
      const line = document.getElementById('statusbar').getBoundingClientRect();
      const time = right.getBoundingClientRect();
      return { title: left.title, cut: left.scrollWidth > left.clientWidth, ellipsis: getComputedStyle(left).textOverflow,
        time: right.textContent, inside: time.top >= line.top && time.bottom <= line.bottom, oneLine: time.height < 20 };
    });
    assert.deepEqual(bar, { title: `Line 6: ${long}`, cut: true, ellipsis: 'ellipsis', time: '3.0 ms', inside: true, oneLine: true });
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('shell: a holiday file that failed to load is said from the folder\'s opening for as long as the built-in calendar stands in', async ({ context }) => {
    const notice = 'ValueError: holidays.toml: expected a value at line 1 column 8. The built-in holiday calendar stands in until the file loads.';
    // window.broken: whether the back end's answers carry the notice.
    const page = await shellPage(context, `
      window.broken = true;
      const noted = (record) => (window.broken ? { ...record, calendar_error: ${JSON.stringify(notice)} } : record);
      window.backend.workspace = () => noted({ root: '/p', name: 'proj', version: '0' });
      window.backend.check = () => noted({ ok: true, type: 'int', error: null });
      window.backend.run = () => noted({ ok: true, type: 'int', display: '3', table: null, bindings: [], warnings: [], error: null, elapsed_ms: 1 });`,
    { clock: true });
    const shown = () => page.$eval('#notice', (e) => (e.hidden || e.getClientRects().length === 0 ? null : e.textContent));
    assert.equal(await shown(), notice);
    // The welcome script's check and a run both keep it, and it leaves the
    // status bar and the message area to them.
    await page.clock.runFor(400);
    await page.waitForFunction(() => window.posts.some((p) => p.message && p.message.command === 'check'), null, { timeout: WAIT_MS });
    await page.evaluate(() => new Promise((r) => { queueMicrotask(r); }));
    assert.equal(await shown(), notice);
    assert.deepEqual(await page.$eval('#status-left', (e) => [e.textContent, e.className]), ['Type: int', '']);
    await page.click('#run');
    await page.waitForFunction(() => document.getElementById('value-view').textContent === '3');
    assert.equal(await shown(), notice);
    assert.equal(await text(page, '#status-left'), 'int');
    await page.click('.tab[data-tab=history]');
    assert.equal(await shown(), notice);
    // The file mended: the next run says nothing of it; broken again, the next check does.
    await page.evaluate(() => { window.broken = false; });
    await page.click('#run');
    await page.waitForFunction(() => document.getElementById('notice').hidden);
    await page.evaluate(() => { window.broken = true; });
    await page.click('#editor .cm-content');
    await page.keyboard.type('1');
    await page.clock.runFor(400);
    await page.waitForFunction(() => !document.getElementById('notice').hidden);
    assert.equal(await shown(), notice);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  reloads('shell: the window keeps the editor as it is typed, with the question a close of the window asks', async ({ context }) => {
    const page = await shellPage(context);
    const kept = () => page.evaluate(() => window.posts.filter((p) => p.name === 'keep').at(-1).message);
    const welcome = await page.evaluate(() => window.shell.app.editor.text());
    assert.deepEqual(await kept(), { text: welcome, path: null, saved: welcome, label: 'Untitled', ask: null, again: null });
    await page.click('#files li.zelk .name');
    await page.waitForFunction(() => document.getElementById('subtitle').textContent === 'main.zelk');
    await page.click('#editor .cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('x');
    const text = '// a script\n1 + 2\nx';
    assert.deepEqual(await kept(), {
      text, path: 'main.zelk', saved: '// a script\n1 + 2\n', label: 'main.zelk',
      ask: { message: 'main.zelk has unsaved changes. Discard them?', title: 'Unsaved changes', kind: 'warning',
        okLabel: 'Discard', cancelLabel: 'Keep editing' },
      again: null,
    });
    // Saved: nothing to ask any more.
    await statusSays(page, 'Saved main.zelk', () => page.keyboard.press('Control+s'));
    assert.deepEqual(await kept(), { text, path: 'main.zelk', saved: text, label: 'main.zelk', ask: null, again: null });
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  reloads('shell: a page loaded after its process ended puts the editor and its file back and says so', async ({ context }) => {
    const notice = "The page's process crashed; the page was loaded again, with the editor's text and file put back.";
    const page = await shellPage(context, `
      const base = window.answer;
      window.answer = (name, m) => (name === 'restore'
        ? { text: 'let a = 1\\nlet b = 2', path: 'main.zelk', saved: 'let a = 1\\n', label: 'main.zelk', notice: ${JSON.stringify(notice)} }
        : base(name, m));`);
    await page.waitForFunction(() => document.getElementById('subtitle').textContent === 'main.zelk ●');
    assert.equal(await page.evaluate(() => window.shell.app.editor.text()), 'let a = 1\nlet b = 2');
    assert.equal(await page.evaluate(() => window.shell.app.state.currentPath), 'main.zelk');
    assert.equal(await text(page, '#message'), notice);
    assert.equal(await page.$eval('#message', (e) => e.className), 'warning');
    // Still unsaved work: New asks first, and "Keep editing" keeps it.
    await page.evaluate(() => { window.askAnswer = false; });
    await page.click('#new-file');
    await page.waitForFunction(() => window.posts.some((p) => p.name === 'ask'));
    assert.equal(await page.evaluate(() => window.posts.find((p) => p.name === 'ask').message.message),
      'main.zelk has unsaved changes. Discard them?');
    // Saving writes the file that was open.
    await statusSays(page, 'Saved main.zelk', () => page.click('#save'));
    assert.deepEqual((await commands(page, 'write_file')).at(-1),
      { path: 'main.zelk', contents: 'let a = 1\nlet b = 2', expected: 'let a = 1\n' });
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  reloads('shell: a page loaded again while a run holds the back end puts the editor back at once, and keeps what is typed', async ({ context }) => {
    // The workspace's answer waits behind the run until window.answerWorkspace().
    const notice = "The page's process ended; the page was loaded again, with the editor's text and file put back.";
    const kept = { text: 'let a = 1\n', path: 'main.zelk', saved: 'let a = 1\n', label: 'main.zelk', notice };
    for (const { restore, before, typed, after, subtitle } of [
      { restore: kept, before: 'let a = 1\n', typed: 'let b = 2', after: 'let a = 1\nlet b = 2', subtitle: 'main.zelk ●' },
      // Nothing was kept (the page ended before it told any): what is typed
      // into the empty editor is not replaced by the welcome script.
      { restore: { notice }, before: '', typed: 'let c = 3', after: 'let c = 3', subtitle: 'Untitled ●' },
    ]) {
      const page = await shellPage(context, `
        const base = window.answer;
        window.answer = (name, m) => (name === 'restore' ? ${JSON.stringify(restore)} : base(name, m));
        window.backend.workspace = () => new Promise((resolve) => { window.answerWorkspace = resolve; });`,
      { loaded: false });
      await page.waitForFunction((n) => document.getElementById('message').textContent === n, notice, { timeout: WAIT_MS });
      assert.equal(await page.evaluate(() => window.shell.app.editor.text()), before);
      assert.equal(await page.$eval('#message', (e) => e.className), 'warning');
      if (restore.path) assert.equal(await text(page, '#subtitle'), restore.label);
      assert.equal(await page.evaluate(() => typeof window.answerWorkspace), 'function');
      await page.click('#editor .cm-content');
      await page.keyboard.press('Control+End');
      await page.keyboard.type(typed);
      await page.evaluate(() => window.answerWorkspace({ root: '/p', name: 'proj', version: '0' }));
      await page.waitForFunction(() => document.title === 'proj — Zelk', null, { timeout: WAIT_MS });
      await page.waitForSelector('#files li.zelk');
      assert.equal(await page.evaluate(() => window.shell.app.editor.text()), after);
      assert.equal(await text(page, '#subtitle'), subtitle);
      assert.equal(await page.evaluate(() => window.shell.app.state.currentPath), restore.path ?? null);
      assert.equal(await text(page, '#message'), notice);
      assert.deepEqual(page.errors, []);
      await page.close();
    }
  });

  files('shell: undo stops at the text a file, New or a returning page put in; a step the grid wrote undoes', async ({ context }) => {
    const page = await shellPage(context, `
      const base = window.answer;
      let restored = false;
      window.answer = (name, m) => {
        if (name !== 'restore') return base(name, m);
        if (restored) return null;
        restored = true;
        return { text: 'let a = 1', path: 'main.zelk', saved: '', label: 'main.zelk', notice: 'back' };
      };
      const shown = { ok: true, type: 'table{n: int}', display: null, bindings: [], warnings: [], error: null, elapsed_ms: 1,
        table: { id: 1, rows: 3, columns: [{ name: 'n', type: 'int' }] } };
      window.backend.rows = ({ start }) => ({ start, rows: [['1'], ['2'], ['3']] });
      window.backend.filter_view = () => ({ table: { id: 2, rows: 1, columns: [{ name: 'n', type: 'int' }] } });
      window.backend.filter_step = ({ source }) => ({ source: source + '|> filter([n] == 2)\\n', run: shown });
      window.backend.run = () => shown;`);
    const editorText = () => page.evaluate(() => window.shell.app.editor.text());
    // Ctrl+Z pressed in the editor as a person presses it, `times` over.
    const undo = async (times = 1) => {
      await page.click('#editor .cm-content');
      for (let i = 0; i < times; i += 1) await page.keyboard.press('Control+z');
      return editorText();
    };
    await page.waitForFunction(() => document.getElementById('subtitle').textContent === 'main.zelk ●');
    assert.equal(await undo(), 'let a = 1', 'the text put back after the page returned');
    // Opened files: typing undoes back to the text as read, never past it.
    await page.click('#files li.zelk .name');
    await page.waitForFunction(() => document.getElementById('subtitle').textContent === 'main.zelk');
    await page.click('#editor .cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('x');
    assert.equal(await undo(2), '// a script\n1 + 2\n', 'a script file');
    assert.equal(await text(page, '#subtitle'), 'main.zelk');
    await page.click('#files li.csv .name');
    await page.waitForFunction(() => window.shell.app.editor.text().startsWith('let data'));
    assert.equal(await undo(), 'let data = load("in/data.csv")\ndata\n', 'a data file');
    await page.click('#new-file');
    await page.waitForFunction(() => document.getElementById('name-dialog').open);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('status-left').textContent === 'Created untitled.zelk');
    const created = '// A new zelk script. Ctrl/⌘ Enter runs it; Ctrl/⌘ S saves it.\n';
    assert.equal(await undo(), created, 'a new file');
    // A filter step added from the grid is an edit: undo takes it back.
    await addFilterStep(page);
    await page.waitForFunction((t) => window.shell.app.editor.text() === `${t}|> filter([n] == 2)\n`, created);
    assert.equal(await text(page, '#subtitle'), 'untitled.zelk ●');
    assert.equal(await undo(), created, 'the grid\'s step');
    assert.equal(await text(page, '#subtitle'), 'untitled.zelk');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  files('shell: a script, a run or a grid edit that answers after another click or after typing replaces nothing', async ({ context }) => {
    // Held answers: window.release[command](answer) answers the oldest one held.
    const page = await shellPage(context, `
      window.release = {};
      window.held = (name) => () => new Promise((resolve) => { (window.release[name] ??= []).push(resolve); });
      window.answerOldest = (name, answer) => window.release[name].shift()(answer);
      window.backend.read_file = window.held('read_file');
      window.backend.run = window.held('run');
      window.backend.filter_step = window.held('filter_step');`);
    const editorText = () => page.evaluate(() => window.shell.app.editor.text());
    const csv = 'let data = load("in/data.csv")\ndata\n';
    const shown = (display) => ({ ...ok, type: 'int', display });
    // A script clicked, then a data file; a line typed into the data file's
    // script. The script's text, answered last, replaces nothing.
    await page.click('#files li.zelk .name');
    await page.click('#files li.csv .name');
    await page.waitForFunction((t) => window.shell.app.editor.text() === t, csv);
    await page.click('#editor .cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('data |> head(1)');
    await page.evaluate(() => window.answerOldest('read_file', '// a script\n1 + 2\n'));
    await page.waitForTimeout(50);
    assert.equal(await editorText(), `${csv}data |> head(1)`);
    assert.equal(await text(page, '#subtitle'), 'in/data.csv ●');
    assert.equal(await page.evaluate(() => window.shell.app.state.currentPath), null);
    assert.equal((await commands(page, 'run')).length, 1);
    // The data file's run shows; the script's never ran.
    await page.evaluate((r) => window.answerOldest('run', r), shown('1'));
    await page.waitForFunction(() => document.getElementById('value-view').textContent === '1');
    // Two data files clicked while nothing answers: only the last one's run shows.
    await page.evaluate(() => { window.askAnswer = true; });
    await page.click('#files li.json .name');
    await page.waitForFunction(() => window.shell.app.editor.text() === 'open("notes.json")\n');
    await page.click('#files li.csv .name');
    await page.waitForFunction((t) => window.shell.app.editor.text() === t, csv);
    await page.evaluate((r) => window.answerOldest('run', r), shown('from notes.json'));
    await page.waitForTimeout(50);
    assert.equal(await text(page, '#value-view'), '1');
    assert.equal(await text(page, '#status-left'), 'Running…');
    await page.evaluate((r) => window.answerOldest('run', r), shown('from data.csv'));
    await page.waitForFunction(() => document.getElementById('value-view').textContent === 'from data.csv');
    // A script clicked, then text typed before it is read: the typed text stays.
    await page.click('#files li.zelk .name');
    await page.waitForFunction(() => window.posts.filter((p) => p.message && p.message.command === 'read_file').length === 2);
    await page.click('#editor .cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('x');
    await page.evaluate(() => window.answerOldest('read_file', '// a script\n1 + 2\n'));
    await page.waitForTimeout(50);
    assert.equal(await editorText(), `${csv}x`);
    // A filter step answered after a line was typed: the line stays, and the
    // page says the edit was not applied.
    await page.evaluate(() => {
      const table = { ok: true, type: 'table{n: int}', display: null, bindings: [], warnings: [], error: null, elapsed_ms: 1,
        table: { id: 1, rows: 3, columns: [{ name: 'n', type: 'int' }] } };
      window.backend.rows = ({ start }) => ({ start, rows: [['1'], ['2'], ['3']] });
      window.backend.filter_view = () => ({ table: { id: 2, rows: 1, columns: [{ name: 'n', type: 'int' }] } });
      window.backend.run = () => table;
      window.table = table;
    });
    await addFilterStep(page);
    await page.click('#editor .cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('y');
    await page.evaluate(() => window.answerOldest('filter_step', { source: 'edited', run: window.table }));
    await page.waitForFunction(() => document.getElementById('message').textContent.startsWith('The script changed while the edit ran'));
    assert.equal(await editorText(), `${csv}xy`);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  // Two scripts and a data file whose runs wait: window.runs lists the runs
  // sent, in order, each answered by its answer(); the value a run shows is
  // "ran " and its script's first line. A test that sets window.askAnswer to
  // a promise holds the ask box's answer until it settles it.
  const HELD_RUNS = `
    window.backend.files = () => [{ path: 'in/data.csv', kind: 'csv' }, { path: 'a.zelk', kind: 'zelk' }, { path: 'b.zelk', kind: 'zelk' }];
    window.backend.read_file = ({ path }) => '// ' + path + '\\n';
    window.runs = [];
    window.backend.run = ({ source }) => new Promise((resolve) => {
      window.runs.push({ source, answer: () => resolve({ ok: true, type: 'text', display: 'ran ' + source.split('\\n')[0],
        table: null, bindings: [], warnings: [], error: null, elapsed_ms: 1 }) });
    });
    window.holdAsk = () => { window.askAnswer = new Promise((resolve) => { window.answerAsk = resolve; }); };`;
  const fileText = { 'a.zelk': '// a.zelk\n', 'b.zelk': '// b.zelk\n', 'in/data.csv': 'let data = load("in/data.csv")\ndata\n' };
  const fileRow = (file) => `#files .name[title="${file}"]`;
  const asks = (page) => page.evaluate(() => window.posts.filter((p) => p.name === 'ask').length);
  const settled = (page) => page.waitForFunction(() => !document.getElementById('panel-results').classList.contains('running'),
    null, { timeout: WAIT_MS });

  files('shell: the last click on a file decides, the same file clicked again included', async ({ context }) => {
    // [files clicked in turn while no run answers, the runs sent]: once the
    // runs answer, in the order sent, the last file clicked is open and its
    // run shows. A click on a file whose run is on its way takes that run.
    // One page, each row ending on another file than the row before.
    const cases = [
      [['a.zelk', 'b.zelk', 'a.zelk'], 2],
      [['in/data.csv', 'a.zelk', 'in/data.csv'], 2],
      [['a.zelk', 'b.zelk', 'b.zelk', 'a.zelk'], 2],
      [['b.zelk', 'b.zelk'], 1],
    ];
    const page = await shellPage(context, HELD_RUNS);
    for (const [clicks, runs] of cases) {
      const label = clicks.join(', ');
      const sent = await page.evaluate(() => window.runs.length);
      for (const file of clicks) {
        await page.click(fileRow(file));
        await page.waitForFunction((t) => window.shell.app.editor.text() === t, fileText[file], { timeout: WAIT_MS })
          .catch(() => assert.fail(`${label}: the click on ${file} did not open it`));
      }
      assert.equal(await page.evaluate(() => window.runs.length) - sent, runs, label);
      await page.evaluate((from) => window.runs.slice(from).forEach((r) => r.answer()), sent);
      await settled(page);
      const last = clicks.at(-1);
      assert.equal(await page.evaluate(() => window.shell.app.editor.text()), fileText[last], label);
      assert.equal(await text(page, '#subtitle'), last, label);
      assert.equal(await text(page, '#value-view'), `ran ${fileText[last].split('\n')[0]}`, label);
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  files('shell: a run the user kept with "Keep editing" shows when it ends; after "Discard" the file clicked runs', async ({ context }) => {
    // a.zelk is clicked, its run waits, a line is typed and b.zelk clicked:
    // [its run answers while the question is up or after it, Discard, the
    // value shown at the end, the editor's text].
    const cases = [
      ['during', false, 'ran // a.zelk', '// a.zelk\n// mine'],
      ['after', false, 'ran // a.zelk', '// a.zelk\n// mine'],
      ['during', true, 'ran // b.zelk', '// b.zelk\n'],
    ];
    for (const [when, discard, shows, editorText] of cases) {
      const label = `answered ${when} the question, ${discard ? 'Discard' : 'Keep editing'}`;
      const page = await shellPage(context, HELD_RUNS);
      await page.click(fileRow('a.zelk'));
      await page.waitForFunction(() => window.runs.length === 1);
      await page.click('#editor .cm-content');
      await page.keyboard.press('Control+End');
      await page.keyboard.type('// mine');
      await page.evaluate(() => window.holdAsk());
      await page.click(fileRow('b.zelk'));
      await page.waitForFunction(() => window.posts.some((p) => p.name === 'ask'));
      const answerRun = () => page.evaluate(() => window.runs[0].answer());
      if (when === 'during') await answerRun();
      await page.waitForTimeout(50);
      await page.evaluate((yes) => window.answerAsk(yes), discard);
      await page.waitForTimeout(50);
      if (when === 'after') await answerRun();
      if (discard) {
        await page.waitForFunction(() => window.runs.length === 2);
        await page.evaluate(() => window.runs[1].answer());
      }
      await settled(page);
      assert.equal(await text(page, '#value-view'), shows, label);
      assert.equal(await visible(page, '#value-view'), true, label);
      assert.equal(await text(page, '#status-left'), 'text', label);
      assert.equal(await page.evaluate(() => window.shell.app.editor.text()), editorText, label);
      assert.deepEqual(page.errors, [], label);
      await page.close();
    }
  });

  // The text a.zelk holds on disk and in the editor, and the file named in
  // the questions, for the page that comes back after its process ended.
  const CHANGED = 'the file was changed on disk since it was opened or saved';
  const DISCARD_A = 'a.zelk has unsaved changes. Discard them?';
  const OVERWRITE_A = "a.zelk was changed on disk since it was opened or saved. Overwrite it with the editor's text?";
  const asked = (page) => page.evaluate(() => window.posts.filter((p) => p.name === 'ask').map((p) => p.message.message));
  const lastKept = (page) => page.evaluate(() => window.posts.filter((p) => p.name === 'keep').at(-1).message);

  reloads('shell: while a question of the window\'s is up, the window keeps with the editor what it asks for', async ({ context }) => {
    const page = await shellPage(context, `${HELD_RUNS}
      window.backend.write_file = ({ answered }) => { if (answered === undefined) throw '${CHANGED}'; return null; };`);
    await page.click(fileRow('a.zelk'));
    await page.waitForFunction((t) => window.shell.app.editor.text() === t, fileText['a.zelk']);
    await page.click('#editor .cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('// mine');
    // [what asks, the flow kept while it asks]
    const cases = [
      [() => page.click(fileRow('b.zelk')), { open: { kind: 'zelk', path: 'b.zelk' } }],
      [() => page.click('#new-file'), { new: true }],
      [() => page.click('#open-folder'), { folder: true }],
      [() => page.keyboard.press('Control+s'), { save: true }],
    ];
    for (const [ask, flow] of cases) {
      const before = await asks(page);
      await page.evaluate(() => window.holdAsk());
      await ask();
      await page.waitForFunction((n) => window.posts.filter((p) => p.name === 'ask').length === n + 1, before);
      assert.deepEqual((await lastKept(page)).again, flow);
      await page.evaluate(() => window.answerAsk(false));
      await page.waitForFunction(() => window.posts.filter((p) => p.name === 'keep').at(-1).message.again === null);
    }
    assert.equal(await page.evaluate(() => window.shell.app.editor.text()), '// a.zelk\n// mine');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  reloads('shell: a page loaded after its process ended while a question was up asks it again, and its answer does what it says', async ({ context }) => {
    // [the flow the page before was asking for, the question asked anew,
    // what "Discard", "Overwrite" or "Save" then does]
    const cases = [
      [{ open: { kind: 'zelk', path: 'b.zelk' } }, DISCARD_A,
        (page) => page.waitForFunction(() => window.shell.app.editor.text() === '// b.zelk\n')],
      [{ history: 'let h = 1' }, DISCARD_A, (page) => page.waitForFunction(() => window.shell.app.editor.text() === 'let h = 1')],
      [{ new: true }, DISCARD_A, (page) => page.waitForFunction(() => document.getElementById('name-dialog').open)],
      [{ folder: true }, DISCARD_A, (page) => page.waitForFunction(() => window.posts.some((p) => p.name === 'pick_folder'))],
      [{ save: true }, OVERWRITE_A, async (page) => {
        await page.waitForFunction(() => window.statuses.includes('Saved a.zelk'));
        assert.deepEqual((await commands(page, 'write_file')).map((w) => [w.contents, w.answered ?? null]),
          [['// a.zelk\n// mine', null], ['// a.zelk\n// mine', CHANGED]]);
      }],
    ];
    for (const [again, question, done] of cases) {
      const label = JSON.stringify(again);
      const kept = { text: '// a.zelk\n// mine', path: 'a.zelk', saved: '// a.zelk\n', label: 'a.zelk', notice: 'back', again };
      const page = await shellPage(context, `${HELD_RUNS}
        window.backend.write_file = ({ answered }) => { if (answered === undefined) throw '${CHANGED}'; return null; };
        window.answer = ((base) => (name, m) => (name === 'restore' ? ${JSON.stringify(kept)} : base(name, m)))(window.answer);`);
      await page.waitForFunction(() => window.posts.some((p) => p.name === 'ask'));
      assert.deepEqual(await asked(page), [question], label);
      await done(page);
      assert.deepEqual(await asked(page), [question], label);
      assert.deepEqual(page.errors, [], label);
      await page.close();
    }
  });

  reloads('shell: the run a page whose process ended started shows when it ends, unless a question asked again opens another file', async ({ context }) => {
    // [the flow the page before was asking for, the answer given anew, the
    // value shown at the end, the editor's text]
    const cases = [
      [null, null, 'ran carried', '// a.zelk\n// mine'],
      [{ open: { kind: 'zelk', path: 'b.zelk' } }, false, 'ran carried', '// a.zelk\n// mine'],
      [{ open: { kind: 'zelk', path: 'b.zelk' } }, true, 'ran // b.zelk', '// b.zelk\n'],
    ];
    for (const [again, discard, shows, editorText] of cases) {
      const label = `${JSON.stringify(again)}, ${discard}`;
      const kept = { text: '// a.zelk\n// mine', path: 'a.zelk', saved: '// a.zelk\n', label: 'a.zelk', notice: 'back', again,
        running: true, carried_run: '// a.zelk\n// mine' };
      const page = await shellPage(context, `${HELD_RUNS}
        window.holdAsk();
        window.answer = ((base) => (name, m) => {
          if (name === 'restore') return ${JSON.stringify(kept)};
          if (name !== 'carried_run') return base(name, m);
          return new Promise((resolve) => { window.endCarried = () => resolve({ ok: true, type: 'text', display: 'ran carried',
            table: null, bindings: [], warnings: [], error: null, elapsed_ms: 1 }); });
        })(window.answer);`);
      await page.waitForFunction(() => typeof window.endCarried === 'function');
      assert.equal(await text(page, '#status-left'), 'Running…', label);
      if (again) await page.waitForFunction(() => window.posts.some((p) => p.name === 'ask'));
      await page.evaluate(() => window.endCarried());
      await page.waitForTimeout(50);
      if (again) {
        await page.evaluate((yes) => window.answerAsk(yes), discard);
        if (discard) {
          await page.waitForFunction(() => window.runs.length === 1);
          await page.evaluate(() => window.runs[0].answer());
        }
      }
      await settled(page);
      await page.waitForFunction(() => document.getElementById('status-left').textContent !== 'Running…');
      assert.equal(await text(page, '#value-view'), shows, label);
      assert.equal(await visible(page, '#value-view'), true, label);
      assert.equal(await page.evaluate(() => window.shell.app.editor.text()), editorText, label);
      assert.deepEqual(page.errors, [], label);
      await page.close();
    }
  });

  files('shell: a mouse click on a file leaves the keys with the editor, and a file being asked about is not asked about again', async ({ context }) => {
    const page = await shellPage(context, HELD_RUNS);
    const editorText = () => page.evaluate(() => window.shell.app.editor.text());
    const editorFocused = () => page.evaluate(() => window.shell.app.editor.view.hasFocus);
    await page.click(fileRow('a.zelk'));
    await page.waitForFunction((t) => window.shell.app.editor.text() === t, fileText['a.zelk']);
    await page.click('#editor .cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('// quick typing');
    // A click while typing: the keys after it, spaces too, go on into the
    // editor, and the one question waits for its answer.
    await page.evaluate(() => window.holdAsk());
    await page.click(fileRow('b.zelk'));
    await page.waitForFunction(() => window.posts.some((p) => p.name === 'ask'));
    assert.equal(await editorFocused(), true);
    await page.keyboard.type(' then a click');
    assert.equal(await editorText(), '// a.zelk\n// quick typing then a click');
    assert.equal(await asks(page), 1);
    await page.evaluate(() => window.answerAsk(false));
    await page.waitForTimeout(50);
    assert.equal(await editorText(), '// a.zelk\n// quick typing then a click');
    assert.equal(await text(page, '#subtitle'), 'a.zelk ●');

    // The keyboard route: Tab reaches b.zelk, Space asks once and hands the
    // keys to the editor, as a click does: Space and Return pressed again
    // while the question is up go there and ask nothing more; after
    // "Discard" b.zelk is read and opened once.
    await page.focus('#add-file');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.querySelector('.name').title), 'b.zelk');
    await page.evaluate(() => window.holdAsk());
    await page.keyboard.press(' ');
    await page.waitForFunction(() => window.posts.filter((p) => p.name === 'ask').length === 2);
    assert.equal(await editorFocused(), true);
    await page.keyboard.press(' ');
    await page.keyboard.press('Enter');
    await page.waitForTimeout(50);
    assert.equal(await asks(page), 2);
    const reads = (await commands(page, 'read_file')).length;
    await page.evaluate(() => window.answerAsk(true));
    await page.waitForFunction((t) => window.shell.app.editor.text() === t, fileText['b.zelk']);
    await page.waitForTimeout(50);
    assert.equal((await commands(page, 'read_file')).length, reads + 1);
    // A mouse click on another file takes the keys from the row to the editor.
    await page.click(fileRow('in/data.csv'));
    await page.waitForFunction((t) => window.shell.app.editor.text() === t, fileText['in/data.csv']);
    assert.equal(await editorFocused(), true);
    assert.equal(await asks(page), 2);
    // Ctrl+N pressed while a click's question is up takes that answer:
    // "Keep editing" keeps the text, and no name dialog opens.
    await page.keyboard.type('x');
    await page.evaluate(() => window.holdAsk());
    await page.click(fileRow('a.zelk'));
    await page.waitForFunction(() => window.posts.filter((p) => p.name === 'ask').length === 3);
    await page.keyboard.press('Control+n');
    await page.waitForTimeout(50);
    assert.equal(await asks(page), 3);
    await page.evaluate(() => window.answerAsk(false));
    await page.waitForTimeout(50);
    assert.equal(await page.$eval('#name-dialog', (d) => d.open), false);
    assert.equal(await editorText(), `${fileText['in/data.csv']}x`);
    assert.equal(await editorFocused(), true);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  files('shell: keys handed over between the press on a file and its release land in the file opened', async ({ context }) => {
    // A busy window may pass on keys typed after the press before the
    // release: they come after the open, so nothing is asked and the note
    // is whole in the data file's script.
    const page = await shellPage(context, HELD_RUNS);
    const box = await page.locator(fileRow('in/data.csv')).boundingBox();
    await page.mouse.move(box.x + 5, box.y + 5);
    await page.mouse.down();
    await page.keyboard.type('// note');
    await page.mouse.up();
    await page.waitForFunction(() => window.runs.length === 1);
    assert.equal(await asks(page), 0);
    const editorText = await page.evaluate(() => window.shell.app.editor.text());
    assert.ok(editorText.includes('// note'), editorText);
    assert.equal(editorText.replace('// note', ''), fileText['in/data.csv']);
    assert.equal(await text(page, '#subtitle'), 'in/data.csv ●');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  saves('shell: Ctrl+N in the Save-as dialog starts no new file, and the dialog saves the editor\'s text', async ({ context }) => {
    const page = await shellPage(context);
    await page.evaluate(() => {
      window.dialogs = 0;
      const open = HTMLDialogElement.prototype.showModal;
      HTMLDialogElement.prototype.showModal = function () { window.dialogs += 1; return open.call(this); };
    });
    // Typed untitled work, so New would ask about it.
    await page.click('#editor .cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('1 + 1');
    const typed = await page.evaluate(() => window.shell.app.editor.text());
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => document.getElementById('name-dialog').open);
    await page.keyboard.press('Control+n');
    await page.waitForTimeout(100);
    assert.equal(await asks(page), 0);
    assert.equal(await page.evaluate(() => window.dialogs), 1);
    assert.equal(await text(page, '#name-dialog-title'), 'Save as');
    assert.equal(await text(page, '#name-dialog-ok'), 'Save');
    await page.keyboard.type('kept');
    await statusSays(page, 'Saved kept.zelk', () => page.keyboard.press('Enter'));
    assert.deepEqual(await commands(page, 'create_file'), [{ path: 'kept.zelk', contents: typed }]);
    assert.equal(await page.evaluate(() => window.shell.app.editor.text()), typed);
    assert.equal(await text(page, '#subtitle'), 'kept.zelk');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  files('shell: files are reached and opened from the keyboard, the keys after an open going to the editor, and "Keep editing" gives the editor back its focus', async ({ context }) => {
    const page = await shellPage(context);
    const focused = () => page.evaluate(() => {
      const e = document.activeElement;
      if (window.shell.app.editor.view.dom.contains(e)) return 'editor';
      const name = e.querySelector && e.querySelector(':scope > .name');
      return name ? name.title : e.id || e.tagName;
    });
    // From the "+" beside the heading, Tab goes through every file, in order.
    await page.focus('#add-file');
    const reached = [];
    for (let i = 0; i < 3; i += 1) {
      await page.keyboard.press('Tab');
      reached.push(await focused());
    }
    assert.deepEqual(reached, ['in/data.csv', 'main.zelk', 'notes.json']);
    // The right arrow lists a file's columns, the left closes them; Return opens it.
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(), 'in/data.csv');
    await page.keyboard.press('ArrowRight');
    await page.waitForSelector('#files li.csv .column-row');
    assert.equal(await text(page, '#files li.csv .chevron'), '▾');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await page.$eval('#files li.csv .children', (e) => e.hidden), true);
    // Return opens it, and hands the keys to the editor, as a click does: a
    // line typed next, spaces and all, goes into the file's script, and
    // nothing opens again.
    await page.keyboard.press('Enter');
    const script = 'let data = load("in/data.csv")\ndata\n';
    await page.waitForFunction((t) => window.shell.app.editor.text() === t, script);
    assert.equal(await focused(), 'editor');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('// typed after Return');
    assert.equal(await page.evaluate(() => window.shell.app.editor.text()), `${script}// typed after Return`);
    assert.equal((await commands(page, 'run')).length, 1);
    // Space opens a file as Return does, once "Discard" lets the line go.
    await page.focus('#add-file');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'main.zelk');
    await page.keyboard.press(' ');
    await page.waitForFunction(() => window.shell.app.editor.text() === '// a script\n1 + 2\n');
    assert.equal(await focused(), 'editor');
    // Typed into, then a file clicked: "Keep editing" keeps the text, and
    // the next keys go into the editor.
    await page.click('#editor .cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('a');
    await page.evaluate(() => { window.askAnswer = false; });
    await page.click('#files li.json .name');
    await page.waitForFunction(() => window.posts.some((p) => p.name === 'ask'));
    await page.waitForFunction(() => window.shell.app.editor.view.hasFocus);
    await page.keyboard.type('b');
    assert.equal(await page.evaluate(() => window.shell.app.editor.text()), '// a script\n1 + 2\nab');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  saves('shell: Ctrl+S and Ctrl+Enter save and run wherever the focus is, once a press', async ({ context }) => {
    const page = await shellPage(context, `
      window.backend.rows = ({ start, count }) => ({ start, rows: Array.from({ length: Math.max(0, Math.min(count, 3 - start)) }, (_, i) => [String(start + i + 1)]) });
      window.backend.filter_view = () => ({ table: { id: 2, rows: 1, columns: [{ name: 'n', type: 'int' }] } });
      window.backend.filter_step = ({ source }) => ({ source: source + '|> filter([n] == 2)\\n', run: window.backend.run() });`);
    const shown = { ...ok, type: 'table{n: int}', table: { id: 1, rows: 3, columns: [{ name: 'n', type: 'int' }] } };
    await page.evaluate((a) => { window.backend.run = () => a; }, shown);
    await page.click('#files li.zelk .name');
    await page.waitForFunction(() => document.getElementById('subtitle').textContent === 'main.zelk');
    await page.waitForSelector('#grid .grid-row .grid-cell:not(.loading)');
    const menu = page.locator('#column-menu');
    const focused = () => page.evaluate(() => {
      const e = document.activeElement;
      return e === document.body ? 'the page' : (e.textContent.trim() || e.className);
    });
    // Where the focus is left: [what a person did, how].
    const places = [
      ['"Add to script"', () => addFilterStep(page)],
      ['a column menu\'s Filter', async () => {
        await page.click('#grid .grid-column');
        await menu.locator('form').nth(1).locator('input').fill('2');
        await menu.getByRole('button', { name: 'Filter' }).click();
        await page.waitForFunction(() => !document.getElementById('filter-bar').hidden);
      }],
      ['a filter typed in a column menu', async () => {
        await page.click('#grid .grid-column');
        await menu.locator('form').nth(1).locator('input').fill('3');
      }],
      ['a cell of the grid', () => page.click('#grid .grid-row .grid-cell')],
      ['the Save button', () => page.focus('#save')],
      ['the editor', () => page.click('#editor .cm-content')],
    ];
    for (const [what, reach] of places) {
      await reach();
      const where = await focused();
      const saves = (await commands(page, 'write_file')).length;
      const runs = (await commands(page, 'run')).length;
      const posted = (command, n) => page.waitForFunction(([c, k]) => window.posts.filter((p) => p.name === 'call' && p.message.command === c).length > k, [command, n], { timeout: WAIT_MS });
      await page.keyboard.press('Control+s');
      await posted('write_file', saves);
      await page.keyboard.press('Control+Enter');
      await posted('run', runs);
      await page.waitForFunction(() => document.getElementById('status-left').textContent === '3 rows × 1 column', null, { timeout: WAIT_MS });
      // A press the editor's binding took is not taken again by the window's.
      assert.equal((await commands(page, 'write_file')).length, saves + 1, `${what} (${where}): one save`);
      assert.equal((await commands(page, 'run')).length, runs + 1, `${what} (${where}): one run`);
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('shell: New clears the last file\'s results', async ({ context }) => {
    const page = await shellPage(context);
    await run(page, { ...ok, type: 'int', display: '3', bindings: [{ name: 'a', type: 'int', kind: 'let' }] });
    assert.equal(await text(page, '#value-view'), '3');
    await page.click('#new-file');
    await page.waitForFunction(() => document.getElementById('name-dialog').open);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('status-left').textContent === 'Created untitled.zelk');
    assert.equal(await visible(page, '#value-view'), false);
    assert.equal(await visible(page, '#grid'), false);
    assert.equal(await text(page, '#message'), 'Press ▶ Run (Ctrl/⌘ Enter), or click a CSV file to load it.');
    assert.deepEqual(await page.$$eval('#bindings li', (all) => all.map((e) => e.textContent)), ['Run a script to see its bindings']);
    assert.equal(await page.evaluate(() => window.shell.app.state.lastRun), null);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  saves('shell: a save over a file changed on disk asks first; "Keep the file" writes nothing, "Overwrite" writes', async ({ context }) => {
    const changed = 'the file was changed on disk since it was opened or saved';
    const page = await shellPage(context, `
      window.disk = '// a script\\n1 + 2\\n// theirs\\n';
      window.backend.write_file = ({ contents, expected, answered }) => {
        if (answered !== ${JSON.stringify(changed)} && expected !== window.disk) throw ${JSON.stringify(changed)};
        window.disk = contents;
        return null;
      };`);
    const asks = () => page.evaluate(() => window.posts.filter((p) => p.name === 'ask').map((p) => p.message));
    await page.click('#files li.zelk .name');
    await page.waitForFunction(() => document.getElementById('subtitle').textContent === 'main.zelk');
    await page.click('#editor .cm-content');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('4');
    await page.evaluate(() => { window.askAnswer = false; });
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => document.getElementById('status-left').textContent === 'Not saved: main.zelk was changed on disk.');
    assert.deepEqual(await asks(), [{
      message: "main.zelk was changed on disk since it was opened or saved. Overwrite it with the editor's text?",
      title: 'File changed on disk', kind: 'warning', okLabel: 'Overwrite', cancelLabel: 'Keep the file' }]);
    assert.equal(await page.evaluate(() => window.disk), '// a script\n1 + 2\n// theirs\n');
    assert.equal(await text(page, '#subtitle'), 'main.zelk ●');
    assert.equal(await page.evaluate(() => window.shell.app.editor.view.hasFocus), true);
    await page.evaluate(() => { window.askAnswer = true; });
    await statusSays(page, 'Saved main.zelk', () => page.click('#save'));
    assert.equal(await page.evaluate(() => window.disk), '// a script\n1 + 2\n4');
    assert.equal(await text(page, '#subtitle'), 'main.zelk');
    // The answer goes with the question it answers.
    assert.deepEqual((await commands(page, 'write_file')).map((a) => [a.expected, a.answered ?? null]),
      [['// a script\n1 + 2\n', null], ['// a script\n1 + 2\n', null], ['// a script\n1 + 2\n', changed]]);
    // Saved over: the next save expects what it wrote, and asks nothing.
    await page.click('#editor .cm-content');
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => window.posts.filter((p) => p.message && p.message.command === 'write_file').length === 4);
    assert.equal((await commands(page, 'write_file')).at(-1).expected, '// a script\n1 + 2\n4');
    assert.equal((await asks()).length, 2);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  saves('shell: a save whose file was replaced, deleted, made a folder or a link says which; the question\'s first button writes', async ({ context }) => {
    // [what the back end says the name (or the file behind its link, or a step of its way) is now, the question
    //  asked (or null: only said), its title and buttons, the status when the file is kept, what is said]
    const cases = [
      ['the file was replaced by another file since it was opened or saved',
        "main.zelk was replaced by another file since it was opened or saved. Overwrite it with the editor's text?",
        'File replaced on disk', 'Overwrite', 'Keep the file', 'Not saved: main.zelk was replaced by another file.', null],
      ['the file was deleted since it was opened or saved',
        "main.zelk was deleted since it was opened or saved. Save the editor's text as main.zelk again?",
        'File deleted', 'Save', "Don't save", 'Not saved: main.zelk was deleted.', null],
      ['the name is now a link to other.zelk',
        'main.zelk is now a link to other.zelk, not the file that was opened or saved. ' +
          "Overwrite puts the editor's text in place of the link; other.zelk is left as it is.",
        'File replaced by a link', 'Overwrite', 'Keep the link', 'Not saved: main.zelk is now a link to other.zelk.', null],
      ['the file was replaced by a folder since it was opened or saved', null, null, null, null,
        'Not saved: main.zelk is now a folder.', "main.zelk is now a folder, so the editor's text was not saved there."],
      ['the file was replaced by another file since it was opened or saved: the file behind the link, real.zelk',
        "real.zelk was replaced by another file since it was opened or saved. Overwrite it with the editor's text?",
        'File replaced on disk', 'Overwrite', 'Keep the file', 'Not saved: real.zelk was replaced by another file.', null],
      ['the file was deleted since it was opened or saved: the file behind the link, real.zelk',
        "real.zelk was deleted since it was opened or saved. Save the editor's text as real.zelk again?",
        'File deleted', 'Save', "Don't save", 'Not saved: real.zelk was deleted.', null],
      ['the way to the file changed since it was opened or saved: sub is now a link to zother', null, null,
        null, null, 'Not saved: sub is now a link to zother.',
        "sub is now a link to zother, so main.zelk is no longer the file that was opened or saved; the editor's text was not saved."],
      ['the way to the file changed since it was opened or saved: mid.zelk is now a link to other.zelk', null, null,
        null, null, 'Not saved: mid.zelk is now a link to other.zelk.',
        "mid.zelk is now a link to other.zelk, so main.zelk is no longer the file that was opened or saved; the editor's text was not saved."],
      ['the project folder was moved or replaced since the file was opened or saved', null, null, null, null,
        'Not saved: the project folder was moved or replaced.',
        "The project folder was moved or replaced; the editor's text was not saved."],
    ];
    for (const [now, question, title, okLabel, cancelLabel, kept, said] of cases) {
      const page = await shellPage(context, `
        window.disk = '// a script\\n1 + 2\\n';
        window.backend.write_file = ({ contents, answered }) => {
          if (answered !== ${JSON.stringify(now)}) throw ${JSON.stringify(now)};
          window.disk = contents;
          return null;
        };`);
      const asks = () => page.evaluate(() => window.posts.filter((p) => p.name === 'ask').map((p) => p.message));
      await page.click('#files li.zelk .name');
      await page.waitForFunction(() => document.getElementById('subtitle').textContent === 'main.zelk');
      await page.click('#editor .cm-content');
      await page.keyboard.press('Control+End');
      await page.keyboard.type('4');
      await page.evaluate(() => { window.askAnswer = false; });
      await page.keyboard.press('Control+s');
      await page.waitForFunction((t) => document.getElementById('status-left').textContent === t, kept);
      assert.deepEqual(await asks(), question === null ? [] : [{ message: question, title, kind: 'warning', okLabel, cancelLabel }], now);
      assert.equal(await visible(page, '#message'), said !== null, now);
      if (said !== null) assert.equal(await text(page, '#message'), said, now);
      assert.equal(await page.evaluate(() => window.disk), '// a script\n1 + 2\n', now);
      assert.equal(await text(page, '#subtitle'), 'main.zelk ●', now);
      assert.equal(await page.evaluate(() => window.shell.app.editor.view.hasFocus), true, now);
      if (question !== null) {
        // Told to write: the text goes, as the answer to that question.
        await page.evaluate(() => { window.askAnswer = true; });
        await statusSays(page, 'Saved main.zelk', () => page.keyboard.press('Control+s'));
        assert.equal(await page.evaluate(() => window.disk), '// a script\n1 + 2\n4', now);
        assert.equal((await commands(page, 'write_file')).at(-1).answered, now, now);
      }
      assert.deepEqual(page.errors, [], now);
      await page.close();
    }
  });

  saves('shell: a file whose lines end in CR LF is not changed by opening it, and a save keeps its line ends', async ({ context }) => {
    // [the file's text, what is typed at its end (nothing: saved as opened), what the save writes]
    const cases = [
      ['a\r\nb\r\n', '', 'a\r\nb\r\n'],
      ['a\r\nb\r\n', 'c', 'a\r\nb\r\nc'],
      ['a\r\nb\r\n', 'c\n', 'a\r\nb\r\nc\r\n'],
      ['a\r\nb\nc\r\n', '', 'a\r\nb\nc\r\n'],
      ['a\r\nb\nc\r\n', 'd', 'a\r\nb\r\nc\r\nd'],
      ['a\nb\n', 'c', 'a\nb\nc'],
    ];
    for (const [file, typed, saved] of cases) {
      const what = JSON.stringify([file, typed]);
      const page = await shellPage(context, `
        window.backend.read_file = () => window.file;
        window.backend.write_file = ({ contents, expected }) => {
          if (expected !== window.file) throw 'the file was changed on disk since it was opened or saved';
          window.disk = contents;
          return null;
        };`);
      await page.evaluate((f) => { window.file = f; }, file);
      await page.click('#files li.zelk .name');
      await page.waitForFunction(() => document.getElementById('subtitle').textContent === 'main.zelk');
      await page.click('#editor .cm-content');
      await page.keyboard.press('Control+End');
      if (typed) {
        for (const part of typed.split(/(\n)/)) {
          if (part === '\n') await page.keyboard.press('Enter');
          else if (part) await page.keyboard.type(part);
        }
      }
      assert.equal(await text(page, '#subtitle'), typed ? 'main.zelk ●' : 'main.zelk', what);
      await statusSays(page, 'Saved main.zelk', () => page.keyboard.press('Control+s'));
      assert.equal(await page.evaluate(() => window.disk), saved, what);
      assert.equal(await text(page, '#subtitle'), 'main.zelk', what);
      assert.deepEqual(page.errors, [], what);
      await page.close();
    }
  });

  reloads('shell: a page loaded again during a run shows the folder, its files and modules, and "Running…" until the run ends', async ({ context }) => {
    const page = await shellPage(context, `
      const base = window.answer;
      window.answer = (name, m) => (name === 'restore'
        ? { text: 'let a = 1\\n', path: 'main.zelk', saved: 'let a = 1\\n', label: 'main.zelk', notice: 'back',
            workspace: { root: '/p', name: 'proj', version: '0' }, files: [{ path: 'kept.zelk', kind: 'zelk' }],
            modules: [{ name: 'math', bundled: true, members: ['pi'] }], running: true }
        : base(name, m));
      window.backend.workspace = () => new Promise((resolve) => { window.answerWorkspace = resolve; });`, { loaded: false });
    await page.waitForFunction(() => document.title === 'proj — Zelk');
    assert.equal(await text(page, '#title'), 'proj');
    assert.deepEqual(await page.$$eval('#files li.file .name', (all) => all.map((e) => e.textContent)), ['kept.zelk']);
    assert.deepEqual(await page.$$eval('#modules li .row', (all) => all.map((e) => e.textContent)), ['▸math']);
    assert.equal(await text(page, '#status-left'), 'Running…');
    // The checks of the text put back wait behind the run too.
    await page.waitForTimeout(600);
    assert.equal(await text(page, '#status-left'), 'Running…');
    await page.evaluate(() => window.answerWorkspace({ root: '/p', name: 'proj', version: '0' }));
    await page.waitForFunction(() => document.getElementById('status-left').textContent !== 'Running…');
    await page.waitForSelector('#files .name[title="main.zelk"]');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('shell: binding kinds show whole, names in one column', async ({ context }) => {
    const page = await shellPage(context);
    await run(page, { ...ok, bindings: ['const', 'fn', 'let', 'module', 'type'].map((kind) => ({ name: `x_${kind}`, type: 'int', kind })) });
    const kinds = await page.$$eval('#bindings .kind', (all) => all.map((e) => [e.textContent, e.scrollWidth <= e.clientWidth]));
    assert.deepEqual(kinds, [['const', true], ['fn', true], ['let', true], ['module', true], ['type', true]]);
    const lefts = await page.$$eval('#bindings .name', (all) => all.map((e) => Math.round(e.getBoundingClientRect().left)));
    assert.equal(new Set(lefts).size, 1, String(lefts));
    await page.close();
  });

  test('shell: tabs and the splitter', async ({ context }) => {
    const page = await shellPage(context);
    await page.click('.tab[data-tab=history]');
    assert.deepEqual(await page.$$eval('.tab.active, .panel.active', (all) => all.map((e) => e.dataset.tab || e.id)), ['history', 'panel-history']);
    const box = await page.$eval('#workbench', (e) => { const r = e.getBoundingClientRect(); return { top: r.top, height: r.height }; });
    const split = await page.$eval('#splitter', (e) => { const r = e.getBoundingClientRect(); return { x: r.left + 50, y: r.top + 2 }; });
    const editorHeight = () => page.$eval('#editor', (e) => e.getBoundingClientRect().height);
    await page.mouse.move(split.x, split.y);
    await page.mouse.down();
    await page.mouse.move(split.x, box.top + 150);
    assert.equal(await editorHeight(), 150);
    await page.mouse.move(split.x, box.top + 10);
    assert.equal(await editorHeight(), 80);
    await page.mouse.move(split.x, box.top + box.height);
    assert.equal(await editorHeight(), box.height - 120);
    await page.mouse.up();
    await page.mouse.move(split.x, box.top + 150);
    assert.equal(await editorHeight(), box.height - 120);
    await page.close();
  });

  test('shell: paths become the language\'s text literals', async ({ context }) => {
    const page = await shellPage(context);
    // The engine's escaper cases, kept as one table for both sides.
    const cases = JSON.parse(readFileSync(new URL('../engine/parser/text_literal_cases.json', import.meta.url), 'utf8'));
    assert.ok(cases.length >= 10);
    for (const { text: plain, literal } of cases)
      assert.equal(await page.evaluate((t) => window.textLiteral(t), plain), literal, JSON.stringify(plain));
    await page.close();
  });
}
