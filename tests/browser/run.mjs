// Browser tests of the page: Debian's chromium driven by playwright-core.
// In "browser" mode the page talks to the test server over POST /api/…, on
// a temporary copy of the example project; in "window" mode a stand-in for
// the window's message handlers records what the page posts. Timing checks
// use the page clock, never real waits. Every context speaks en-US.
//
// The tests fall in parts (PARTS), each run by a ctest entry of its own
// (browser-PART) in a browser, with a server and a copy of the project, of
// its own: in one browser the page's tests alone took seven minutes on two
// cores shared with busy loops, and more on a machine busier still. The
// caller names the parts it runs; unless they are exactly these, the run
// fails, so that no part is left out of the entries.
// Usage: node run.mjs TEST_SERVER FRONTEND_DIR [PART EVERY_PART,...]
import { spawn, execFileSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';

import { MARKUP, registerEndToEndTests } from './end_to_end.mjs';
import { registerShellTests } from './shell_tests.mjs';
import { gridTests } from './grid_tests.mjs';

const serverBin = path.resolve(process.argv[2]);
const frontendDir = path.resolve(process.argv[3]);
// The transport, the editor and completion (this file's own tests); the
// grid, its menu and filters; the shell, with its files, its pages loaded
// again and its saves apart; the whole page against the server's workspace,
// with its tables and its files apart.
const PARTS = ['page', 'grid', 'shell', 'shell-files', 'shell-reloads', 'shell-saves', 'end-to-end', 'end-to-end-tables',
  'end-to-end-files'];
const part = process.argv[4] ?? '';
const everyPart = process.argv[5] ?? PARTS.join(',');
if (part && !PARTS.includes(part)) {
  console.error(`unknown part "${part}": one of ${PARTS.join(', ')}`);
  process.exit(2);
}
if (everyPart !== PARTS.join(',')) {
  console.error(`the parts run are ${everyPart}, not the tests' parts ${PARTS.join(',')}`);
  process.exit(2);
}
const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(frontendDir, 'package.json'));
const { chromium } = require('playwright-core');
const esbuild = require('esbuild');

// The window's web view has no sideways swipe "back a page"; chromium's would
// take a test's page back to its blank start when a sideways wheel runs past
// a scrolled edge.
const CHROMIUM_FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--overscroll-history-navigation=0', '--disable-features=OverscrollHistoryNavigation'];
// A minute for what a page waits on, far from the normal second or two,
// so a loaded machine's slow answers are waited for rather than failed.
const WAIT_MS = 60000;

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

function startServer(folder) {
  const child = spawn(serverBin, [folder], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const line = out.split('\n')[0];
      if (out.includes('\n')) resolve({ child, url: line.trim() });
    });
    child.on('exit', (code) => reject(new Error(`test server exited with ${code}`)));
  });
}

// One of this folder's scripts bundled with the page modules it imports.
const bundle = (file) => esbuild.buildSync({
  entryPoints: [path.join(here, file)],
  bundle: true,
  format: 'iife',
  write: false,
  nodePaths: [path.join(frontendDir, 'node_modules')],
  logLevel: 'warning',
}).outputFiles[0].text;
const harness = bundle('harness.js');
const shellBundle = bundle('shell_entry.js');
const mockBridge = readFileSync(path.join(here, 'mock_bridge.js'), 'utf8');

const tests = [];
// testIn(PART): registers a test of that part.
const testIn = (inPart) => (name, body) => tests.push({ name, body, part: inPart });
const test = testIn('page');
const LOCALE = 'en-US';

// A blank page with the stand-in handlers and the harness; `clock` installs
// the page clock first, so the linter's timers only move when told.
async function windowPage(context, { clock = false } = {}) {
  const page = await context.newPage();
  await page.bringToFront();
  if (clock) await page.clock.install({ time: 0 });
  await page.setContent('<!doctype html><meta charset="utf-8"><div id="host" style="height:300px"></div>');
  await page.addScriptTag({ content: mockBridge });
  await page.addScriptTag({ content: harness });
  // An installed clock still follows real time until it is paused.
  if (clock) await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
  return page;
}

// ---- browser mode, against the test server ----

