// The whole page against the test server on a copy of the example project:
// what a user does, checked in the page and on disk. Every page listens
// for dialogs and console errors; none may appear.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';

const WAIT_MS = 20000;

// A file name, and a column name, that would run script if taken as markup.
export const MARKUP = '<img src=x onerror=alert(1)>';

async function openPage(context, url, folderName) {
  const page = await context.newPage();
  const problems = [];
  page.on('dialog', (d) => { problems.push(`dialog: ${d.message()}`); d.dismiss(); });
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
const fileRow = (page, name) => page.locator('#files li.file > .row').filter({ has: page.locator(`.name[title="${name}"]`) });

export function registerEndToEndTests(test) {
  test('end to end: open a CSV, save the script, create a file, reload a history item', async ({ pageContext, url, folderName, folder }) => {
    const page = await openPage(pageContext, url, folderName);
    await fileRow(page, 'orders.csv').click();
    await statusIs(page, '200 rows × 7 columns');
    assert.equal(await editorText(page), 'let data = load("orders.csv")\ndata\n');
    assert.equal(await page.textContent('#subtitle'), 'orders.csv');
    assert.match(await page.textContent('#status-right'), /^\d+\.\d ms$/);

    // Save as: the name dialog, then the file on disk and in the list.
    await page.click('#save');
    await page.waitForFunction(() => document.getElementById('name-dialog').open);
    await page.fill('#name-dialog-input', 'orders_view');
    await page.keyboard.press('Enter');
    await statusIs(page, 'Saved orders_view.zelk');
    assert.equal(readFileSync(path.join(folder, 'orders_view.zelk'), 'utf8'), 'let data = load("orders.csv")\ndata\n');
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
    await page.locator('#panel-history li.history-item').filter({ hasText: 'let data = load("orders.csv")' }).first().click();
    assert.equal(await editorText(page), 'let data = load("orders.csv")\ndata\n');
    assert.equal(await page.textContent('#subtitle'), 'reports/q1.zelk ●');
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('end to end: odd file names load, and markup in names stays text', async ({ pageContext, url, folderName, folder }) => {
    const page = await openPage(pageContext, url, folderName);
    await fileRow(page, 'a${b}.csv').click();
    await statusIs(page, '2 rows × 1 column');
    assert.equal(await editorText(page), 'let data = load("a\\${b}.csv")\ndata\n');
    await fileRow(page, 'in/data.csv').click();
    await statusIs(page, '3 rows × 2 columns');
    assert.equal(await page.textContent('#subtitle'), 'in/data.csv');
    await fileRow(page, `${MARKUP}.csv`).click();
    await statusIs(page, '1 row × 2 columns');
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
}
