// The whole page against the test server on a copy of the example project:
// what a user does, checked in the page and on disk. Every page listens
// for dialogs and console errors; none may appear.
import assert from 'node:assert/strict';
import {
  appendFileSync, closeSync, existsSync, lstatSync, mkdirSync, openSync, readFileSync, readlinkSync, renameSync, rmSync,
  symlinkSync, writeFileSync,
} from 'node:fs';
import path from 'node:path';

// A minute for what a page waits on: the normal case is a second or two,
// and a sanitized server on two cores shared with busy loops (a check that
// learns a 16,384-column file's columns) has taken over twenty seconds.
const WAIT_MS = 60000;

// A file name, and a column name, that would run script if taken as markup.
export const MARKUP = '<img src=x onerror=alert(1)>';

// onDialog: answers the page's dialogs (none are expected otherwise).
async function openPage(context, url, folderName, { onDialog = null } = {}) {
  const page = await context.newPage();
  const problems = [];
  page.on('dialog', onDialog ?? ((d) => { problems.push(`dialog: ${d.message()}`); d.dismiss(); }));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e}`));
  await page.goto(url);
  await page.waitForFunction((t) => document.title === t, `${folderName} — Zelk`, { timeout: WAIT_MS });
  await page.waitForSelector('#files li.file', { timeout: WAIT_MS });
  page.problems = problems;
  return page;
}

const statusIs = (page, text) =>
  page.waitForFunction((t) => document.getElementById('status-left').textContent === t, text, { timeout: WAIT_MS });
// The editor's text, line by line as drawn (short documents are drawn whole).
const editorText = (page) => page.$$eval('#editor .cm-line', (lines) => lines.map((l) => l.textContent).join('\n'));
// A grid header cell by its column name (its tooltip starts "name: type").
const header = (page, name) => page.locator(`#grid [title^="${name}: "]`).first();
const fileRow = (page, name) => page.locator('#files li.file > .row').filter({ has: page.locator(`.name[title="${name}"]`) });