test('the page loads under its policy and shows the workspace name', async ({ browserPage, folderName, url }) => {
  const page = browserPage;
  const response = await page.request.get(url);
  assert.equal(response.headers()['content-security-policy'],
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:");
  await page.waitForFunction((t) => document.title === t, `${folderName} — Zelk`, { timeout: WAIT_MS });
  for (const id of ['titlebar', 'sidebar', 'workbench', 'editor', 'splitter', 'panel-results', 'status-left', 'name-dialog'])
    assert.ok(await page.$(`#${id}`), id);
  assert.equal(await page.textContent('#run'), '▶ Run');
  // The welcome script checks clean and runs to the mean of its prices.
  await page.waitForFunction(() => document.getElementById('status-left').textContent === 'Type: currency', null, { timeout: WAIT_MS });
  await page.click('#run');
  await page.waitForFunction(() => document.getElementById('value-view').textContent === '$17.50', null, { timeout: WAIT_MS });
});

test('only embedded files are served', async ({ browserPage, url }) => {
  for (const p of ['app.js', 'style.css', 'grid.css', 'index.html']) assert.equal((await browserPage.request.get(url + p)).status(), 200, p);
  for (const p of ['missing.js', '..%2f..%2fetc%2fpasswd', 'frontend/src/main.js'])
    assert.equal((await browserPage.request.get(url + p)).status(), 404, p);
});

test('an inline script in page content never runs', async ({ browserPage }) => {
  await browserPage.evaluate(() => {
    document.body.insertAdjacentHTML('beforeend', '<img src="data:," onerror="window.pwned = 1"><script>window.pwned = 2</script>');
  });
  await browserPage.waitForTimeout(50);
  assert.equal(await browserPage.evaluate(() => window.pwned), undefined);
});

test('a faulty line in the editor turns the status bar red through the server', async ({ browserPage }) => {
  const page = browserPage;
  await page.click('#editor .cm-content');
  await page.keyboard.press('Control+a');
  await page.keyboard.type('let x = 1 +');
  await page.waitForFunction(() => {
    const status = document.getElementById('status-left');
    return status.classList.contains('error') && status.textContent.startsWith('Line 1: ');
  }, null, { timeout: WAIT_MS });
  // At the line's end the mark is a zero-width point: present, not visible.
  await page.waitForSelector('.cm-lintRange-error, .cm-lintPoint-error', { state: 'attached', timeout: WAIT_MS });
});

test('in a browser, the transport posts to /api and reads ok or error', async ({ context, url }) => {
  const page = await context.newPage();
  await page.goto(url);
  await page.addScriptTag({ content: harness });
  const info = await page.evaluate(() => window.harness.api.workspace());
  assert.deepEqual(Object.keys(info), ['root', 'name', 'version']);
  assert.equal(await page.evaluate(() => window.harness.api.run('1 + 2').then((r) => r.display)), '3');
  assert.equal(await page.evaluate(() => window.harness.api.rows(99, 0, 10).catch((e) => `rejected: ${e}`)),
    'rejected: Table 99 is no longer available; run the script again.');
  await page.route('**/api/fake_error', (r) => r.fulfill({ contentType: 'application/json', body: '{"error":"x"}' }));
  await page.route('**/api/fake_ok', (r) => r.fulfill({ contentType: 'application/json', body: '{"ok":5}' }));
  assert.equal(await page.evaluate(() => window.harness.callBackend('fake_error').catch((e) => `rejected: ${e}`)), 'rejected: x');
  assert.equal(await page.evaluate(() => window.harness.callBackend('fake_ok')), 5);

  let dialogs = 0;
  page.on('dialog', (d) => { dialogs += 1; d.dismiss(); });
  const failure = await page.evaluate(() => window.harness.pickFolder().then(() => 'resolved', (e) => String(e)));
  assert.match(failure, /desktop application/);
  assert.equal(dialogs, 0);
  await page.close();
});

test('in a browser, askDiscard is the confirm box', async ({ context, url }) => {
  const page = await context.newPage();
  await page.goto(url);
  await page.addScriptTag({ content: harness });
  let accept = true;
  const seen = [];
  page.on('dialog', (d) => { seen.push([d.type(), d.message()]); accept ? d.accept() : d.dismiss(); });
  assert.equal(await page.evaluate(() => window.harness.askDiscard('Drop the changes?', 'Unsaved')), true);
  accept = false;
  assert.equal(await page.evaluate(() => window.harness.askDiscard('Drop the changes?', 'Unsaved')), false);
  assert.deepEqual(seen, [['confirm', 'Drop the changes?'], ['confirm', 'Drop the changes?']]);
  await page.close();
});

// A raw request to the test server: its status and body.
function request(url, { method = 'GET', path: at = '/', headers = {}, body = '' } = {}) {
  const { hostname, port } = new URL(url);
  return new Promise((resolve, reject) => {
    const req = http.request({ host: hostname, port, path: at, method, headers }, (res) => {
      let data = '';
      res.on('data', (chunk) => { data += chunk; });
      res.on('end', () => resolve({ status: res.statusCode, data }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

test('the test server takes commands from its own pages only', async ({ url, folder }) => {
  const { port } = new URL(url);
  const own = `127.0.0.1:${port}`;
  const write = (name) => JSON.stringify({ path: name, contents: 'written' });
  // [Host, Origin (none when null), status]: a site of its own name pointed
  // at 127.0.0.1, or any other site's page, never reaches the workspace.
  const cases = [
    [own, null, 200],
    [own, `http://${own}`, 200],
    [`localhost:${port}`, `http://localhost:${port}`, 200],
    [own, 'http://evil.example', 403],
    [own, 'null', 403],
    [own, `http://localhost:${port}`, 403],
    [own, `http://127.0.0.1:${Number(port) + 1}`, 403],
    [`evil.example:${port}`, `http://evil.example:${port}`, 403],
    [`evil.example:${port}`, null, 403],
  ];
  for (const [index, [host, origin, status]] of cases.entries()) {
    const name = `cross_${index}.zelk`;
    const headers = { Host: host, 'Content-Type': 'text/plain' };
    if (origin !== null) headers.Origin = origin;
    const answer = await request(url, { method: 'POST', path: '/api/write_file', headers, body: write(name) });
    assert.equal(answer.status, status, `${host} ${origin}: ${answer.data}`);
    assert.equal(existsSync(path.join(folder, name)), status === 200, name);
    if (status === 200) rmSync(path.join(folder, name));
  }
  assert.equal((await request(url, { headers: { Host: `evil.example:${port}` } })).status, 403);
  assert.equal((await request(url, { headers: { Host: own } })).status, 200);
  // A request that names no host at all is refused too.
  const bare = await new Promise((resolve, reject) => {
    let data = '';
    const socket = net.connect(Number(port), '127.0.0.1', () => socket.end('POST /api/workspace HTTP/1.0\r\n\r\n'));
    socket.on('data', (chunk) => { data += chunk; });
    socket.on('end', () => resolve(data));
    socket.on('error', reject);
  });
  assert.match(bare, /^HTTP\/1\.1 403 Forbidden\r\n/);
});

test('the test server goes on serving when clients hang up before their answers', async ({ url }) => {
  const { port } = new URL(url);
  const host = `127.0.0.1:${port}`;
  const body = '{"source":"1 + 2"}';
  const asks = [
    `GET /app.js HTTP/1.1\r\nHost: ${host}\r\n\r\n`,
    `POST /api/run HTTP/1.1\r\nHost: ${host}\r\nContent-Length: ${body.length}\r\n\r\n${body}`,
  ];
  for (let round = 0; round < 10; round += 1) {
    for (const ask of asks) {
      await new Promise((resolve) => {
        const socket = net.connect(Number(port), '127.0.0.1', () => socket.write(ask, () => { socket.destroy(); resolve(); }));
        socket.on('error', resolve);
      });
    }
  }
  const answer = await request(url, { method: 'POST', path: '/api/run', headers: { Host: host }, body });
  assert.equal(JSON.parse(answer.data).ok.display, '3');
});

// ---- window mode, with the stand-in handlers ----

test('inside the window every api method posts "call" with its keys', async ({ context }) => {
  const page = await windowPage(context);
  const posts = await page.evaluate(async () => {
    const { api } = window.harness;
    window.answer = () => 7;
    await api.rows(3, 200, 200);
    await api.rows(3, 0, 200, 32, 32, true);
    await api.editColumn('src', 'a', 'b');
    await api.editColumn('src', 'a', null, 'int');
    await api.workspace();
    await api.complete('m::', 3);
    await api.filterStep('src', 4, [['a', 'gt', '5']]);
    return window.posts;
  });
  assert.deepEqual(posts.map((p) => p.name), ['call', 'call', 'call', 'call', 'call', 'call', 'call']);
  assert.deepEqual(posts.map((p) => p.message), [
    { command: 'rows', args: { table: 3, start: 200, count: 200 } },
    { command: 'rows', args: { table: 3, start: 0, count: 200, first_column: 32, columns: 32, headers: true } },
    { command: 'edit_column', args: { source: 'src', column: 'a', new_name: 'b', new_type: null } },
    { command: 'edit_column', args: { source: 'src', column: 'a', new_name: null, new_type: 'int' } },
    { command: 'workspace', args: {} },
    { command: 'complete', args: { source: 'm::', offset: 3 } },
    { command: 'filter_step', args: { source: 'src', table: 4, filters: [['a', 'gt', '5']] } },
  ]);
  const rejected = await page.evaluate(() => {
    window.answer = () => { throw 'the command failed: disk full'; };
    return window.harness.api.history().catch((e) => `rejected: ${e}`);
  });
  assert.equal(rejected, 'rejected: the command failed: disk full');
  await page.close();
});

test('inside the window each answer settles its own request, in whatever order answers come, and none of another page', async ({ context }) => {
  const page = await windowPage(context);
  const outcome = await page.evaluate(async () => {
    // The window's handler holds every request; the test answers them as
    // the window does, through zelkAnswer, last first.
    const held = [];
    window.webkit.messageHandlers.call = { postMessage: (m) => { held.push(m); } };
    const { api } = window.harness;
    const settled = [];
    const track = (name, promise) => promise.then((v) => settled.push([name, 'ok', v]), (e) => settled.push([name, 'rejected', e]));
    const done = Promise.all([track('files', api.files()), track('history', api.history()), track('run', api.run('1 + 2'))]);
    const [files, history, run] = held;
    const ids = held.map((m) => m.id);
    // A page loaded in place of another gets that page's answers: they
    // settle nothing here, even under a number this page also counts.
    window.zelkAnswer(`${ids[0].split('-')[0]}x-1`, 1, '"not mine"');
    window.zelkAnswer('1', 1, '"not mine"');
    window.zelkAnswer(run.id, 1, '{"display":"3","table":null}');
    window.zelkAnswer(history.id, 0, 'the workspace lock is poisoned');
    window.zelkAnswer(files.id, 1, '[{"path":"a.zelk","kind":"zelk"}]');
    // An answer that comes twice settles its request once.
    window.zelkAnswer(files.id, 1, '[]');
    await done;
    return { settled, ids, commands: held.map((m) => m.command) };
  });
  assert.deepEqual(outcome.commands, ['files', 'history', 'run']);
  assert.equal(new Set(outcome.ids).size, 3);
  assert.deepEqual(outcome.settled, [
    ['run', 'ok', { display: '3', table: null }],
    ['history', 'rejected', 'the workspace lock is poisoned'],
    ['files', 'ok', [{ path: 'a.zelk', kind: 'zelk' }]],
  ]);
  await page.close();
});

test('inside the window the dialogs go through their handlers', async ({ context }) => {
  const page = await windowPage(context);
  const outcome = await page.evaluate(async () => {
    const { askDiscard, pickFolder } = window.harness;
    const out = {};
    window.answer = (name) => (name === 'pick_folder' ? null : 'unexpected');
    out.cancelled = await pickFolder();
    out.cancelledPosts = window.posts.map((p) => p.name);
    window.posts = [];
    window.answer = (name, m) => (name === 'pick_folder' ? '/data/project' : { root: m.path, name: 'project', version: '0.1.1' });
    out.chosen = await pickFolder();
    out.chosenPosts = window.posts;
    window.posts = [];
    window.answer = () => true;
    out.discard = await askDiscard('Drop?', 'Unsaved');
    window.answer = () => false;
    out.keep = await askDiscard('Drop?', 'Unsaved');
    out.askPosts = window.posts;
    return out;
  });
  assert.equal(outcome.cancelled, null);
  assert.deepEqual(outcome.cancelledPosts, ['pick_folder']);
  assert.deepEqual(outcome.chosen, { root: '/data/project', name: 'project', version: '0.1.1' });
  assert.deepEqual(outcome.chosenPosts, [
    { name: 'pick_folder', message: { directory: true, multiple: false } },
    { name: 'open_folder', message: { path: '/data/project' } },
  ]);
  assert.equal(outcome.discard, true);
  assert.equal(outcome.keep, false);
  assert.deepEqual(outcome.askPosts[0], {
    name: 'ask',
    message: { message: 'Drop?', title: 'Unsaved', kind: 'warning', okLabel: 'Discard', cancelLabel: 'Keep editing' },
  });
  await page.close();
});

test('the tokenizer', async ({ context }) => {
  const page = await windowPage(context);
  const cases = [
    ['x // y', [['x', 'variableName'], ['/', 'operator'], ['/', 'operator'], ['y', 'variableName']]],
    ['x; // c', [['x', 'variableName'], [';', null], ['// c', 'comment']]],
    ['  // c', [['// c', 'comment']]],
    ['2024-01-05 10:30', [['2024-01-05 10:30', 'number']]],
    ['10t 5min 3mo 15% 2i', [['10t', 'number'], ['5min', 'number'], ['3mo', 'number'], ['15%', 'number'], ['2i', 'number']]],
    ['$1,234.50', [['$1,234.50', 'number']]],
    ['x::INT', [['x', 'variableName'], ['::INT', 'typeName']]],
    ['stats::mean', [['stats', 'variableName'], ['::', 'operator'], ['mean', 'variableName']]],
    ['stats::mean(x)', [['stats', 'variableName'], ['::', 'operator'], ['mean', 'variableName.function'], ['(', null], ['x', 'variableName'], [')', null]]],
    ['f (1) |> Point', [['f', 'variableName.function'], ['(', null], ['1', 'number'], [')', null], ['|>', 'operator'], ['Point', 'typeName']]],
    ['let s = "a\\"b" + \'c\'', [['let', 'keyword'], ['s', 'variableName'], ['=', 'operator'], ['"a\\"b"', 'string'], ['+', 'operator'], ["'c'", 'string']]],
    ['t[price] >= 1.5e3 and true', [['t', 'variableName'], ['[price]', 'propertyName'], ['>=', 'operator'], ['1.5e3', 'number'], ['and', 'keyword'], ['true', 'atom']]],
    ['"open', [['"open', 'string']]],
  ];
  for (const [line, expected] of cases)
    assert.deepEqual(await page.evaluate((l) => window.harness.tokens(l), line), expected, line);
  await page.close();
});

test('the page finds texts, characters, byte strings and comments where the language does, and colours them so', async ({ context }) => {
  const page = await windowPage(context);
  // The back end's walk is tested against the same table.
  const cases = JSON.parse(readFileSync(path.join(here, '..', 'engine', 'lexer', 'place_cases.json'), 'utf8'));
  assert.ok(cases.length >= 50);
  const found = await page.evaluate((all) => all.map(({ before, after }) => {
    const doc = before + after;
    const at = window.harness.placeAt(doc, before.length);
    return { place: at.place, start: before.slice(at.start), cls: window.harness.classes(doc)[before.length - 1] ?? null };
  }), cases);
  // The mode's class of the character before the cursor, by its place.
  const CLASS = { text: 'string', interpolation: 'string', char: 'string', bytes: 'string', comment: 'comment' };
  cases.forEach((c, i) => {
    const label = JSON.stringify(`${c.before}‸${c.after}`);
    assert.equal(found[i].place, c.place, label);
    assert.equal(found[i].start, c.start ?? '', label);
    if (CLASS[c.place]) assert.equal(found[i].cls, CLASS[c.place], label);
  });
  await page.close();
});

test('the linter asks 400 ms after creation and after the last change', async ({ context }) => {
  const page = await windowPage(context, { clock: true });
  await page.evaluate(() => {
    window.answer = () => ({ ok: true, type: null, error: null });
    window.checks = [];
    window.editor = window.harness.createEditor(document.getElementById('host'), {});
    window.editor.onCheck((r) => window.checks.push(r));
  });
  const count = () => page.evaluate(() => window.posts.filter((p) => p.message.command === 'check').length);
  await page.clock.runFor(399);
  assert.equal(await count(), 0);
  await page.clock.runFor(1);
  assert.equal(await count(), 1);
  await page.evaluate(() => window.editor.view.dispatch({ changes: { from: 0, insert: 'let a = 1' } }));
  await page.clock.runFor(399);
  assert.equal(await count(), 0 + 1);
  await page.clock.runFor(1);
  assert.equal(await count(), 2);
  assert.equal(await page.evaluate(() => window.checks.length), 2);
  await page.close();
});

test('the underline covers the word at the error, emoji or not', async ({ context }) => {
  const page = await windowPage(context, { clock: true });
  const underline = async (doc, line, column) => {
    await page.evaluate(({ doc, line, column }) => {
      window.answer = () => ({ ok: false, type: null, error: { message: 'bad', line, column, offset: 0 } });
      if (!window.editor) window.editor = window.harness.createEditor(document.getElementById('host'), {});
      window.editor.setText(doc);
    }, { doc, line, column });
    await page.clock.runFor(400);
    return page.evaluate(() => window.harness.diagnostics(window.editor.view).map((d) => d.text));
  };
  assert.deepEqual(await underline('let a = 1\nlet total = a', 2, 5), ['total']);
  assert.deepEqual(await underline('let a = 1\n😀 a total = a', 2, 5), ['total']);
  // At a line's end, and past the document: one character, never beyond the end.
  const range = (doc, line, column) => page.evaluate((a) => window.harness.range(...a), [doc, line, column]);
  assert.deepEqual(await range('let a = 1\nlet b = a +\nb', 2, 12), { from: 21, to: 22 });
  assert.deepEqual(await range('let a = 1\nlet b = a +', 2, 12), { from: 21, to: 21 });
  assert.deepEqual(await range('let a = 1\nlet b = a +', 2, 40), { from: 21, to: 21 });
  assert.deepEqual(await range('x\nab', 9, 1), { from: 2, to: 4 });
  assert.deepEqual(await underline('let a = 1\nlet b = a +', 2, 11), ['+']);
  await page.close();
});

test('a check answered after the text changed draws nothing, yet reaches the listeners', async ({ context }) => {
  const page = await windowPage(context, { clock: true });
  await page.evaluate(() => {
    window.checks = [];
    window.answer = () => new Promise((resolve) => { window.release = resolve; });
    window.editor = window.harness.createEditor(document.getElementById('host'), {});
    window.editor.setText('let total = 1');
    window.editor.onCheck((r) => window.checks.push(r));
  });
  await page.clock.runFor(400);
  await page.evaluate(() => {
    window.editor.view.dispatch({ changes: { from: 0, insert: ' ' } });
    window.release({ ok: false, type: null, error: { message: 'bad', line: 1, column: 5, offset: 4 } });
  });
  await page.evaluate(() => new Promise((r) => queueMicrotask(r)));
  assert.equal(await page.evaluate(() => window.checks.length), 1);
  assert.deepEqual(await page.evaluate(() => window.harness.diagnostics(window.editor.view)), []);
  await page.close();
});

test('completion asks after a name, "::", "[" or a quote that opens a text, and on Ctrl-Space', async ({ context }) => {
  const page = await windowPage(context);
  const run = (doc, explicit, answer) => page.evaluate(async ({ doc, explicit, answer }) => {
    window.posts = [];
    window.answer = () => answer;
    const result = await window.harness.complete(doc, explicit);
    return { result, posts: window.posts.map((p) => p.message) };
  }, { doc, explicit, answer });
  const some = { prefix_chars: 0, items: [{ label: 'mean', kind: 'function' }] };
  for (const doc of ['m::', 'ab', 't[', 'load("', 'f("a", "', 'x + "\\"" + "'])
    assert.equal((await run(doc, false, some)).posts.length, 1, doc);
  // A quote that closes a text asks nothing: Return after it is a new line.
  for (const doc of ['let name = "Ann"', 'x + "a"', '""', '"a\\"b"', '// "'])
    assert.equal((await run(doc, false, some)).posts.length, 0, doc);
  assert.equal((await run('x ', false, some)).posts.length, 0);
  assert.equal((await run('x ', true, some)).posts.length, 1);
  assert.equal((await run('ab', false, { prefix_chars: 2, items: [] })).result, null);
  const wide = await run('ä ab', false, { prefix_chars: 2, items: [{ label: 'abs', kind: 'function' }] });
  assert.deepEqual(wide.posts, [{ command: 'complete', args: { source: 'ä ab', offset: 5 } }]);
  assert.deepEqual(wide.result, { from: 2, to: 4, labels: ['abs'] });
  // A list the back end cut holds for its word only: the next letter asks again.
  const kept = (cut) => page.evaluate((cut) => {
    window.answer = () => ({ prefix_chars: 2, items: [{ label: 'abs', kind: 'function' }], ...(cut && { cut }) });
    return window.harness.keptWhileTyping('ab');
  }, cut);
  assert.equal(await kept(false), true);
  assert.equal(await kept(true), false);
  await page.close();
});

test('completion puts a name between quotes escaped, and outside a text only plain names', async ({ context }) => {
  const page = await windowPage(context);
  const hostile = 'a"); write_bytes(x, "b${c}\\\t\r\n\u0085';
  const escaped = 'a\\"); write_bytes(x, \\"b\\${c}\\\\\\t\\u{d}\\n\\u{85}';
  // [document, the answer's prefix_chars, what accepting the items labelled
  // `hostile` and `total_2` inserts]: outside a text, where an item goes in
  // as it is, one that is not a single name is left out.
  const cases = [
    ['load("', 0, [escaped, 'total_2']],
    ['open("da', 2, [escaped, 'total_2']],
    ['import "', 0, [escaped, 'total_2']],
    ['f("a", "', 0, [escaped, 'total_2']],
    ['x + "\\"" + "', 0, [escaped, 'total_2']],
    ['ab', 2, ['total_2']],
    ['t[', 0, ['total_2']],
    ['let s = "a" + b', 1, ['total_2']],
    // The text is read over lines: the second quote closes the first line's
    // text, and a "${…}" in a text is code.
    ['let usage = "Usage:\nimport "', 0, ['total_2']],
    ['let s = "a\nb" + load("', 0, [escaped, 'total_2']],
    ['"n: ${x', 1, ['total_2']],
    // In a comment no list opens at all.
    ['// let x = load("n', 1, null],
    ['x; // open("', 0, null],
  ];
  for (const [doc, prefix, expected] of cases) {
    const inserted = await page.evaluate(({ doc, prefix, hostile }) => {
      window.answer = () => ({ prefix_chars: prefix, items: [{ label: hostile, kind: 'text' }, { label: 'total_2', kind: 'variable' }] });
      return window.harness.inserts(doc);
    }, { doc, prefix, hostile });
    assert.deepEqual(inserted, expected, doc);
  }
  // Names of letters in any script are names too; with nothing left to
  // offer, no list opens.
  const only = (doc, label) => page.evaluate(({ doc, label }) => {
    window.answer = () => ({ prefix_chars: 0, items: [{ label, kind: 'property' }] });
    return window.harness.inserts(doc);
  }, { doc, label });
  assert.deepEqual(await only('t[', 'größe_2'), ['größe_2']);
  assert.equal(await only('t[', 'b] + [b'), null);
  assert.equal(await only('t[', ''), null);
  await page.close();
});

test('completion ranks by kind when the match is equal', async ({ context }) => {
  // A context of its own: the completion list opens only in the page that has focus.
  const own = await context.browser().newContext({ bypassCSP: true, locale: LOCALE });
  const page = await windowPage(own);
  await page.evaluate(() => {
    const kinds = { akw: 'keyword', aco: 'constant', atx: 'text', afn: 'function', aty: 'type', ans: 'namespace',
      ava: 'variable', aen: 'enum', apr: 'property' };
    window.answer = () => ({ prefix_chars: 1, items: Object.entries(kinds).map(([label, kind]) => ({ label, kind })) });
    window.harness.createEditor(document.getElementById('host'), {});
  });
  await page.click('#host .cm-content');
  await page.keyboard.type('a');
  await page.waitForSelector('.cm-tooltip-autocomplete .cm-completionLabel', { timeout: WAIT_MS });
  const labels = await page.$$eval('.cm-tooltip-autocomplete .cm-completionLabel', (all) => all.map((e) => e.textContent));
  assert.deepEqual(labels, ['aen', 'apr', 'ava', 'afn', 'ans', 'aty', 'atx', 'aco', 'akw']);
  await own.close();
});

test('keys typed while completion answers are held back all reach the text; late answers open no list', async ({ context }) => {
  // A context of its own: the completion list opens only in the page that has focus.
  const own = await context.browser().newContext({ bypassCSP: true, locale: LOCALE });
  const page = await windowPage(own);
  await page.evaluate(() => {
    // Every completion is answered only when the test releases it, for the
    // name before the cursor it was asked at.
    window.held = [];
    window.release = () => window.held.splice(0).forEach((answer) => answer());
    window.answer = (name, m) => {
      if (m.command !== 'complete') return null;
      const before = new TextDecoder().decode(new TextEncoder().encode(m.args.source).slice(0, m.args.offset));
      const prefix = (before.match(/[A-Za-z_]\w*$/) || [''])[0].length;
      const items = ['named', 'highlight', 'c'].map((label) => ({ label, kind: 'function' }));
      return new Promise((resolve) => window.held.push(() => resolve({ prefix_chars: prefix, items })));
    };
    window.editor = window.harness.createEditor(document.getElementById('host'), {});
  });
  const text = () => page.evaluate(() => window.editor.text());
  const list = page.locator('.cm-tooltip-autocomplete');
  await page.click('#host .cm-content');
  // The answers asked for while "c::na" was typed come mid-word: the list
  // opens on what was typed by then. Completion asks one question at a
  // time, and asks again for the word at the cursor once an answer comes
  // for a word typed past; on a slow machine the typing takes long enough
  // for that, so what is held is answered until the list for "na" shows.
  await page.keyboard.type('c::highlight("n", [n] > 1, c::na', { delay: 5 });
  await page.waitForFunction(() => {
    window.release();
    return document.querySelector('.cm-tooltip-autocomplete') !== null;
  }, null, { timeout: WAIT_MS, polling: 50 });
  assert.deepEqual(await page.$$eval('.cm-tooltip-autocomplete .cm-completionLabel', (all) => all.map((e) => e.textContent)),
    ['named']);
  // The rest is typed while the list is open, slowly enough for completion
  // to ask again on the way (it asks once typing pauses a tenth of a
  // second); every answer asked meanwhile is held back until the last key.
  // What completion asks again once they come is for the text's end, after
  // a ")", where it asks nothing: none is held after them.
  await page.keyboard.type('med("tomato"))', { delay: 150 });
  await page.waitForFunction(() => window.held.length > 0);
  await page.evaluate(() => window.release());
  await page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
  assert.equal(await text(), 'c::highlight("n", [n] > 1, c::named("tomato"))');
  assert.equal(await list.count(), 0);
  await own.close();
});

registerShellTests({ test: testIn('shell'), files: testIn('shell-files'), reloads: testIn('shell-reloads'),
  saves: testIn('shell-saves') }, { frontendDir, mockBridge, shellBundle });
registerEndToEndTests({ test: testIn('end-to-end'), tables: testIn('end-to-end-tables'), files: testIn('end-to-end-files') });
gridTests(testIn('grid'), { bundle, mockBridge, frontendDir });

// ---- running ----

// A table far wider than the window: 40 columns, c01 … c40, of three rows.
const WIDE_COLUMNS = 40;

function wideCsv() {
  const names = Array.from({ length: WIDE_COLUMNS }, (_, c) => `c${String(c + 1).padStart(2, '0')}`);
  const rows = [1, 2, 3].map((r) => names.map((name) => `${name}r${r}`).join(','));
  return `${[names.join(','), ...rows].join('\n')}\n`;
}

// The example project and the files the end-to-end tests open: a nested
// data file, a name with "${" in it, a name (and column) that is markup, and
// a wide table.
function projectCopy() {
  const folder = mkdtempSync(path.join(tmpdir(), 'zelk-browser-'));
  cpSync(path.join(here, '..', '..', 'examples'), folder, { recursive: true });
  mkdirSync(path.join(folder, 'in'));
  writeFileSync(path.join(folder, 'in', 'data.csv'), 'id,label\n1,one\n2,two\n3,three\n');
  writeFileSync(path.join(folder, 'a${b}.csv'), 'x\n1\n2\n');
  writeFileSync(path.join(folder, `${MARKUP}.csv`), `${MARKUP},n\nsafe,1\n`);
  writeFileSync(path.join(folder, 'wide.csv'), wideCsv());
  return folder;
}

async function main() {
  const started = Date.now();
  const folder = projectCopy();
  const folderName = path.basename(folder);
  const server = await startServer(folder);
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: CHROMIUM_FLAGS });
  // Every context, the tests' own included, waits WAIT_MS for what its
  // pages wait on unless a test says otherwise: the library's default of
  // half a minute was reached on a busy machine by a page still loading.
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (options) => {
    const made = await newContext(options);
    made.setDefaultTimeout(WAIT_MS);
    return made;
  };
  let failed = 0;
  let selected = tests;
  try {
    const context = await browser.newContext({ bypassCSP: false, locale: LOCALE });
    const harnessContext = await browser.newContext({ bypassCSP: true, locale: LOCALE });
    const browserPage = await context.newPage();
    const errors = [];
    browserPage.on('pageerror', (e) => errors.push(String(e)));
    await browserPage.goto(server.url);
    // The part given (every part when none is), and of it, with
    // ZELK_BROWSER_ONLY set, the tests whose name holds its text.
    const only = process.env.ZELK_BROWSER_ONLY;
    selected = tests.filter((t) => (!part || t.part === part) && (!only || t.name.includes(only)));
    if (selected.length === 0) throw new Error(`no test of part "${part}" holds "${only ?? ''}"`);
    for (const { name, body } of selected) {
      const t0 = Date.now();
      try {
        await body({ browserPage, context: harnessContext, pageContext: context, url: server.url, folderName, folder });
        console.log(`ok - ${name} (${Date.now() - t0} ms)`);
      } catch (e) {
        failed += 1;
        console.log(`not ok - ${name}\n${e && e.stack ? e.stack : e}`);
      }
    }
    if (errors.length) {
      failed += 1;
      console.log(`not ok - the page raised errors: ${errors.join('; ')}`);
    }
  } finally {
    await browser.close();
    server.child.kill();
    rmSync(folder, { recursive: true, force: true });
  }
  console.log(`${selected.length - failed}/${selected.length} passed in ${Date.now() - started} ms`);
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