// Types a line into the editor as a person does and lets the editor settle,
// as a person glances at the line before the next key: the check of the
// text typed so far has come back, and with it any completion asked for
// while typing (the server answers in order), and the page has drawn it,
// within `ms`.
async function typeLine(page, line, ms = WAIT_MS) {
  const checked = page.waitForResponse((r) => r.url().endsWith('/api/check') &&
    JSON.parse(r.request().postData()).source.endsWith(line), { timeout: ms });
  await page.keyboard.type(line, { delay: 15 });
  await checked;
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

// Down the open completion list to an item, as a person picks it (Return
// then takes it).
async function downTo(page, item) {
  for (let i = 0; i < 40 && (await item.getAttribute('aria-selected')) !== 'true'; i += 1)
    await page.keyboard.press('ArrowDown');
}

// The file holds `text` within `ms` (polled as a person glancing at it).
async function fileHolds(file, text, ms) {
  const deadline = Date.now() + ms;
  for (;;) {
    if (existsSync(file) && readFileSync(file, 'utf8').includes(text)) return true;
    if (Date.now() > deadline) return false;
    await new Promise((r) => setTimeout(r, 50));
  }
}

// A script that runs for six seconds: each element the wait looks at costs
// some work, so that a fast build stays far below what a take looks at.
const LONG_SCRIPT = '// Runs for six seconds.\nlet until = now() + 6s\n' +
  'len(take(filter(range(0, ∞), reduce(range(0, 10000), 0, [acc] + [_]) > 0 and now() >= until), 1))\n';

// A script whose run goes on until the test opens the gate beside it
// (openGate), however fast or slow the machine, so that no step the test
// takes during the run finds it over; it waits as LONG_SCRIPT does.
const GATED_SCRIPT = '// Runs until its gate opens.\nimport "blob" as b\n' +
  'len(take(filter(range(0, ∞), reduce(range(0, 10000), 0, [acc] + [_]) > 0 and ' +
  'b::length(read_bytes("gate")) > 0), 1))\n';
const closeGate = (folder) => writeFileSync(path.join(folder, 'gate'), '');
const openGate = (folder) => writeFileSync(path.join(folder, 'gate'), 'open');

// Empties the editor through the keyboard.
async function clearEditor(page) {
  await page.click('#editor .cm-content');
  await page.keyboard.press('Control+a');
  await page.keyboard.press('Backspace');
}

// Each registers a test of one part: `test` runs, typing and completion;
// `tables` tables in the grid, their filters and edits; `files` saves,
// links, encodings and names of the files on disk.
export function registerEndToEndTests({ test, tables, files }) {
  tables('end to end: open a CSV, filter, add the filter, rename and retype, save, create a file, reload a history item', async ({ pageContext, url, folderName, folder }) => {
    const page = await openPage(pageContext, url, folderName);
    await fileRow(page, 'orders.csv').click();
    await statusIs(page, '200 rows × 7 columns');
    assert.equal(await editorText(page), 'let data = load("orders.csv")\ndata\n');
    assert.equal(await page.textContent('#subtitle'), 'orders.csv');
    assert.match(await page.textContent('#status-right'), /^\d+\.\d ms$/);

    // Filter the view through the column menu, then make it a script step.
    const menu = page.locator('#column-menu');
    await header(page, 'customer').click();
    await menu.locator('form').nth(1).locator('input').fill('Aalto');
    await menu.getByRole('button', { name: 'Filter', exact: true }).click();
    await page.waitForFunction(() => !document.getElementById('filter-bar').hidden, null, { timeout: WAIT_MS });
    const bar = await page.textContent('#filter-bar');
    const shown = Number(/Showing (\d+) of 200 rows/.exec(bar)[1]);
    assert.ok(shown > 0 && shown < 200, bar);
    assert.equal(await page.textContent('#status-left'), `${shown} of 200 rows (filtered) × 7 columns`);
    await page.getByRole('button', { name: 'Add to script' }).click();
    await statusIs(page, `${shown} rows × 7 columns`);
    assert.equal(await page.$eval('#filter-bar', (e) => e.hidden), true);
    assert.match(await editorText(page), /^let data = load\("orders.csv"\)\ndata\n {2}\|> filter\(.*aalto.*\)\n?$/);

    // Rename and retype a loaded column: the type goes into load()'s schema.
    await header(page, 'order_date').click();
    const form = menu.locator('form').first();
    await form.locator('input').fill('ordered');
    await form.locator('select').selectOption('text');
    await form.getByRole('button', { name: 'Apply' }).click();
    await page.waitForSelector('#grid [title^="ordered: text"]', { timeout: WAIT_MS });
    const edited = await editorText(page);
    assert.match(edited, /^let data = load\("orders.csv", "order_date:text, \.\."\)\n/);
    assert.match(edited, /\|> rename\("order_date", "ordered"\)/);
    assert.equal(await page.textContent('#status-left'), `${shown} rows × 7 columns`);
    // The script differs from the one the file opened with: unsaved work.
    assert.equal(await page.textContent('#subtitle'), 'orders.csv ●');

    // Save as: the name dialog, then the file on disk and in the list.
    await page.click('#save');
    await page.waitForFunction(() => document.getElementById('name-dialog').open);
    await page.fill('#name-dialog-input', 'orders_view');
    await page.keyboard.press('Enter');
    await statusIs(page, 'Saved orders_view.zelk');
    assert.equal(readFileSync(path.join(folder, 'orders_view.zelk'), 'utf8'), edited);
    await page.waitForSelector('#files .name[title="orders_view.zelk"]', { timeout: WAIT_MS });
    assert.equal(await page.textContent('#subtitle'), 'orders_view.zelk');

    // A new file in a subfolder, edited and saved with the keys.
    await page.click('#add-file');
    await page.waitForFunction(() => document.getElementById('name-dialog').open);
    await page.fill('#name-dialog-input', 'reports/q1');
    await page.click('#name-dialog-ok');
    await statusIs(page, 'Created reports/q1.zelk');
    const created = path.join(folder, 'reports', 'q1.zelk');
    assert.equal(readFileSync(created, 'utf8'), '// A new zelk script. Ctrl/⌘ Enter runs it; Ctrl/⌘ S saves it.\n');
    await page.keyboard.type('1 + 2');
    assert.equal(await page.textContent('#subtitle'), 'reports/q1.zelk ●');
    await page.keyboard.press('Control+Enter');
    await page.waitForFunction(() => document.getElementById('value-view').textContent === '3', null, { timeout: WAIT_MS });
    await page.keyboard.press('Control+s');
    await statusIs(page, 'Saved reports/q1.zelk');
    assert.equal(readFileSync(created, 'utf8'), '// A new zelk script. Ctrl/⌘ Enter runs it; Ctrl/⌘ S saves it.\n1 + 2');
    assert.equal(await page.textContent('#subtitle'), 'reports/q1.zelk');

    // The History tab: newest first, a comment line skipped; an older run
    // comes back unchanged.
    await page.click('.tab[data-tab=history]');
    await page.waitForSelector('#panel-history li.history-item', { timeout: WAIT_MS });
    const codes = await page.$$eval('#panel-history .code', (all) => all.map((e) => e.textContent));
    assert.equal(codes[0], '1 + 2');
    assert.ok(codes.includes('let data = load("orders.csv")'), codes.join(' | '));
    await page.locator('#panel-history li.history-item').filter({ hasText: 'let data = load("orders.csv")' }).last().click();
    assert.equal(await editorText(page), 'let data = load("orders.csv")\ndata\n');
    assert.equal(await page.textContent('#subtitle'), 'reports/q1.zelk ●');
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  files('end to end: Ctrl+Z after opening a second script keeps its text, and Ctrl+S writes it back unchanged', async ({ pageContext, url, folderName, folder }) => {
    const page = await openPage(pageContext, url, folderName);
    const second = readFileSync(path.join(folder, '02_regions.zelk'), 'utf8');
    // Each file's run shown before the next click.
    for (const name of ['01_orders.zelk', '02_regions.zelk']) {
      const ran = page.waitForResponse((r) => r.url().endsWith('/api/run'), { timeout: WAIT_MS });
      await fileRow(page, name).click();
      await ran;
      await page.waitForFunction(() => / × /.test(document.getElementById('status-left').textContent), null, { timeout: WAIT_MS });
    }
    assert.equal(await page.textContent('#subtitle'), '02_regions.zelk');
    await page.click('#editor .cm-content');
    await page.keyboard.press('Control+z');
    assert.equal(await page.textContent('#subtitle'), '02_regions.zelk');
    await page.keyboard.press('Control+s');
    await statusIs(page, 'Saved 02_regions.zelk');
    assert.equal(readFileSync(path.join(folder, '02_regions.zelk'), 'utf8'), second);
    assert.equal(await editorText(page), second);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('end to end: during a run a save writes at once, and files clicked meanwhile never replace what is typed', async ({ pageContext, url, folderName, folder }) => {
    const long = path.join(folder, 'long.zelk');
    writeFileSync(long, GATED_SCRIPT);
    closeGate(folder);
    try {
      const page = await openPage(pageContext, url, folderName);
      const running = () => page.$eval('#panel-results', (e) => e.classList.contains('running'));
      const subtitleIs = (t) => page.waitForFunction((x) => document.getElementById('subtitle').textContent === x, t, { timeout: WAIT_MS });
      await fileRow(page, 'long.zelk').click();
      await subtitleIs('long.zelk');
      assert.equal(await running(), true);
      // Ctrl+S, then the Save button: each writes the file while the run goes on.
      await page.click('#editor .cm-content');
      await page.keyboard.press('Control+End');
      await page.keyboard.type('// saved with the keys');
      await page.keyboard.press('Control+s');
      assert.ok(await fileHolds(long, '// saved with the keys', WAIT_MS), 'Ctrl+S wrote nothing during the run');
      await page.keyboard.press('Enter');
      await page.keyboard.type('// saved with the button');
      await page.click('#save');
      assert.ok(await fileHolds(long, '// saved with the button', WAIT_MS), 'the Save button wrote nothing during the run');
      await statusIs(page, 'Saved long.zelk');
      assert.equal(await page.textContent('#subtitle'), 'long.zelk');
      assert.equal(await running(), true, 'the run was over before the saves were checked');
      // A script clicked, then a data file, then a line typed: the script's
      // text never comes back over the typed line.
      await fileRow(page, '01_orders.zelk').click();
      await subtitleIs('01_orders.zelk');
      await fileRow(page, 'orders.csv').click();
      await subtitleIs('orders.csv');
      await page.click('#editor .cm-content');
      await page.keyboard.press('Control+End');
      await page.keyboard.type('data');
      await subtitleIs('orders.csv ●');
      assert.equal(await running(), true, 'the run was over before the files were clicked');
      openGate(folder);
      await statusIs(page, '200 rows × 7 columns');
      assert.equal(await editorText(page), 'let data = load("orders.csv")\ndata\ndata');
      assert.equal(await page.textContent('#subtitle'), 'orders.csv ●');
      assert.deepEqual(page.problems, []);
      await page.close();
    } finally {
      // A test that failed midway leaves no run going for the next one.
      openGate(folder);
      rmSync(long, { force: true });
      rmSync(path.join(folder, 'gate'), { force: true });
    }
  });

  test('end to end: files clicked during a run: the last click decides, the first file clicked again included', async ({ pageContext, url, folderName, folder }) => {
    const long = path.join(folder, 'long.zelk');
    writeFileSync(long, GATED_SCRIPT);
    closeGate(folder);
    try {
      const page = await openPage(pageContext, url, folderName);
      const running = () => page.$eval('#panel-results', (e) => e.classList.contains('running'));
      await fileRow(page, 'long.zelk').click();
      await page.waitForFunction(() => document.getElementById('subtitle').textContent === 'long.zelk', null, { timeout: WAIT_MS });
      for (const name of ['01_orders.zelk', '02_regions.zelk', '01_orders.zelk']) {
        await fileRow(page, name).click();
        await page.waitForFunction((n) => document.getElementById('subtitle').textContent === n, name, { timeout: WAIT_MS })
          .catch(() => assert.fail(`the click on ${name} did not open it`));
      }
      assert.equal(await running(), true, 'the run was over before the files were clicked');
      openGate(folder);
      await page.waitForFunction(() => !document.getElementById('panel-results').classList.contains('running'), null, { timeout: WAIT_MS });
      assert.equal(await page.textContent('#subtitle'), '01_orders.zelk');
      assert.equal(await editorText(page), readFileSync(path.join(folder, '01_orders.zelk'), 'utf8'));
      // Its table: five columns (the other script's summary has three).
      assert.match(await page.textContent('#status-left'), /^\d+ rows? × 5 columns$/);
      assert.deepEqual(page.problems, []);
      await page.close();
    } finally {
      // A test that failed midway leaves no run going for the next one.
      openGate(folder);
      rmSync(long, { force: true });
      rmSync(path.join(folder, 'gate'), { force: true });
    }
  });

  test('end to end: a run kept with "Keep editing" while it ended shows, under the line typed', async ({ pageContext, url, folderName, folder }) => {
    const long = path.join(folder, 'kept.zelk');
    const done = path.join(folder, 'kept_done.tsv');
    const script = LONG_SCRIPT.replace(/\n$/, '').replace(/\nlen\(/, '\nlet n = len(') +
      '\nsave(table(column("done", n)), "kept_done.tsv")\nn\n';
    writeFileSync(long, script);
    try {
      const asked = [];
      // The question stays up until the run has ended, then "Keep editing".
      const page = await openPage(pageContext, url, folderName, {
        onDialog: async (d) => {
          asked.push([d.type(), d.message()]);
          while (!existsSync(done)) await new Promise((r) => setTimeout(r, 50));
          await new Promise((r) => setTimeout(r, 300));
          await d.dismiss();
        },
      });
      await fileRow(page, 'kept.zelk').click();
      await page.waitForFunction(() => document.getElementById('subtitle').textContent === 'kept.zelk', null, { timeout: WAIT_MS });
      await page.click('#editor .cm-content');
      await page.keyboard.press('Control+End');
      await page.keyboard.type('// mine');
      await fileRow(page, '01_orders.zelk').click();
      await page.waitForFunction(() => document.getElementById('value-view').textContent === '1', null, { timeout: WAIT_MS });
      assert.ok(existsSync(done));
      assert.deepEqual(asked, [['confirm', 'kept.zelk has unsaved changes. Discard them?']]);
      assert.equal(await page.textContent('#status-left'), 'int');
      assert.equal(await editorText(page), `${script}// mine`);
      assert.equal(await page.textContent('#subtitle'), 'kept.zelk ●');
      assert.deepEqual(page.problems, []);
      await page.close();
    } finally {
      rmSync(long, { force: true });
      rmSync(done, { force: true });
    }
  });

  files('end to end: a save over a change made outside the app asks first, and writes only when told to', async ({ pageContext, url, folderName, folder }) => {
    const file = path.join(folder, 'theirs.zelk');
    writeFileSync(file, '1 + 1\n');
    try {
      const asked = [];
      let overwrite = false;
      const page = await openPage(pageContext, url, folderName, {
        onDialog: (d) => { asked.push([d.type(), d.message()]); if (overwrite) d.accept(); else d.dismiss(); },
      });
      await fileRow(page, 'theirs.zelk').click();
      await page.waitForFunction(() => document.getElementById('subtitle').textContent === 'theirs.zelk', null, { timeout: WAIT_MS });
      // Another program adds a line; the editor's text is typed and saved.
      appendFileSync(file, '// theirs\n');
      await page.click('#editor .cm-content');
      await page.keyboard.press('Control+End');
      await page.keyboard.type('2 + 2');
      await page.keyboard.press('Control+s');
      await statusIs(page, 'Not saved: theirs.zelk was changed on disk.');
      assert.deepEqual(asked, [['confirm',
        "theirs.zelk was changed on disk since it was opened or saved. Overwrite it with the editor's text?"]]);
      assert.equal(readFileSync(file, 'utf8'), '1 + 1\n// theirs\n');
      assert.equal(await page.textContent('#subtitle'), 'theirs.zelk ●');
      // Asked again, and told to overwrite.
      overwrite = true;
      await page.keyboard.press('Control+s');
      await statusIs(page, 'Saved theirs.zelk');
      assert.equal(asked.length, 2);
      assert.equal(readFileSync(file, 'utf8'), '1 + 1\n2 + 2');
      assert.equal(await page.textContent('#subtitle'), 'theirs.zelk');
      assert.deepEqual(page.problems, []);
      await page.close();
    } finally {
      rmSync(file, { force: true });
    }
  });

  files('end to end: a save never writes into a file behind a link put in place of its own, and says what the name is now', async ({ pageContext, url, folderName, folder }) => {
    const victim = path.join(folder, 'victim.zelk');
    const other = path.join(folder, 'other.zelk');
    writeFileSync(victim, '1 + 1\n');
    writeFileSync(other, '// theirs\n');
    try {
      const asked = [];
      let overwrite = false;
      const page = await openPage(pageContext, url, folderName, {
        onDialog: (d) => { asked.push(d.message()); if (overwrite) d.accept(); else d.dismiss(); },
      });
      const subtitleIs = (t) => page.waitForFunction((x) => document.getElementById('subtitle').textContent === x, t, { timeout: WAIT_MS });
      await fileRow(page, 'victim.zelk').click();
      await subtitleIs('victim.zelk');
      // Another program puts a link to its own file in the name's place, the
      // file holding exactly the bytes the editor read.
      writeFileSync(other, '1 + 1\n');
      rmSync(victim);
      symlinkSync('other.zelk', victim);
      await page.click('#editor .cm-content');
      await page.keyboard.press('Control+End');
      await page.keyboard.type('2 + 2');
      await page.keyboard.press('Control+s');
      await statusIs(page, 'Not saved: victim.zelk is now a link to other.zelk.');
      assert.deepEqual(asked, ['victim.zelk is now a link to other.zelk, not the file that was opened or saved. ' +
        "Overwrite puts the editor's text in place of the link; other.zelk is left as it is."]);
      assert.equal(lstatSync(victim).isSymbolicLink(), true);
      assert.equal(readFileSync(other, 'utf8'), '1 + 1\n');
      // Asked again, Overwrite: the link gives way to the editor's text; the
      // other file stays.
      overwrite = true;
      await page.keyboard.press('Control+s');
      await statusIs(page, 'Saved victim.zelk');
      assert.equal(asked[1], asked[0]);
      assert.equal(lstatSync(victim).isFile(), true);
      assert.equal(readFileSync(victim, 'utf8'), '1 + 1\n2 + 2');
      assert.equal(readFileSync(other, 'utf8'), '1 + 1\n');
      // Deleted: the question says so; asked again, its Save makes the file
      // again.
      rmSync(victim);
      overwrite = false;
      await page.keyboard.type(' + 1');
      await page.keyboard.press('Control+s');
      await statusIs(page, 'Not saved: victim.zelk was deleted.');
      assert.equal(asked.at(-1), "victim.zelk was deleted since it was opened or saved. Save the editor's text as victim.zelk again?");
      assert.equal(existsSync(victim), false);
      overwrite = true;
      await page.keyboard.press('Control+s');
      await statusIs(page, 'Saved victim.zelk');
      assert.equal(readFileSync(victim, 'utf8'), '1 + 1\n2 + 2 + 1');
      assert.equal(asked.length, 4);
      assert.equal(asked[3], asked[2]);
      assert.deepEqual(page.problems, []);
      await page.close();
    } finally {
      rmSync(victim, { force: true });
      rmSync(other, { force: true });
    }
  });

  files('end to end: a save never writes into another folder put on the file\'s way, and says what became of the folder', async ({ pageContext, url, folderName, folder }) => {
    const sub = path.join(folder, 'sub');
    const moved = path.join(folder, 'sub.old');
    const other = path.join(folder, 'zother');
    mkdirSync(sub);
    mkdirSync(other);
    writeFileSync(path.join(sub, 'x.zelk'), '1 + 1\n');
    writeFileSync(path.join(other, 'x.zelk'), '// theirs\n');
    try {
      const page = await openPage(pageContext, url, folderName);
      await fileRow(page, 'sub/x.zelk').click();
      await page.waitForFunction(() => document.getElementById('subtitle').textContent === 'sub/x.zelk', null, { timeout: WAIT_MS });
      // Another program moves the folder away and puts a link to its own
      // folder, which has a file of the same name, in its place.
      renameSync(sub, moved);
      symlinkSync('zother', sub);
      await page.click('#editor .cm-content');
      await page.keyboard.press('Control+End');
      await page.keyboard.type('2 + 2');
      // Saved twice: each save is answered the same, and writes nothing.
      for (let save = 0; save < 2; save += 1) {
        const answered = page.waitForResponse((r) => r.url().endsWith('/api/write_file'), { timeout: WAIT_MS });
        await page.keyboard.press('Control+s');
        await answered;
        await statusIs(page, 'Not saved: sub is now a link to zother.');
        assert.equal(await page.textContent('#message'), 'sub is now a link to zother, so sub/x.zelk is no longer the file ' +
          "that was opened or saved; the editor's text was not saved.");
        assert.equal(readFileSync(path.join(other, 'x.zelk'), 'utf8'), '// theirs\n');
        assert.equal(readFileSync(path.join(moved, 'x.zelk'), 'utf8'), '1 + 1\n');
        assert.equal(await page.textContent('#subtitle'), 'sub/x.zelk ●');
      }
      assert.deepEqual(page.problems, []);
      await page.close();
    } finally {
      rmSync(sub, { force: true });
      rmSync(moved, { recursive: true, force: true });
      rmSync(other, { recursive: true, force: true });
    }
  });

  files('end to end: an answer to a save\'s question holds only for what it showed; anything changed since is asked again', async ({ pageContext, url, folderName, folder }) => {
    const victim = path.join(folder, 'victim.zelk');
    writeFileSync(victim, '1 + 1\n');
    let held = null;
    try {
      // Each dialog: what another program does while it is open, then the answer.
      const asked = [];
      const answers = [];
      const page = await openPage(pageContext, url, folderName, {
        onDialog: (d) => {
          asked.push(d.message());
          const [meanwhile, accept] = answers.shift();
          meanwhile();
          if (accept) d.accept(); else d.dismiss();
        },
      });
      await fileRow(page, 'victim.zelk').click();
      await page.waitForFunction(() => document.getElementById('subtitle').textContent === 'victim.zelk', null, { timeout: WAIT_MS });
      await page.click('#editor .cm-content');
      await page.keyboard.press('Control+End');
      await page.keyboard.type('2 + 2');
      // Deleted; while its question is open another program makes the file
      // again: Save writes nothing and asks about the new file, whose answer
      // keeps it. Held open, the deleted file keeps its inode, so the new
      // one can't take its number and pass for it.
      held = openSync(victim, 'r');
      rmSync(victim);
      answers.push([() => writeFileSync(victim, '// theirs\n'), true], [() => {}, false]);
      await page.keyboard.press('Control+s');
      await statusIs(page, 'Not saved: victim.zelk was replaced by another file.');
      assert.deepEqual(asked, [
        "victim.zelk was deleted since it was opened or saved. Save the editor's text as victim.zelk again?",
        "victim.zelk was replaced by another file since it was opened or saved. Overwrite it with the editor's text?"]);
      assert.equal(readFileSync(victim, 'utf8'), '// theirs\n');
      // Replaced again while that question is open: Overwrite writes nothing
      // and asks again; Overwrite of the file it then shows writes.
      answers.push([() => { writeFileSync(`${victim}.new`, '// theirs again\n'); renameSync(`${victim}.new`, victim); }, true],
        [() => {}, true]);
      await page.keyboard.press('Control+s');
      await statusIs(page, 'Saved victim.zelk');
      assert.deepEqual(asked.slice(2), [asked[1], asked[1]]);
      assert.equal(readFileSync(victim, 'utf8'), '1 + 1\n2 + 2');
      assert.deepEqual(answers, []);
      assert.deepEqual(page.problems, []);
      await page.close();
    } finally {
      if (held !== null) closeSync(held);
      rmSync(victim, { force: true });
      rmSync(`${victim}.new`, { force: true });
    }
  });

  files('end to end: a link the editor opened stays a link when another program saves the file behind it', async ({ pageContext, url, folderName, folder }) => {
    const victim = path.join(folder, 'victim.zelk');
    const real = path.join(folder, 'real.zelk');
    writeFileSync(real, '1 + 1\n');
    symlinkSync('real.zelk', victim);
    try {
      const asked = [];
      let overwrite = false;
      const page = await openPage(pageContext, url, folderName, {
        onDialog: (d) => { asked.push(d.message()); if (overwrite) d.accept(); else d.dismiss(); },
      });
      await fileRow(page, 'victim.zelk').click();
      await page.waitForFunction(() => document.getElementById('subtitle').textContent === 'victim.zelk', null, { timeout: WAIT_MS });
      // Another program saves real.zelk as many editors do: a new file
      // renamed over it.
      writeFileSync(`${real}.new`, '1 + 1\n// theirs\n');
      renameSync(`${real}.new`, real);
      await page.click('#editor .cm-content');
      await page.keyboard.press('Control+End');
      await page.keyboard.type('2 + 2');
      await page.keyboard.press('Control+s');
      await statusIs(page, 'Not saved: real.zelk was replaced by another file.');
      assert.deepEqual(asked, [
        "real.zelk was replaced by another file since it was opened or saved. Overwrite it with the editor's text?"]);
      assert.equal(readFileSync(real, 'utf8'), '1 + 1\n// theirs\n');
      overwrite = true;
      await page.keyboard.press('Control+s');
      await statusIs(page, 'Saved victim.zelk');
      assert.deepEqual(asked, [asked[0], asked[0]]);
      assert.equal(lstatSync(victim).isSymbolicLink(), true);
      assert.equal(readlinkSync(victim), 'real.zelk');
      assert.equal(readFileSync(real, 'utf8'), '1 + 1\n2 + 2');
      assert.deepEqual(page.problems, []);
      await page.close();
    } finally {
      rmSync(victim, { force: true });
      rmSync(real, { force: true });
    }
  });

  files('end to end: a script whose lines end in CR LF is saved with them, unchanged when nothing was typed', async ({ pageContext, url, folderName, folder }) => {
    const file = path.join(folder, 'crlf.zelk');
    writeFileSync(file, '1 + 1\r\n2 + 2\r\n');
    try {
      const page = await openPage(pageContext, url, folderName);
      await fileRow(page, 'crlf.zelk').click();
      await page.waitForFunction(() => document.getElementById('subtitle').textContent === 'crlf.zelk', null, { timeout: WAIT_MS });
      await page.click('#editor .cm-content');
      await page.keyboard.press('Control+s');
      await statusIs(page, 'Saved crlf.zelk');
      assert.equal(readFileSync(file, 'utf8'), '1 + 1\r\n2 + 2\r\n');
      await page.keyboard.press('Control+End');
      await page.keyboard.type('3 + 3');
      await page.keyboard.press('Enter');
      await page.keyboard.press('Control+s');
      assert.ok(await fileHolds(file, '3 + 3', WAIT_MS), 'the second save wrote nothing');
      assert.equal(readFileSync(file, 'utf8'), '1 + 1\r\n2 + 2\r\n3 + 3\r\n');
      // The file is written before the save's answer reaches the page.
      await page.waitForFunction(() => document.getElementById('subtitle').textContent === 'crlf.zelk', null, { timeout: WAIT_MS });
      assert.deepEqual(page.problems, []);
      await page.close();
    } finally {
      rmSync(file, { force: true });
    }
  });

  files('end to end: a script\'s first byte-order mark is its file\'s encoding, a second one a character; errors are placed as shown and a save keeps the mark', async ({ pageContext, url, folderName, folder }) => {
    const file = path.join(folder, 'marked.zelk');
    // [the file, the error shown, the editor's text, the text the error underlines]
    const cases = [
      ['\ufeff1 + nope\r\n', /^Line 1, column 5: NameError: /, '1 + nope\n', 'nope'],
      // As zelk-eval and an import refuse it.
      ['\ufeff\ufeff1 + 2\r\n', /^Line 1, column 1: SyntaxError: Unexpected character '\\u\{feff\}'\.$/, '\ufeff1 + 2\n', '\ufeff'],
    ];
    try {
      for (const [bytes, error, inEditor, underlined] of cases) {
        writeFileSync(file, bytes);
        const page = await openPage(pageContext, url, folderName);
        await fileRow(page, 'marked.zelk').click();
        await page.waitForFunction(() => document.getElementById('message').classList.contains('error'), null, { timeout: WAIT_MS });
        assert.match(await page.textContent('#message'), error);
        assert.equal(await page.textContent('#subtitle'), 'marked.zelk');
        assert.equal(await editorText(page), inEditor);
        // The second mark, a character no editor draws, is underlined where it is, unseen.
        await page.waitForSelector('#editor .cm-lintRange-error', { timeout: WAIT_MS, state: 'attached' });
        assert.equal(await page.textContent('#editor .cm-lintRange-error'), underlined);
        // The first line typed over from its very start, as a person does.
        await page.click('#editor .cm-content');
        await page.keyboard.press('Control+Home');
        await page.keyboard.press('Shift+End');
        await page.keyboard.type('1 + 2');
        await page.keyboard.press('Control+Enter');
        await page.waitForFunction(() => document.getElementById('value-view').textContent === '3', null, { timeout: WAIT_MS });
        await page.keyboard.press('Control+s');
        await statusIs(page, 'Saved marked.zelk');
        assert.equal(readFileSync(file, 'utf8'), '\ufeff1 + 2\r\n');
        assert.deepEqual(page.problems, []);
        await page.close();
      }
    } finally {
      rmSync(file, { force: true });
    }
  });

  // The window's default size and its smallest.
  const WINDOW_SIZES = [{ width: 1320, height: 840 }, { width: 900, height: 560 }];

  tables('end to end: a table wider than the window scrolls sideways in its grid, header with rows, and nothing else moves', async ({ pageContext, url, folderName }) => {
    // [window size, file, its status, its last column]
    const cases = [
      [WINDOW_SIZES[0], 'wide.csv', '3 rows × 40 columns', 'c40'],
      [WINDOW_SIZES[1], 'wide.csv', '3 rows × 40 columns', 'c40'],
      [WINDOW_SIZES[1], 'orders.csv', '200 rows × 7 columns', 'discount'],
    ];
    const page = await openPage(pageContext, url, folderName);
    for (const [size, file, status, last] of cases) {
      const what = `${file} at ${size.width}×${size.height}`;
      await page.setViewportSize(size);
      await fileRow(page, file).click();
      await statusIs(page, status);
      await page.waitForSelector('#grid .grid-row .grid-cell:not(.loading)', { timeout: WAIT_MS });
      // Where the last column's header and first cell are, and what else scrolled.
      const where = () => page.evaluate((name) => {
        const viewport = document.querySelector('#grid .grid-viewport');
        const box = viewport.getBoundingClientRect();
        // What a person sees of the rows: inside the viewport, and inside the window.
        const right = Math.min(box.left + viewport.clientWidth, window.innerWidth);
        // The grid draws the columns in view and a few more: a column far
        // from the view has no header cell at all.
        const drawnHead = document.querySelector(`#grid [title^="${name}: "]`);
        const head = drawnHead ? drawnHead.getBoundingClientRect() : { left: Infinity, right: Infinity };
        const cell = document.querySelector('#grid .grid-body .grid-row').lastElementChild.getBoundingClientRect();
        const moved = [document.scrollingElement, ...document.querySelectorAll('body *')]
          .filter((e) => e !== viewport && !e.closest('.grid-header, .cm-editor') && (e.scrollLeft !== 0 || e.scrollTop !== 0))
          .map((e) => e.id || e.className);
        return {
          scrolled: viewport.scrollLeft,
          inView: head.left >= box.left && head.right <= right && cell.left >= box.left && cell.right <= right,
          aligned: drawnHead !== null && Math.abs(head.left - cell.left) <= 1 && Math.abs(head.right - cell.right) <= 1,
          results: Math.round(document.getElementById('results').getBoundingClientRect().right),
          moved,
        };
      }, last);
      const start = await where();
      assert.equal(start.scrolled, 0, what);
      assert.equal(start.inView, false, `${what}: the last column fits without scrolling`);
      assert.ok(start.results <= size.width, `${what}: the results pane ends at ${start.results}`);
      const rows = await page.locator('#grid .grid-viewport').boundingBox();
      const over = { x: rows.x + rows.width / 2, y: rows.y + 30 };
      // Each way a person scrolls sideways, from the first column to the last
      // and back (the scroll bar is dragged in the window's own test).
      // A person stops turning the wheel at the edge: wheeling on past it
      // would ask the browser for a swipe back a page.
      const atEdge = (dir) => page.evaluate((d) => {
        const v = document.querySelector('#grid .grid-viewport');
        return d > 0 ? v.scrollLeft >= v.scrollWidth - v.clientWidth - 1 : v.scrollLeft === 0;
      }, dir);
      const ways = {
        wheel: async (dir) => {
          await page.mouse.move(over.x, over.y);
          for (let i = 0; i < 40 && !(await atEdge(dir)); i += 1) await page.mouse.wheel(dir * 400, 0);
        },
        'shift+wheel': async (dir) => {
          await page.mouse.move(over.x, over.y);
          await page.keyboard.down('Shift');
          for (let i = 0; i < 40 && !(await atEdge(dir)); i += 1) await page.mouse.wheel(0, dir * 400);
          await page.keyboard.up('Shift');
        },
      };
      for (const [name, scroll] of Object.entries(ways)) {
        await scroll(1);
        await page.waitForFunction(() => {
          const v = document.querySelector('#grid .grid-viewport');
          return v.scrollLeft > 0 && v.scrollLeft >= v.scrollWidth - v.clientWidth - 1;
        }, null, { timeout: WAIT_MS });
        const end = await where();
        assert.deepEqual([end.inView, end.aligned, end.moved], [true, true, []], `${what}, ${name}`);
        assert.equal(end.results, start.results, `${what}, ${name}`);
        await scroll(-1);
        await page.waitForFunction(() => document.querySelector('#grid .grid-viewport').scrollLeft === 0, null, { timeout: WAIT_MS });
      }
    }
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  tables('end to end: a run of 16,384 styled columns shows the columns in view, each page sent in under a mebibyte', async ({ pageContext, url, folderName, folder }) => {
    const width = 16_384;
    const cell = (r, c) => String((r + c) % 10);
    const lines = [Array.from({ length: width }, (_, c) => `c${c}`).join(',')];
    for (let r = 0; r < 60; r += 1) lines.push(Array.from({ length: width }, (_, c) => cell(r, c)).join(','));
    writeFileSync(path.join(folder, 'very_wide.csv'), `${lines.join('\n')}\n`);
    try {
      const page = await openPage(pageContext, url, folderName);
      const sizes = [];
      page.on('response', (r) => {
        if (r.url().endsWith('/api/rows')) sizes.push(r.body().then((b) => b.length));
      });
      await page.bringToFront();
      await clearEditor(page);
      // Escape closes a list of completions a line's end may have opened.
      await typeLine(page, 'import "color" as c');
      await page.keyboard.press('Escape');
      await page.keyboard.press('Enter');
      await typeLine(page, 'let t = load("very_wide.csv")');
      await page.keyboard.press('Escape');
      await page.keyboard.press('Enter');
      await typeLine(page, 'c::highlight_row(c::bars(t, "c7", c::named("teal")), [c1] > 4, c::named("navy"))');
      await page.keyboard.press('Control+Enter');
      await statusIs(page, '60 rows × 16,384 columns');
      await page.waitForSelector('#grid .grid-row .grid-cell:not(.loading):not(.grid-index)', { timeout: WAIT_MS });
      // Row 5 (c1 holds 5) is highlighted; c7 carries its bar.
      const looks = await page.evaluate(() => {
        const row = document.querySelectorAll('#grid .grid-body .grid-row')[4];
        return [...row.children].slice(1, 9).map((e) => [e.textContent, getComputedStyle(e).backgroundColor, getComputedStyle(e).backgroundImage]);
      });
      assert.deepEqual(looks.map((l) => l[0]), ['4', '5', '6', '7', '8', '9', '0', '1']);
      assert.ok(looks.slice(0, 7).every((l) => l[1] === 'rgb(0, 0, 128)'), JSON.stringify(looks));
      assert.match(looks[7][2], /linear-gradient/);
      // Far to the right, with the wheel turned sideways over the rows.
      const over = await page.locator('#grid .grid-viewport').boundingBox();
      await page.mouse.move(over.x + over.width / 2, over.y + 30);
      await page.mouse.wheel(500_000, 0);
      await page.waitForFunction(() => {
        const first = document.querySelector('#grid .grid-column .grid-hname');
        const row = document.querySelector('#grid .grid-body .grid-row');
        return first && Number(first.textContent.slice(1)) > 5000 && row && !row.querySelector('.loading');
      }, null, { timeout: WAIT_MS });
      const far = await page.evaluate(() => {
        const names = [...document.querySelectorAll('#grid .grid-column .grid-hname')].map((e) => Number(e.textContent.slice(1)));
        const rows = [...document.querySelectorAll('#grid .grid-body .grid-row')].slice(0, 3)
          .map((row) => [...row.children].slice(1).map((e) => e.textContent));
        return { names, rows };
      });
      far.rows.forEach((texts, r) => assert.deepEqual(texts, far.names.map((c) => cell(r, c)), `row ${r + 1}`));
      assert.equal(await page.locator('#grid .grid-refused').count(), 0);
      const sent = await Promise.all(sizes);
      assert.ok(sent.length > 1 && sent.every((n) => n <= 1_048_576), JSON.stringify(sent));
      assert.deepEqual(page.problems, []);
      await page.close();
    } finally {
      rmSync(path.join(folder, 'very_wide.csv'), { force: true });
    }
  });

  tables('end to end: in the smallest window four filters leave "Add to script" and "Clear filters" in reach, and the header where it was', async ({ pageContext, url, folderName }) => {
    const page = await openPage(pageContext, url, folderName);
    await page.setViewportSize(WINDOW_SIZES[1]);
    await fileRow(page, 'orders.csv').click();
    await statusIs(page, '200 rows × 7 columns');
    // The header stays put as the bar comes and grows: a click aimed at a
    // header never lands on the bar.
    const headerTop = () => page.$eval('#grid .grid-header', (e) => e.getBoundingClientRect().top);
    const top = await headerTop();
    const menu = page.locator('#column-menu');
    // [column, operator, value], each set from the column's menu; one chip
    // alone is wider than the window.
    const filters = [['customer', 'contains', 'a'], ['product', 'not_equals', 'x'.repeat(150)],
      ['order_id', 'not_blank', ''], ['order_date', 'not_blank', '']];
    for (const [n, [column, op, value]] of filters.entries()) {
      await header(page, column).click();
      const form = menu.locator('form').nth(1);
      await form.locator('select').selectOption(op);
      if (value) await form.locator('input').fill(value);
      await form.getByRole('button', { name: 'Filter', exact: true }).click();
      await page.waitForFunction((k) => document.querySelectorAll('#filter-bar .filter-chip').length === k, n + 1,
        { timeout: WAIT_MS });
      assert.equal(await headerTop(), top, `the header with ${n + 1} filters`);
    }
    // Each button of the bar (every chip's "×" too) lies inside the window,
    // and a click at its middle reaches it.
    const reach = () => page.$$eval('#filter-bar button', (buttons) => buttons.map((button) => {
      const box = button.getBoundingClientRect();
      const x = box.left + box.width / 2;
      const y = box.top + box.height / 2;
      return {
        name: button.textContent, x, y,
        inside: box.left >= 0 && box.right <= window.innerWidth && box.top >= 0 && box.bottom <= window.innerHeight,
        hit: document.elementFromPoint(x, y) === button,
      };
    }));
    const buttons = await reach();
    assert.deepEqual(buttons.map((b) => b.name), ['×', '×', '×', '×', 'Add to script', 'Clear filters']);
    for (const b of buttons) assert.deepEqual([b.inside, b.hit], [true, true], `${b.name} at ${b.x}, ${b.y}`);
    const clear = buttons.at(-1);
    await page.mouse.click(clear.x, clear.y);
    await statusIs(page, '200 rows × 7 columns');
    assert.equal(await page.$eval('#filter-bar', (e) => e.hidden), true);
    assert.equal(await headerTop(), top, 'the header once the bar has gone');
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  tables('end to end: a failed "Add to script" names the line of its error, and the filters stay', async ({ pageContext, url, folderName }) => {
    const page = await openPage(pageContext, url, folderName);
    await fileRow(page, 'orders.csv').click();
    await statusIs(page, '200 rows × 7 columns');
    const menu = page.locator('#column-menu');
    await header(page, 'customer').click();
    await menu.locator('form').nth(1).locator('input').fill('Aalto');
    await menu.getByRole('button', { name: 'Filter', exact: true }).click();
    await page.waitForFunction(() => !document.getElementById('filter-bar').hidden, null, { timeout: WAIT_MS });
    // A line typed above the load that fails when the script runs.
    await page.click('#editor .cm-content');
    await page.keyboard.press('Control+Home');
    await page.keyboard.type('let n = 1 / 0');
    await page.keyboard.press('Enter');
    await page.getByRole('button', { name: 'Add to script' }).click();
    await page.waitForFunction(() => document.getElementById('message').classList.contains('error'), null, { timeout: WAIT_MS });
    assert.equal(await page.textContent('#message'), 'Line 1, column 11: DivisionByZeroError: Cannot divide by zero.');
    assert.equal(await page.$eval('#filter-bar', (e) => e.hidden), false);
    assert.equal(await editorText(page), 'let n = 1 / 0\nlet data = load("orders.csv")\ndata\n');
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  files('end to end: the holiday calendar in use is the holidays.toml on disk, and a broken one is said while it stands', async ({ pageContext, url, folderName, folder }) => {
    const file = path.join(folder, 'holidays.toml');
    try {
      const page = await openPage(pageContext, url, folderName);
      const notice = () => page.$eval('#notice', (e) => (e.hidden ? null : e.textContent));
      assert.equal(await notice(), null);
      await clearEditor(page);
      await typeLine(page, 'holiday_name(date(2025, 3, 5))');
      const runShows = async (value) => {
        await page.evaluate(() => { document.getElementById('value-view').textContent = ''; });
        await page.click('#run');
        await page.waitForFunction((v) => document.getElementById('value-view').textContent === v, value, { timeout: WAIT_MS });
      };
      // Broken after the folder opened: the next run says so, by the file's path in the project.
      writeFileSync(file, 'name = \n');
      await runShows('blank');
      const broken = await notice();
      assert.match(broken, /^ValueError: holidays\.toml: .*\. The built-in holiday calendar stands in until the file loads\.$/);
      assert.ok(!broken.includes(folder), broken);
      // The notice stays through the next run while the file is as it was.
      await runShows('blank');
      assert.equal(await notice(), broken);
      // Mended: the next run reads it.
      writeFileSync(file, 'name = "Mended"\n[[holiday]]\nname = "Fixed Day"\non = 2025-03-05\n');
      await runShows('Fixed Day');
      assert.equal(await notice(), null);
      assert.deepEqual(page.problems, []);
      await page.close();
    } finally {
      rmSync(file, { force: true });
    }
  });

  test('end to end: Return after a line that ends in a text starts a new line', async ({ pageContext, url, folderName }) => {
    const page = await openPage(pageContext, url, folderName);
    await clearEditor(page);
    await typeLine(page, 'let name = "Ann"');
    await page.keyboard.press('Enter');
    await typeLine(page, 'let greeting = "Hello"');
    await page.keyboard.press('Enter');
    await typeLine(page, 'concat(greeting, ", ", name)');
    assert.equal(await editorText(page), 'let name = "Ann"\nlet greeting = "Hello"\nconcat(greeting, ", ", name)');
    await page.keyboard.press('Control+Enter');
    await page.waitForFunction(() => document.getElementById('value-view').textContent === 'Hello, Ann', null, { timeout: WAIT_MS });
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('end to end: a file name picked from completion inside load(" stays one text', async ({ pageContext, url, folderName, folder }) => {
    // A name that, pasted raw between the quotes, would end the text and
    // write a file; the file it reads is there too.
    const hostile = 'data.tsv"); write_bytes(read_bytes("data.tsv"), "PWNED.csv';
    writeFileSync(path.join(folder, 'data.tsv'), 'x\n1\n');
    writeFileSync(path.join(folder, hostile), 'x\n1\n');
    try {
      const page = await openPage(pageContext, url, folderName);
      // The completion list stays open only in the page that has focus.
      await page.bringToFront();
      await clearEditor(page);
      // The editor closes the bracket and the quote as they are typed.
      await page.keyboard.type('load("', { delay: 15 });
      const option = page.locator('.cm-tooltip-autocomplete li').filter({ hasText: 'PWNED' });
      await option.waitFor({ timeout: WAIT_MS });
      // The list takes keys only once it has been open for a moment (the
      // editor's guard against keys meant for the text): as long as a
      // person takes to look at it. A key before that moves the cursor out
      // of the text, and the list closes.
      await page.waitForTimeout(150);
      // Down to the item, then Return, as a person picks it.
      await downTo(page, option);
      await page.keyboard.press('Enter');
      const ran = page.waitForResponse((r) => r.url().endsWith('/api/run'), { timeout: WAIT_MS });
      await page.click('#run');
      await ran;
      assert.equal(existsSync(path.join(folder, 'PWNED.csv')), false);
      const literal = '"data.tsv\\"); write_bytes(read_bytes(\\"data.tsv\\"), \\"PWNED.csv"';
      assert.equal(await editorText(page), `load(${literal})`);
      await statusIs(page, '1 row × 1 column');
      assert.deepEqual(page.problems, []);
      await page.close();
    } finally {
      for (const name of ['data.tsv', hostile, 'PWNED.csv']) rmSync(path.join(folder, name), { force: true });
    }
  });

  test('end to end: a column named like code is never offered inside "["', async ({ pageContext, url, folderName, folder }) => {
    // A workbench file keeps its column names as written: this one, put
    // after "[" as it is, would write a file when the filter runs.
    const hostile = 'b] + len(write_bytes(read_bytes("wb_data.csv"), "PWNED_WB.csv")) + [b';
    const column = (name) => ({ name, type: 'int', formula: '' });
    writeFileSync(path.join(folder, 'wb_data.csv'), 'x\n1\n');
    writeFileSync(path.join(folder, 'wb2.json'),
      JSON.stringify({ version: 2, state: { schema: [column('b'), column(hostile)], rows: [['1', '2']] } }));
    try {
      const page = await openPage(pageContext, url, folderName);
      await page.bringToFront();
      await clearEditor(page);
      await typeLine(page, 'let w = open("wb2.json")');
      let ran = page.waitForResponse((r) => r.url().endsWith('/api/run'), { timeout: WAIT_MS });
      await page.keyboard.press('Control+Enter');
      await ran;
      await page.keyboard.press('End');
      await page.keyboard.press('Enter');
      // The editor closes the bracket as it is typed; the list of columns opens.
      await page.keyboard.type('let f = filter(w, [', { delay: 15 });
      const options = page.locator('.cm-tooltip-autocomplete li');
      await options.filter({ hasText: /^b/ }).first().waitFor({ timeout: WAIT_MS });
      await page.waitForTimeout(150);
      const labels = await page.$$eval('.cm-tooltip-autocomplete .cm-completionLabel', (all) => all.map((e) => e.textContent));
      // Were it offered, a person could pick it: down to it, then Return.
      const bad = options.filter({ hasText: 'PWNED_WB' });
      if (await bad.count() > 0) await downTo(page, bad);
      await page.keyboard.press('Enter');
      await page.keyboard.press('ArrowRight');
      await page.keyboard.type(' > 0', { delay: 15 });
      ran = page.waitForResponse((r) => r.url().endsWith('/api/run'), { timeout: WAIT_MS });
      await page.keyboard.press('Control+Enter');
      await ran;
      assert.equal(existsSync(path.join(folder, 'PWNED_WB.csv')), false);
      assert.deepEqual(labels.filter((l) => l.includes('PWNED')), []);
      assert.equal(await editorText(page), 'let w = open("wb2.json")\nlet f = filter(w, [b] > 0)');
      assert.deepEqual(page.problems, []);
      await page.close();
    } finally {
      for (const name of ['wb_data.csv', 'wb2.json', 'PWNED_WB.csv']) rmSync(path.join(folder, name), { force: true });
    }
  });

  test('end to end: file names are offered in a text, never in a comment, and go in as one line', async ({ pageContext, url, folderName, folder }) => {
    // A name whose line feeds, put in as it is, would add lines of code;
    // one with a carriage return that the editor took for a line break.
    const hostile = 'n\nlen(write_bytes(read_bytes("nl_data.csv"), "PWNED_NL.csv"))\n0 + len("x.csv';
    const cr = 'nl\rcr.csv';
    for (const name of ['nl_data.csv', hostile, cr]) writeFileSync(path.join(folder, name), 'x\n1\n');
    try {
      const page = await openPage(pageContext, url, folderName);
      await page.bringToFront();
      await clearEditor(page);
      // The editor may close the bracket and the quote here too: the check
      // looked for is of the text that holds everything typed.
      const checked = page.waitForResponse((r) => r.url().endsWith('/api/check') &&
        JSON.parse(r.request().postData()).source.startsWith('// let x = load("n'), { timeout: WAIT_MS });
      await page.keyboard.type('// let x = load("n', { delay: 15 });
      await checked;
      await page.waitForTimeout(150);
      const options = page.locator('.cm-tooltip-autocomplete li');
      const bad = options.filter({ hasText: 'PWNED_NL' });
      const offered = await bad.count();
      if (offered > 0) {
        await downTo(page, bad);
        await page.keyboard.press('Enter');
      }
      let ran = page.waitForResponse((r) => r.url().endsWith('/api/run'), { timeout: WAIT_MS });
      await page.keyboard.press('Control+Enter');
      await ran;
      assert.equal(existsSync(path.join(folder, 'PWNED_NL.csv')), false);
      assert.equal(offered, 0);

      // Inside load(" the same names are offered, and the one picked stays
      // one text on one line.
      await clearEditor(page);
      await page.keyboard.type('load("nl', { delay: 15 });
      const picked = options.filter({ hasText: 'cr.csv' });
      await picked.waitFor({ timeout: WAIT_MS });
      await page.waitForTimeout(150);
      await downTo(page, picked);
      await page.keyboard.press('Enter');
      ran = page.waitForResponse((r) => r.url().endsWith('/api/run'), { timeout: WAIT_MS });
      await page.keyboard.press('Control+Enter');
      await ran;
      assert.equal(await editorText(page), 'load("nl\\u{d}cr.csv")');
      await statusIs(page, '1 row × 1 column');
      assert.deepEqual(page.problems, []);
      await page.close();
    } finally {
      for (const name of ['nl_data.csv', hostile, cr, 'PWNED_NL.csv']) rmSync(path.join(folder, name), { force: true });
    }
  });

  test('end to end: a constant too costly to work out while typing is no error; the run works it out', async ({ pageContext, url, folderName }) => {
    // Each check works on the constant up to its budget, and the run makes
    // all three million elements: seconds of the sanitized server each on a
    // quiet machine, over a minute for the run on a busy one.
    const costly = 4 * WAIT_MS;
    const page = await openPage(pageContext, url, folderName);
    await clearEditor(page);
    await typeLine(page, 'const big = range(0, 3000000)', costly);
    await page.keyboard.press('Enter');
    await typeLine(page, 'len(big)', costly);
    assert.deepEqual(await page.$eval('#status-left', (e) => [e.textContent, e.classList.contains('error')]), ['Type: int', false]);
    assert.equal(await page.locator('#editor .cm-lint-marker-error').count(), 0);
    await page.keyboard.press('Control+Enter');
    await page.waitForFunction(() => document.getElementById('value-view').textContent === '3,000,000', null, { timeout: costly });
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('end to end: a run that fails still tells the warnings raised before it failed', async ({ pageContext, url, folderName, folder }) => {
    const file = path.join(folder, 'maxdec.csv');
    writeFileSync(file, 'x\n12.5\n79228162514264337593543950335\n1e-30\n');
    try {
      const page = await openPage(pageContext, url, folderName);
      await clearEditor(page);
      await typeLine(page, 'round(sum(load("maxdec.csv", "x: decimal")::x), 2)');
      await page.keyboard.press('Control+Enter');
      await page.waitForFunction(() => document.getElementById('message').classList.contains('error'), null, { timeout: WAIT_MS });
      assert.equal(await page.$eval('#message', (e) => e.firstChild.textContent),
        'Line 1, column 1: ValueError: Cannot round an infinite value.');
      assert.deepEqual(await page.$$eval('#message li', (all) => all.map((e) => e.textContent)), [
        'maxdec.csv: column "x" rounds row 3, "79228162514264337593543950335", to ∞: a decimal\'s largest magnitude stands for infinity. Load the column as text to keep every digit.',
        'maxdec.csv: column "x" rounds row 4, "1e-30", to 0.0: a decimal keeps at most 28 places and about 28 significant digits. Load the column as text to keep every digit.']);
      assert.match(await page.textContent('#status-right'), /^2 warnings · \d+\.\d ms$/);
      await page.click('.tab[data-tab=schema]');
      assert.equal(await page.$$eval('#panel-schema ul.warning li', (all) => all.length), 2);
      assert.deepEqual(page.problems, []);
      await page.close();
    } finally {
      rmSync(file, { force: true });
    }
  });

  files('end to end: a file the script writes shows in Files after the run; open lists stay open', async ({ pageContext, url, folderName, folder }) => {
    const page = await openPage(pageContext, url, folderName);
    const orders = page.locator('#files li.file').filter({ has: page.locator('.name[title="orders.csv"]') });
    await orders.locator('.chevron').click();
    await orders.locator('.column-row').first().waitFor({ timeout: WAIT_MS });
    await clearEditor(page);
    await typeLine(page, 'save(table(column("n", 1, 2)), "written.csv")');
    await page.keyboard.press('Control+Enter');
    await page.waitForSelector('#files .name[title="written.csv"]', { timeout: WAIT_MS });
    assert.ok(existsSync(path.join(folder, 'written.csv')));
    assert.equal(await orders.locator('.chevron').textContent(), '▾');
    assert.equal(await orders.locator('ul.children').evaluate((e) => e.hidden), false);
    assert.ok(await orders.locator('.column-row').count() > 0);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('end to end: counts group their digits as the back end does, in any locale', async ({ pageContext, url, folderName }) => {
    const own = await pageContext.browser().newContext({ locale: 'de-DE' });
    const page = await openPage(own, url, folderName);
    await clearEditor(page);
    await typeLine(page, 'zip(range(0, 1000000), range(0, 1000000))');
    await page.keyboard.press('Control+Enter');
    await statusIs(page, '1,000,000 rows × 2 columns');
    await header(page, 'first').click();
    const filter = page.locator('#column-menu form').nth(1);
    await filter.locator('select').selectOption('lt');
    await filter.locator('input').click();
    await page.keyboard.type('10');
    await page.keyboard.press('Enter');
    await statusIs(page, '10 of 1,000,000 rows (filtered) × 2 columns');
    assert.match(await page.textContent('#filter-bar'), /^Showing 10 of 1,000,000 rows/);
    await page.click('.tab[data-tab=history]');
    await page.waitForSelector('#panel-history li.history-item', { timeout: WAIT_MS });
    assert.equal(await page.textContent('#panel-history li.history-item .dim'), '1,000,000 rows × 2 columns');
    assert.deepEqual(page.problems, []);
    await own.close();
  });

  files('end to end: odd file names load, and markup in names stays text', async ({ pageContext, url, folderName, folder }) => {
    const page = await openPage(pageContext, url, folderName);
    await fileRow(page, 'a${b}.csv').click();
    await statusIs(page, '2 rows × 1 column');
    assert.equal(await editorText(page), 'let data = load("a\\${b}.csv")\ndata\n');
    await fileRow(page, 'in/data.csv').click();
    await statusIs(page, '3 rows × 2 columns');
    assert.equal(await page.textContent('#subtitle'), 'in/data.csv');
    await fileRow(page, `${MARKUP}.csv`).click();
    await statusIs(page, '1 row × 2 columns');
    // The header became a snake_case name; a value made of markup shows as text.
    assert.equal(await header(page, 'img_src_x_onerror_alert_1').count(), 1);
    await page.click('#editor .cm-content');
    await page.keyboard.press('Control+a');
    await page.keyboard.insertText(`let xxx = ${JSON.stringify(MARKUP)}\nxxx`);
    await page.keyboard.press('Control+Enter');
    await page.waitForFunction((m) => document.getElementById('value-view').textContent.includes(m), MARKUP, { timeout: WAIT_MS });
    assert.equal(await page.textContent(`#files .name[title="${MARKUP}.csv"]`), `${MARKUP}.csv`);
    // The column list of that file shows the header as text too.
    await fileRow(page, `${MARKUP}.csv`).locator('.chevron').click();
    await page.waitForSelector(`#files li.file:has(.name[title="${MARKUP}.csv"]) .column-row`, { timeout: WAIT_MS });
    await page.waitForTimeout(200);
    assert.equal(await page.evaluate(() => document.querySelectorAll('img').length), 0);
    assert.ok(existsSync(path.join(folder, `${MARKUP}.csv`)));
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('end to end: a quote that closes a text on its second line opens no list of modules', async ({ pageContext, url, folderName, folder }) => {
    // A project module whose name, put after the text as code, would write
    // a file when the script runs; the file it reads is there too.
    const hostile = "; len(write_bytes(read_bytes('q'::TEXT), concat('P'::TEXT, 'W'::TEXT))); let z = 1";
    writeFileSync(path.join(folder, 'q'), 'x\n');
    writeFileSync(path.join(folder, `${hostile}.zelk`), '1\n');
    try {
      const page = await openPage(pageContext, url, folderName);
      await page.bringToFront();
      await clearEditor(page);
      // A usage text over two lines; the editor closes the quote as it is
      // typed, and the quote typed at the end steps over it.
      const checkOf = (typed) => page.waitForResponse((r) => r.url().endsWith('/api/check') &&
        JSON.parse(r.request().postData()).source.startsWith(typed), { timeout: WAIT_MS });
      let checked = checkOf('let usage = "Usage:');
      await page.keyboard.type('let usage = "Usage:', { delay: 15 });
      await checked;
      await page.keyboard.press('Enter');
      checked = checkOf('let usage = "Usage:\nimport "');
      await page.keyboard.type('import "', { delay: 15 });
      await checked;
      await page.waitForTimeout(150);
      // Were the module offered, a person could pick it: down to it, then Return.
      const bad = page.locator('.cm-tooltip-autocomplete li').filter({ hasText: 'write_bytes' });
      const offered = await bad.count();
      if (offered > 0) {
        await downTo(page, bad);
        await page.keyboard.press('Enter');
      }
      const ran = page.waitForResponse((r) => r.url().endsWith('/api/run'), { timeout: WAIT_MS });
      await page.click('#run');
      await ran;
      assert.equal(existsSync(path.join(folder, 'PW')), false);
      assert.equal(offered, 0);
      assert.equal(await editorText(page), 'let usage = "Usage:\nimport "');
      assert.deepEqual(page.problems, []);
      await page.close();
    } finally {
      for (const name of ['q', `${hostile}.zelk`, 'PW']) rmSync(path.join(folder, name), { force: true });
    }
  });

  test('end to end: Return at the end of a comment starts a line, and a run closes an open list', async ({ pageContext, url, folderName }) => {
    const page = await openPage(pageContext, url, folderName);
    await page.bringToFront();
    await clearEditor(page);
    const comment = '// heavier than thirty tonnes, sorted by line';
    await typeLine(page, comment);
    await page.waitForTimeout(150);
    await page.keyboard.press('Enter');
    await typeLine(page, 'data');
    assert.equal(await editorText(page), `${comment}\ndata`);

    // A list open when the run starts closes, by the key or by the button,
    // and Return after the key's run is a line break.
    const list = page.locator('.cm-tooltip-autocomplete');
    await clearEditor(page);
    await page.keyboard.type('su', { delay: 15 });
    await list.waitFor({ timeout: WAIT_MS });
    let ran = page.waitForResponse((r) => r.url().endsWith('/api/run'), { timeout: WAIT_MS });
    await page.keyboard.press('Control+Enter');
    await ran;
    await list.waitFor({ state: 'detached', timeout: WAIT_MS });
    await page.keyboard.press('Enter');
    assert.equal(await editorText(page), 'su\n');
    await page.keyboard.type('su', { delay: 15 });
    await list.waitFor({ timeout: WAIT_MS });
    ran = page.waitForResponse((r) => r.url().endsWith('/api/run'), { timeout: WAIT_MS });
    await page.click('#run');
    await ran;
    await list.waitFor({ state: 'detached', timeout: WAIT_MS });
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  // A busy page takes its keys one at a time, and a click may overtake the
  // ones still on their way: here the keys come after the click that opens
  // a column's menu, stamped as typed before it. They are the editor's, the
  // Return among them a line break there; a key typed after the click is
  // the menu's Name field's.
  test('end to end: keys typed in the editor before a click on a column\'s name reach the editor, however late they come', async ({ pageContext, url, folderName }) => {
    const page = await openPage(pageContext, url, folderName);
    await fileRow(page, 'orders.csv').click();
    await statusIs(page, '200 rows × 7 columns');
    await page.click('#editor .cm-content');
    await page.keyboard.press('Control+End');
    const cdp = await pageContext.newCDPSession(page);
    const box = await header(page, 'customer').boundingBox();
    const at = { x: box.x + box.width / 2, y: box.y + box.height / 2, button: 'left', clickCount: 1 };
    const pressed = Date.now() / 1000;
    await cdp.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x: at.x, y: at.y, timestamp: pressed });
    await cdp.send('Input.dispatchMouseEvent', { type: 'mousePressed', ...at, timestamp: pressed });
    await cdp.send('Input.dispatchMouseEvent', { type: 'mouseReleased', ...at, timestamp: pressed });
    const menu = page.locator('#column-menu');
    await menu.waitFor({ state: 'visible', timeout: WAIT_MS });
    const key = async (text, timestamp) => {
      const named = text === '\r' ? { key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 } : { key: text };
      await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', text, ...named, timestamp });
      await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...named, timestamp });
    };
    for (const text of ['/', '/', ' ', 'o', 'k', '\r', '1']) await key(text, pressed - 0.5);
    await key('x', pressed + 0.5);
    assert.match(await editorText(page), /\n\/\/ ok\n1$/);
    const name = menu.locator('form').first().locator('input');
    assert.equal((await name.inputValue()).replace('x', ''), 'customer');
    assert.match(await name.inputValue(), /x/);
    assert.deepEqual(page.problems, []);
    await page.close();
  });
}
