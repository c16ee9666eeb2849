// Browser tests of the result grid, its column menu and its filter bar,
// on a page holding only their elements, the page's two style sheets, the
// stand-in bridge and grid_harness.js (a stand-in shell and back end).
import assert from 'node:assert/strict';
import path from 'node:path';

const VIEW = { width: 1000, height: 700 };
const GRID_HEIGHT = 400;

export function gridTests(test, { bundle, mockBridge, frontendDir }) {
  const harness = bundle('grid_harness.js');

  // A page of its own (en-US, so counts group as 12,345) with the grid
  // installed: with the stand-in back end, or given the test server's url,
  // on the server's origin talking to its workspace.
  async function gridPage(context, url = null) {
    const own = await context.browser().newContext({ bypassCSP: true, locale: 'en-US', viewport: VIEW });
    const page = await own.newPage();
    // The server's origin without a page of its own: no favicon request either.
    await page.route('**/favicon.ico', (r) => r.fulfill({ status: 204 }));
    if (url) await page.goto(`${url}grid-test-page`);
    const errors = [];
    const dialogs = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    page.on('dialog', (d) => { dialogs.push(d.message()); d.dismiss(); });
    await page.setContent(`<!doctype html><meta charset="utf-8"><body style="display:block">
      <div id="panel-results" style="display:flex;flex-direction:column;height:${GRID_HEIGHT}px;width:900px;margin-left:40px">
        <div id="filter-bar" hidden></div><div id="grid"></div></div>
      <div id="column-menu" hidden></div><p id="outside">outside</p><span id="status-right">1 warning · 2.5 ms</span></body>`);
    await page.addStyleTag({ path: path.join(frontendDir, 'style.css') });
    await page.addStyleTag({ path: path.join(frontendDir, 'src/grid/grid.css') });
    if (!url) await page.addScriptTag({ content: mockBridge });
    await page.addScriptTag({ content: harness });
    await page.evaluate(() => window.gridHarness.install());
    page.done = async () => {
      assert.deepEqual(errors, []);
      await own.close();
    };
    page.dialogs = dialogs;
    return page;
  }

  const frames = (page) => page.evaluate(() => window.gridHarness.frames());
  const rowRequests = (page) => page.evaluate(() => window.gridHarness.requests
    .filter((r) => r.command === 'rows').map((r) => [r.args.table, r.args.start, r.args.count]));
  const widths = (page) => page.evaluate(() => [...window.ui.grid.widths]);
  const drawn = (page) => page.evaluate(() => window.gridHarness.drawn(window.ui.grid));
  const headerCell = (page, name) => page.locator('.grid-column', { has: page.locator('.grid-hname', { hasText: name }) }).first();
  // The drawn texts cut by their box (an ellipsis), as [text, width of its column].
  const cutCells = (page, selector = '#grid .grid-body .grid-cell') => page.$$eval(selector,
    (all) => all.filter((e) => e.scrollWidth > e.clientWidth).map((e) => [e.textContent, e.style.width]));

  // A table of `rows` rows: id (int), name (text), price (currency).
  const addPlain = (page, id, rows) => page.evaluate(([id, rows]) => window.gridHarness.addTable(id,
    [['id', 'int'], ['name', 'text'], ['price', 'currency']], rows,
    (r, c) => [String(r + 1), `n${r + 1}`, `$${r}.00`][c]), [id, rows]);

  test('grid: a million rows scroll in a capped spacer, drawing a window and asking each page once', async ({ context }) => {
    const page = await gridPage(context);
    await addPlain(page, 1, 1_000_000);
    await page.evaluate(() => window.showTable(window.gridHarness.tables.get(1).shape));
    await frames(page);
    const info = await page.evaluate(() => {
      const g = window.ui.grid;
      return { spacer: parseFloat(g.spacer.style.height), index: g.indexWidth, h: g.viewport.clientHeight, scale: g.scale };
    });
    assert.equal(info.spacer, 15_000_000);
    const limit = Math.ceil(info.h / 24) + 40;
    const rowsAt = async (top) => {
      await page.evaluate((t) => { window.ui.grid.viewport.scrollTop = t; }, top);
      await frames(page);
      await frames(page);
      const rows = await drawn(page);
      assert.ok(rows.length <= limit, `${rows.length} rows drawn at ${top}`);
      assert.ok(rows.every((r) => r[1] !== '·'), `loaded at ${top}`);
      return rows;
    };
    const first = await rowsAt(0);
    assert.deepEqual(first[0], ['1', '1', 'n1', '$0.00']);
    for (const top of [1000, 2_500_000, 7_000_000, 7_000_010, 2_500_000, 15_000_000]) await rowsAt(top);
    const bottom = await drawn(page);
    // Row numbers group their digits as counts and integer cells do, and fit their column.
    assert.deepEqual(bottom[bottom.length - 1], ['1,000,000', '1000000', 'n1000000', '$999999.00']);
    assert.deepEqual(await page.evaluate(() => {
      const index = window.ui.grid.body.lastElementChild.firstElementChild;
      return [index.scrollWidth <= index.clientWidth, window.ui.grid.indexWidth > 0];
    }), [true, true]);
    // The last row sits at the viewport's bottom edge, fully visible.
    const edges = await page.evaluate(() => {
      const g = window.ui.grid;
      const last = g.body.lastElementChild.getBoundingClientRect();
      return [Math.round(last.bottom), Math.round(g.viewport.getBoundingClientRect().top + g.viewport.clientHeight)];
    });
    // (Scroll offsets this large are kept to about a pixel.)
    assert.ok(edges[0] <= edges[1] && edges[0] >= edges[1] - 3, `last row ends at ${edges[0]}, the viewport at ${edges[1]}`);
    const asked = await rowRequests(page);
    assert.equal(new Set(asked.map((a) => a[1])).size, asked.length, 'each page once');
    assert.ok(asked.every(([table, start, count]) => table === 1 && start % 200 === 0 && count === 200));
    await page.done();
  });

  test('grid: after a click on a cell every PageDown and PageUp moves a page, Home and End reach the ends, however slowly rows come', async ({ context }) => {
    const page = await gridPage(context);
    // The row number at the viewport's top or bottom edge, as the user reads it.
    const rowAt = (edge) => page.evaluate((edge) => {
      const viewport = window.ui.grid.viewport;
      const box = viewport.getBoundingClientRect();
      const y = edge === 'top' ? box.top + 2 : box.top + viewport.clientHeight - 6;
      const cell = document.elementFromPoint(box.left + 30, y);
      return Number(cell.closest('.grid-row').firstElementChild.textContent.replace(/,/g, ''));
    }, edge);
    const topRow = () => rowAt('top');
    const press = async (key) => {
      await page.keyboard.press(key);
      await frames(page);
    };
    // A compressed scroll range and a plain one; every "rows" answer is held
    // back throughout (slow rows), and then every one answered at once.
    for (const [id, rows, held] of [[31, 1_000_000, true], [32, 3000, true], [33, 1_000_000, false]]) {
      await addPlain(page, id, rows);
      await page.evaluate(([id, held]) => {
        window.gridHarness.handlers.hold = held ? () => {} : null;
        window.showTable(window.gridHarness.tables.get(id).shape);
      }, [id, held]);
      await frames(page);
      const step = await page.evaluate(() => Math.floor(window.ui.grid.viewport.clientHeight / 24) - 1);
      await page.mouse.click(300, 140);
      assert.equal(await topRow(), 1, `${rows}`);
      for (const expected of [1 + step, 1 + 2 * step, 1 + 3 * step]) {
        await press('PageDown');
        assert.equal(await topRow(), expected, `${rows} rows, PageDown`);
      }
      await press('PageUp');
      assert.equal(await topRow(), 1 + 2 * step, `${rows} rows, PageUp`);
      await press('End');
      assert.equal(await rowAt('bottom'), rows, `${rows} rows, End`);
      await press('PageUp');
      await press('Home');
      assert.equal(await topRow(), 1, `${rows} rows, Home`);
    }
    await page.evaluate(() => { window.gridHarness.handlers.hold = null; });
    await page.done();
  });

  test('grid: from End and from Home every PageUp and PageDown moves one page of whole rows, however slowly rows come', async ({ context }) => {
    const page = await gridPage(context);
    // The number of the first row drawn whole inside the viewport.
    const firstWhole = () => page.evaluate(() => {
      const { viewport, body } = window.ui.grid;
      const top = viewport.getBoundingClientRect().top;
      const numbers = [...body.children].filter((row) => row.getBoundingClientRect().top >= top - 1)
        .map((row) => Number(row.firstElementChild.textContent.replace(/,/g, '')));
      return Math.min(...numbers);
    });
    // A key pressed; the rows drawn for it never stretch the range a scroll
    // bar or the wheel reach past the table's end.
    const press = async (key) => {
      await page.keyboard.press(key);
      await frames(page);
      const [range, spacer] = await page.evaluate(() => [window.ui.grid.viewport.scrollHeight,
        window.ui.grid.spacer.offsetHeight]);
      assert.equal(range, spacer, `the scroll range after ${key}`);
    };
    // [table id, rows, rows answered or held back, height of the results pane]:
    // a compressed scroll range and a plain one, the viewport a whole number
    // of rows high or not (the row at the top edge cut at End).
    const cases = [[41, 1_000_000, true, GRID_HEIGHT], [42, 1_000_000, false, 560], [43, 3000, true, 560],
      [44, 3000, false, GRID_HEIGHT]];
    for (const [id, rows, held, height] of cases) {
      const what = `${rows} rows, ${height} px${held ? ', rows held back' : ''}`;
      await addPlain(page, id, rows);
      await page.evaluate(([id, held, height]) => {
        document.getElementById('panel-results').style.height = `${height}px`;
        window.gridHarness.handlers.hold = held ? () => {} : null;
        window.showTable(window.gridHarness.tables.get(id).shape);
      }, [id, held, height]);
      await frames(page);
      const step = await page.evaluate(() => Math.floor(window.ui.grid.viewport.clientHeight / 24) - 1);
      await page.mouse.click(300, 140);
      await press('End');
      const end = await firstWhole();
      for (const [key, pages] of [['PageUp', [1, 2, 3]], ['PageDown', [2, 1, 0]]]) {
        for (const back of pages) {
          await press(key);
          assert.equal(await firstWhole(), end - back * step, `${what}: ${key} to ${back} pages above End`);
        }
      }
      await press('Home');
      for (const [key, pages] of [['PageDown', [1, 2, 3]], ['PageUp', [2, 1, 0]]]) {
        for (const down of pages) {
          await press(key);
          assert.equal(await firstWhole(), 1 + down * step, `${what}: ${key} to ${down} pages below Home`);
        }
      }
    }
    await page.evaluate(() => { window.gridHarness.handlers.hold = null; });
    await page.done();
  });

  test('grid: a filtered view keeps the sideways scroll with its header; another table starts at its first column', async ({ context }) => {
    const page = await gridPage(context);
    await page.evaluate(() => {
      const { addTable, handlers } = window.gridHarness;
      const columns = Array.from({ length: 40 }, (_, c) => [`c${c + 1}`, 'text']);
      addTable(51, columns, 50, (r, c) => `r${r}c${c}`);
      addTable(52, columns, 5, (r, c) => `r${r}c${c}`);
      addTable(53, columns, 30, (r, c) => `r${r}c${c}`);
      handlers.filter_view = () => ({ table: window.gridHarness.tables.get(52).shape, expression: 'x', total_rows: 50 });
      window.showTable(window.gridHarness.tables.get(51).shape);
    });
    await frames(page);
    await page.mouse.move(400, 200);
    // Halfway: neither end, where a narrower view would stop it.
    await page.mouse.wheel(1000, 0);
    await page.waitForFunction(() => window.ui.grid.viewport.scrollLeft > 0);
    await frames(page);
    // The left edges of the header's and the first row's cells, as drawn.
    const lefts = (selector) => page.$$eval(selector, (cells) => cells.map((c) => Math.round(c.getBoundingClientRect().left)));
    const aligned = async () => assert.deepEqual(await lefts('#grid .grid-header .grid-column'),
      await lefts('#grid .grid-body .grid-row:first-child .grid-cell:not(.grid-index)'));
    const scrolled = await page.evaluate(() => window.ui.grid.viewport.scrollLeft);
    await aligned();
    assert.equal(await page.evaluate(() => window.ui.applyFilters([{ column: 'c30', op: 'not_blank', value: '' }])), true);
    await frames(page);
    assert.equal(await page.evaluate(() => window.ui.grid.viewport.scrollLeft), scrolled);
    await aligned();
    await page.evaluate(() => window.showTable(window.gridHarness.tables.get(53).shape));
    await frames(page);
    assert.deepEqual(await page.evaluate(() => [window.ui.grid.viewport.scrollLeft, window.ui.grid.header.scrollLeft]), [0, 0]);
    await aligned();
    await page.done();
  });

  test('grid: an empty table shows its header and asks for page 0 only', async ({ context }) => {
    const page = await gridPage(context);
    await addPlain(page, 2, 0);
    await page.evaluate(() => window.showTable(window.gridHarness.tables.get(2).shape));
    await frames(page);
    assert.deepEqual(await page.$$eval('.grid-hname', (e) => e.map((x) => x.textContent)), ['id', 'name', 'price']);
    assert.deepEqual(await drawn(page), []);
    assert.deepEqual(await rowRequests(page), [[2, 0, 200]]);
    assert.equal(await page.evaluate(() => window.ui.grid.spacer.style.height), '0px');
    await page.done();
  });

  test('grid: widths start from name and type, widen to 360 at most, and stop after a drag', async ({ context }) => {
    const page = await gridPage(context);
    const long = 'x'.repeat(60);
    await page.evaluate((long) => {
      const { addTable } = window.gridHarness;
      // Page 0 holds short texts, page 1 one of 30 characters, page 2 one of 80.
      const wide = (r) => (r === 250 ? 'w'.repeat(30) : r === 450 ? 'w'.repeat(80) : 'a');
      addTable(3, [['id', 'int'], [long, 'text'], ['note', 'text']], 1000, (r, c) => (c === 2 ? wide(r) : 'a'));
      window.showTable(window.gridHarness.tables.get(3).shape);
    }, long);
    await frames(page);
    assert.deepEqual(await widths(page), [70, 320, 70]);
    const scrollTo = async (row) => {
      await page.evaluate((row) => { window.ui.grid.viewport.scrollTop = row * 24; }, row);
      await frames(page);
      await frames(page);
    };
    await scrollTo(240);
    // The widest text of the loaded page, as drawn, fits its cell whole.
    const grown = await widths(page);
    assert.deepEqual(grown.slice(0, 2), [70, 320]);
    assert.ok(grown[2] > 70 && grown[2] < 360, String(grown));
    assert.deepEqual(await cutCells(page), []);
    // A drag of the first column's edge: 48 px at least, and no widening afterwards.
    await scrollTo(0);
    const handle = page.locator('.grid-column .grid-resizer').first();
    const box = await handle.boundingBox();
    await page.mouse.move(box.x + 3, box.y + 5);
    await page.mouse.down();
    await page.mouse.move(box.x - 200, box.y + 5, { steps: 4 });
    await page.mouse.up();
    assert.equal((await widths(page))[0], 48);
    assert.equal(await page.evaluate(() => document.getElementById('column-menu').hidden), true, 'a drag opens no menu');
    await scrollTo(440);
    assert.deepEqual(await widths(page), [48, 320, grown[2]]);
    const cellWidth = await page.evaluate(() => window.ui.grid.body.firstElementChild.children[1].style.width);
    assert.equal(cellWidth, '48px');
    // A fresh show computes afresh, and widening stops at 360.
    await page.evaluate(() => window.showTable(window.gridHarness.tables.get(3).shape));
    await scrollTo(440);
    assert.deepEqual(await widths(page), [70, 320, 360]);
    // A wide drag stops at 900.
    const second = await page.locator('.grid-column .grid-resizer').nth(1).boundingBox();
    await page.mouse.move(second.x + 3, second.y + 5);
    await page.mouse.down();
    await page.mouse.move(second.x + 1200, second.y + 5, { steps: 4 });
    await page.mouse.up();
    assert.equal((await widths(page))[1], 900);
    await page.done();
  });

  test('grid: type labels, cells with swatches and row numbers are sized with the font drawn, none cut', async ({ context }) => {
    const page = await gridPage(context);
    await page.evaluate(() => {
      const columns = [['a', 'currency'], ['b', 'percent'], ['c', 'boolean'], ['d', 'datetime?'], ['e', 'color'],
        ['f', 'tonnage?'], ['g', 'text']];
      const cells = ['$1,234.50', '12.5%', 'true', '2026-01-31 14:30:00', '#FF8800', null, 'Zürich 東京'];
      window.gridHarness.addTable(20, columns, 12, (r, c) => cells[c]);
      window.showTable(window.gridHarness.tables.get(20).shape);
    });
    await frames(page);
    await frames(page);
    assert.deepEqual(await cutCells(page, '#grid .grid-htype'), []);
    assert.deepEqual(await cutCells(page, '#grid .grid-hname'), []);
    assert.deepEqual(await cutCells(page), []);
    assert.equal(await page.locator('#grid .grid-body .swatch').count() > 0, true);
    await page.done();
  });

  test('grid: cells show blanks, swatches only for color, tooltips past 24 characters, loading dots', async ({ context }) => {
    const page = await gridPage(context);
    await page.evaluate(() => {
      const long = 'y'.repeat(25);
      const cells = [[null, '#FF0000', '#00FF00', '3', 'exactly twenty-four char'], ['t', '#0000FF', null, '4', long]];
      window.gridHarness.addTable(4, [['t', 'text?'], ['c', 'color'], ['maybe', 'color?'], ['n', 'decimal?'], ['long', 'text']], 2,
        (r, c) => cells[r][c]);
      let release;
      window.gridHarness.handlers.hold = (r) => { release = r; };
      window.showTable(window.gridHarness.tables.get(4).shape);
      window.releaseRows = () => { window.gridHarness.handlers.hold = null; release(); };
    });
    await frames(page);
    assert.deepEqual(await drawn(page), [['1', '·', '·', '·', '·', '·'], ['2', '·', '·', '·', '·', '·']]);
    await page.evaluate(() => window.releaseRows());
    await frames(page);
    const cells = await page.evaluate(() => [...window.ui.grid.body.children].map((row) => [...row.children].slice(1).map((c) => ({
      text: c.textContent,
      italic: c.querySelector('.blank') ? getComputedStyle(c.querySelector('.blank')).fontStyle : null,
      swatch: c.querySelector('.swatch') ? c.querySelector('.swatch').style.backgroundColor : null,
      title: c.title,
      align: getComputedStyle(c).textAlign,
    }))));
    assert.deepEqual(cells[0][0], { text: 'blank', italic: 'italic', swatch: null, title: '', align: 'start' });
    assert.deepEqual(cells[0][1], { text: '#FF0000', italic: null, swatch: 'rgb(255, 0, 0)', title: '', align: 'start' });
    assert.equal(cells[0][2].swatch, null);
    assert.equal(cells[0][2].text, '#00FF00');
    assert.equal(cells[0][3].align, 'right');
    assert.equal(cells[0][4].title, '');
    assert.equal(cells[1][4].title, 'y'.repeat(25));
    assert.equal(cells[1][2].text, 'blank');
    await page.done();
  });

  test('grid: a page answered after another table was shown is dropped; a refused page says why and is not asked again', async ({ context }) => {
    const page = await gridPage(context);
    await addPlain(page, 5, 10);
    await page.evaluate(() => {
      window.gridHarness.addTable(6, [['id', 'int'], ['name', 'text'], ['price', 'currency']], 10, () => 'six');
      window.gridHarness.handlers.hold = (r) => { window.release = r; };
      window.showTable(window.gridHarness.tables.get(5).shape);
    });
    await page.waitForFunction(() => window.release);
    await page.evaluate(() => {
      window.gridHarness.handlers.hold = null;
      window.showTable(window.gridHarness.tables.get(6).shape);
    });
    await frames(page);
    await page.evaluate(() => window.release());
    await frames(page);
    assert.equal((await drawn(page))[0][1], 'six');
    // A refused page shows the refusal in each of its rows, and later
    // renders (a scroll, a resize) ask for it no more: it is asked again
    // only when the table is shown again.
    await page.evaluate(() => {
      window.gridHarness.handlers.failRows = true;
      window.showTable(window.gridHarness.tables.get(5).shape);
    });
    await frames(page);
    assert.deepEqual((await drawn(page)).slice(0, 2), [['1', 'rows failed'], ['2', 'rows failed']]);
    assert.equal(await page.locator('#grid .grid-refused').first().getAttribute('title'), 'rows failed');
    await page.evaluate(() => { window.gridHarness.handlers.failRows = false; window.ui.grid.render(); });
    await frames(page);
    assert.equal((await drawn(page))[0][1], 'rows failed');
    assert.deepEqual((await rowRequests(page)).map((r) => r[0]), [5, 6, 5]);
    await page.evaluate(() => window.showTable(window.gridHarness.tables.get(5).shape));
    await frames(page);
    assert.equal((await drawn(page))[0][1], '1');
    assert.deepEqual((await rowRequests(page)).map((r) => r[0]), [5, 6, 5, 5]);
    await page.done();
  });

  test('grid: a wide table\'s shape lists its first columns, and the others\' names come with their block\'s first page', async ({ context }) => {
    const page = await gridPage(context);
    await page.evaluate(() => {
      const columns = Array.from({ length: 16_384 }, (_, c) => [`c${c}`, c % 2 ? 'text' : 'int']);
      window.gridHarness.addTable(9, columns, 300, (r, c) => `${r}:${c}`, null, 40);
      window.showTable(window.gridHarness.tables.get(9).shape);
    });
    await frames(page);
    const asked = () => page.evaluate(() => window.gridHarness.requests.filter((r) => r.command === 'rows')
      .map((r) => [r.args.first_column, r.args.headers ?? false]));
    const headers = () => page.$$eval('#grid .grid-hname', (all) => all.map((e) => e.textContent));
    // The first block's names are in the shape: none asked.
    assert.deepEqual(await asked(), [[0, false]]);
    assert.equal(await page.evaluate(() => window.ui.grid.columns.length), 16_384);
    // Sideways to the table's end: the blocks there ask for their names,
    // shown as loading until they come.
    await page.evaluate(() => {
      window.held = [];
      window.gridHarness.handlers.hold = (release) => window.held.push(release);
    });
    await page.evaluate(() => { const v = window.ui.grid.viewport; v.scrollLeft = v.scrollWidth; });
    await frames(page);
    assert.ok((await headers()).every((name) => name === '·'), 'loading');
    await page.evaluate(() => {
      window.gridHarness.handlers.hold = null;
      for (const release of window.held) release();
    });
    for (let i = 0; i < 3; i += 1) await frames(page);
    // Learnt names widen their columns: back to the end again.
    await page.evaluate(() => { const v = window.ui.grid.viewport; v.scrollLeft = v.scrollWidth; });
    for (let i = 0; i < 3; i += 1) await frames(page);
    const shown = await drawn(page);
    const columns = shown[0].slice(1).map((text) => Number(text.split(':')[1]));
    assert.equal(columns.at(-1), 16_383);
    assert.deepEqual(await headers(), columns.map((c) => `c${c}`));
    assert.ok((await asked()).slice(1).every(([from, named]) => named && from >= 16_384 - 64), JSON.stringify(await asked()));
    // A text column is drawn left, an int column right, as their types say.
    const aligned = await page.evaluate(() => [...window.ui.grid.body.children[0].children].slice(-2)
      .map((cell) => cell.classList.contains('num')));
    assert.deepEqual(aligned, [true, false]);
    // A page asked again of a known block asks no names.
    await page.evaluate(() => { window.ui.grid.viewport.scrollTop = 250 * 24; });
    for (let i = 0; i < 3; i += 1) await frames(page);
    assert.ok((await asked()).filter(([from]) => from >= 16_352).some(([, named]) => !named));
    await page.done();
  });

  test('grid: a table of 16,384 styled columns asks for and draws the columns in view, its header following a sideways scroll', async ({ context }) => {
    const page = await gridPage(context);
    await page.evaluate(() => {
      const columns = Array.from({ length: 16_384 }, (_, c) => [`c${c}`, 'int']);
      window.gridHarness.addTable(8, columns, 300, (r, c) => `${r}:${c}`,
        (r, c) => ({ bar: ((r + c) % 10) / 10, bar_color: '#FF0000' }));
      window.showTable(window.gridHarness.tables.get(8).shape);
    });
    await frames(page);
    const asked = () => page.evaluate(() => window.gridHarness.requests.filter((r) => r.command === 'rows')
      .map((r) => [r.args.start, r.args.count, r.args.first_column, r.args.columns]));
    assert.deepEqual(await asked(), [[0, 200, 0, 32]]);
    const headers = () => page.$$eval('#grid .grid-hname', (all) => all.map((e) => e.textContent));
    const shown = await drawn(page);
    // The row number, then the columns in view and two more.
    assert.deepEqual(shown[0].slice(0, 3), ['1', '0:0', '0:1']);
    assert.ok(shown[0].length < 20, `${shown[0].length} cells drawn in a row`);
    assert.deepEqual(await headers(), shown[0].slice(1).map((text) => `c${text.split(':')[1]}`));
    assert.match(await page.evaluate(() => getComputedStyle(window.ui.grid.body.children[0].children[2]).backgroundImage), /linear-gradient/);

    // A wheel turned sideways over the rows, as far as 5,000 columns.
    await page.locator('#grid .grid-viewport').hover();
    const target = await page.evaluate(() => window.ui.grid.widths.slice(0, 5000).reduce((a, b) => a + b, 0));
    for (let moved = 0; moved < target; moved += 20_000) await page.mouse.wheel(Math.min(20_000, target - moved), 0);
    for (let i = 0; i < 4; i += 1) await frames(page);
    const there = await drawn(page);
    const columns = there[0].slice(1).map((text) => Number(text.split(':')[1]));
    // The first column drawn is two before the one at the view's left edge.
    const atLeft = await page.evaluate(() => {
      const g = window.ui.grid;
      let x = g.indexWidth;
      let c = 0;
      while (x + g.widths[c] <= g.viewport.scrollLeft) x += g.widths[c++];
      return c;
    });
    assert.ok(atLeft > 4000, `column ${atLeft} at the left edge`);
    assert.equal(columns[0], atLeft - 2);
    assert.deepEqual(columns, columns.map((_, i) => columns[0] + i));
    assert.ok(there.every((row) => !row.includes('·')), 'the columns in view are loaded');
    assert.deepEqual(await headers(), columns.map((c) => `c${c}`));
    // Only blocks of columns drawn were asked for (in view on the way there
    // and at the end, not the table's 512), each once, 32 columns at most.
    const blocks = (await asked()).map(([start, count, from, width]) => {
      assert.deepEqual([start, count, from % 32, width], [0, 200, 0, 32]);
      return from / 32;
    });
    assert.equal(new Set(blocks).size, blocks.length);
    assert.ok(blocks.length < 64, `${blocks.length} blocks asked for`);
    assert.ok(blocks.includes(Math.floor(columns[0] / 32)) && blocks.includes(Math.floor(columns.at(-1) / 32)));
    // The header's cells stand above their columns.
    const aligned = await page.evaluate(() => {
      const g = window.ui.grid;
      const head = [...g.header.querySelectorAll('.grid-column')].map((e) => Math.round(e.getBoundingClientRect().left));
      const cells = [...g.body.children[0].children].slice(1).map((e) => Math.round(e.getBoundingClientRect().left));
      return [head, cells];
    });
    assert.deepEqual(aligned[0], aligned[1]);
    await page.done();
  });

  test('grid: a page the back end sends in parts is asked on from where each part ended', async ({ context }) => {
    const page = await gridPage(context);
    await addPlain(page, 9, 300);
    await page.evaluate(() => {
      window.gridHarness.handlers.partRows = 50;
      window.showTable(window.gridHarness.tables.get(9).shape);
    });
    for (let i = 0; i < 6; i += 1) await frames(page);
    assert.deepEqual(await rowRequests(page), [[9, 0, 200], [9, 50, 150], [9, 100, 100], [9, 150, 50]]);
    assert.deepEqual((await drawn(page))[0], ['1', '1', 'n1', '$0.00']);
    // End, after a click on a cell: the last rows, on the second page.
    await page.locator('#grid .grid-body .grid-cell').nth(1).click();
    await page.keyboard.press('End');
    for (let i = 0; i < 6; i += 1) await frames(page);
    const rows = await drawn(page);
    assert.deepEqual(rows.at(-1), ['300', '300', 'n300', '$299.00']);
    assert.ok(rows.every((row) => row[1] !== '·'));
    assert.deepEqual((await rowRequests(page)).slice(4), [[9, 200, 200], [9, 250, 150]]);
    await page.done();
  });

  test('paint: bars, fills, text colours and the low-contrast outline', async ({ context }) => {
    const page = await gridPage(context);
    assert.equal(await page.evaluate(() => window.gridHarness.barGradient('#4FA39F', 0.425, '#222327')),
      'linear-gradient(to right, #4FA39F 0 42.5%, #222327 42.5% 100%)');
    assert.equal(await page.evaluate(() => window.gridHarness.barGradient('#4FA39F', 1, 'transparent')),
      'linear-gradient(to right, #4FA39F 0 100.0%, transparent 100.0% 100%)');
    const painted = await page.evaluate(() => {
      const { paintCell } = window.gridHarness;
      const paint = (p) => {
        const cell = document.createElement('div');
        document.body.append(cell);
        paintCell(cell, p);
        const s = getComputedStyle(cell);
        return { image: s.backgroundImage, color: s.backgroundColor, text: s.color, outline: s.outlineStyle,
          outlineColor: s.outlineColor, offset: s.outlineOffset, title: cell.title };
      };
      return [
        paint({ bar: 0.425, bar_color: '#FF0000', fill: '#0000FF' }),
        paint({ fill: '#00FF00', text: '#000000' }),
        paint({ fill: '#FFFF00', low_contrast: 2.1 }),
        paint({ low_contrast: 3 }),
      ];
    });
    assert.match(painted[0].image, /^linear-gradient\(to right, rgb\(255, 0, 0\) 0(px)?, rgb\(255, 0, 0\) 42\.5%, rgb\(0, 0, 255\) 42\.5%/);
    assert.equal(painted[1].image, 'none');
    assert.equal(painted[1].color, 'rgb(0, 255, 0)');
    assert.equal(painted[1].text, 'rgb(0, 0, 0)');
    assert.deepEqual([painted[2].outline, painted[2].outlineColor, painted[2].offset], ['dashed', 'rgb(217, 119, 6)', '-2px']);
    assert.equal(painted[2].title, 'Text and fill contrast 2.1:1, below the 4.5:1 WCAG AA level for normal text.');
    assert.equal(painted[3].title, 'Text and fill contrast 3:1, below the 4.5:1 WCAG AA level for normal text.');
    assert.equal(painted[1].title, '');
    // Through the grid: a styled table's paints reach their cells.
    await page.evaluate(() => {
      window.gridHarness.addTable(7, [['v', 'int']], 2, (r) => String(r),
        (r) => (r === 1 ? { bar: 0.5, bar_color: '#FF0000' } : null));
      window.showTable(window.gridHarness.tables.get(7).shape);
    });
    await frames(page);
    const images = await page.evaluate(() => [...window.ui.grid.body.children].map((r) => getComputedStyle(r.children[1]).backgroundImage));
    assert.equal(images[0], 'none');
    assert.match(images[1], /linear-gradient.*50\.0%|linear-gradient.*50%/);
    await page.done();
  });

  // ---- the column menu ----

  test('menu: headers carry their tooltip; operators, placeholders and types follow the column type', async ({ context }) => {
    const page = await gridPage(context);
    await page.evaluate(() => {
      window.gridHarness.addTable(8, [['city', 'text?'], ['paid', 'boolean'], ['took', 'duration'], ['shade', 'color'],
        ['at', 'datetime'], ['qty', 'int?']], 1, () => 'x');
      window.showTable(window.gridHarness.tables.get(8).shape);
    });
    await frames(page);
    assert.equal(await headerCell(page, 'city').getAttribute('title'), 'city: text? — click to rename, change type or filter');
    assert.equal(await headerCell(page, 'city').locator('.grid-hmark').textContent(), '▾');
    const menuOf = async (name) => {
      await headerCell(page, name).locator('.grid-hname').click();
      const read = await page.evaluate(() => {
        const menu = document.getElementById('column-menu');
        const [edit, filter] = menu.querySelectorAll('form');
        return {
          heading: edit.querySelector('.cm-heading').textContent,
          types: [...edit.querySelectorAll('option')].map((o) => o.value),
          type: edit.querySelector('select').value,
          name: edit.querySelector('input').value,
          focused: document.activeElement === edit.querySelector('input'),
          filterHeading: filter.querySelector('.cm-heading').textContent,
          ops: [...filter.querySelectorAll('option')].map((o) => o.textContent),
          placeholder: filter.querySelector('input').placeholder,
          buttons: [...menu.querySelectorAll('button')].map((b) => b.textContent),
          width: menu.getBoundingClientRect().width,
        };
      });
      await page.keyboard.press('Escape');
      return read;
    };
    const city = await menuOf('city');
    assert.equal(city.heading, 'city text?');
    assert.deepEqual(city.types, ['text', 'int', 'decimal', 'currency', 'tonnage', 'percent', 'date', 'datetime', 'time', 'boolean']);
    assert.equal(city.type, 'text');
    assert.equal(city.name, 'city');
    assert.ok(city.focused);
    assert.equal(city.filterHeading, 'Filter — the view only, until you add it to the script');
    assert.deepEqual(city.ops, ['contains', '=', '≠', 'is blank', 'is not blank']);
    assert.equal(city.placeholder, 'text');
    assert.deepEqual(city.buttons, ['Apply', 'Filter']);
    assert.equal(city.width, 300);
    assert.deepEqual((await menuOf('paid')).ops, ['=', 'is blank', 'is not blank']);
    assert.equal((await menuOf('paid')).placeholder, 'true');
    assert.deepEqual((await menuOf('took')).ops, ['is blank', 'is not blank']);
    const shade = await menuOf('shade');
    assert.deepEqual(shade.ops, ['is blank', 'is not blank']);
    assert.equal(shade.types[shade.types.length - 1], 'color');
    assert.equal(shade.type, 'color');
    const at = await menuOf('at');
    assert.deepEqual(at.ops, ['=', '≠', '>', '≥', '<', '≤', 'is blank', 'is not blank']);
    assert.equal(at.placeholder, '2026-01-31 14:30');
    assert.equal(at.types.length, 10);
    assert.equal((await menuOf('qty')).placeholder, '12');
    await page.done();
  });

  test('menu: placement, the value field for blank tests, and the ways it closes', async ({ context }) => {
    const page = await gridPage(context);
    await addPlain(page, 9, 3);
    await page.evaluate(() => window.showTable(window.gridHarness.tables.get(9).shape));
    await frames(page);
    const menu = page.locator('#column-menu');
    const cell = await headerCell(page, 'name').boundingBox();
    await headerCell(page, 'name').click();
    const box = await menu.boundingBox();
    assert.equal(Math.round(box.x), Math.round(cell.x));
    assert.equal(Math.round(box.y), Math.round(cell.y + cell.height + 4));
    const value = menu.locator('form').nth(1).locator('input');
    await menu.locator('form').nth(1).locator('select').selectOption('is_blank');
    assert.equal(await value.isHidden(), true);
    await menu.locator('form').nth(1).locator('select').selectOption('equals');
    assert.equal(await value.isHidden(), false);
    // A press inside the menu keeps it; on the same header it toggles shut.
    await menu.locator('.cm-hint').click();
    assert.equal(await menu.isVisible(), true);
    await headerCell(page, 'name').click();
    assert.equal(await menu.isVisible(), false);
    // Another header reopens it for that column; a press outside closes and empties it.
    await headerCell(page, 'name').click();
    await headerCell(page, 'price').click();
    assert.equal(await menu.locator('.cm-heading').first().textContent(), 'price currency');
    await page.click('#outside');
    assert.equal(await menu.isVisible(), false);
    assert.equal(await page.evaluate(() => document.getElementById('column-menu').childElementCount), 0);
    // Near the window's right edge it stays 8 px inside.
    const left = await page.evaluate(() => [window.gridHarness.menuLeft(950, 1000), window.gridHarness.menuLeft(2, 1000)]);
    assert.deepEqual(left, [692, 8]);
    // Without a shown run the headers open nothing.
    await page.evaluate(() => { window.shell.state.shownTable = null; });
    await headerCell(page, 'name').click();
    assert.equal(await menu.isVisible(), false);
    await page.done();
  });

  test('menu: without room below its header it opens above; with room on neither side it scrolls, its Filter in reach', async ({ context }) => {
    const page = await gridPage(context);
    await addPlain(page, 34, 30);
    await page.evaluate(() => {
      window.gridHarness.handlers.filter_view = () => ({ table: window.gridHarness.tables.get(34).shape, expression: 'x', total_rows: 30 });
      window.showTable(window.gridHarness.tables.get(34).shape);
    });
    await frames(page);
    const menu = page.locator('#column-menu');
    const geometry = () => page.evaluate(() => {
      const m = document.getElementById('column-menu');
      const r = m.getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, height: window.innerHeight, scrolls: m.scrollHeight > m.clientHeight };
    });
    // [window height, the grid's distance from the top, where the menu goes]
    const cases = [[700, 0, 'below'], [560, 380, 'above'], [300, 110, 'scrolls']];
    for (const [height, offset, where] of cases) {
      await page.setViewportSize({ width: VIEW.width, height });
      await page.evaluate((offset) => { document.getElementById('panel-results').style.marginTop = `${offset}px`; }, offset);
      const cell = await headerCell(page, 'name').boundingBox();
      await headerCell(page, 'name').click();
      const g = await geometry();
      assert.ok(g.top >= 0 && g.bottom <= g.height, `${where}: the menu spans ${g.top}..${g.bottom} of ${g.height}`);
      if (where === 'below') assert.equal(Math.round(g.top), Math.round(cell.y + cell.height + 4));
      if (where === 'above') assert.equal(Math.round(g.bottom), Math.round(cell.y - 4));
      assert.equal(g.scrolls, where === 'scrolls', where);
      // The Filter half is reached as a person reaches it, and works.
      await menu.getByRole('button', { name: 'Filter', exact: true }).click({ timeout: 3000 });
      await page.waitForFunction(() => document.getElementById('column-menu').hidden);
      await page.evaluate(() => window.ui.applyFilters([]));
    }
    await page.setViewportSize(VIEW);
    await page.done();
  });

  test('menu: Apply sends edit_column only for a change and keeps failures in the menu', async ({ context }) => {
    const page = await gridPage(context);
    await addPlain(page, 10, 3);
    await page.evaluate(() => window.showTable(window.gridHarness.tables.get(10).shape));
    await frames(page);
    const menu = page.locator('#column-menu');
    const edits = () => page.evaluate(() => window.gridHarness.requests.filter((r) => r.command === 'edit_column').map((r) => r.args));
    // Nothing changed (spaces around the name do not count): closes, sends nothing.
    await headerCell(page, 'name').click();
    await menu.locator('input').first().fill('  name ');
    await menu.getByRole('button', { name: 'Apply' }).click();
    assert.equal(await menu.isVisible(), false);
    assert.deepEqual(await edits(), []);
    // A failure: the text without "Error: ", the menu stays open.
    await page.evaluate(() => { window.gridHarness.handlers.edit_column = () => { throw 'Error: "Name" already exists.'; }; });
    await headerCell(page, 'name').click();
    await menu.locator('input').first().fill('id');
    await menu.locator('input').first().press('Enter');
    await page.waitForSelector('#column-menu .cm-error:not([hidden])');
    assert.equal(await menu.locator('.cm-error').textContent(), '"Name" already exists.');
    assert.equal(await menu.isVisible(), true);
    // A rename, then a retype: the outcome goes to the shell, the menu closes.
    await page.evaluate(() => { window.gridHarness.handlers.edit_column = (a) => ({ source: `edited ${a.column}`, run: { ok: true } }); });
    await menu.locator('input').first().fill(' full name ');
    await menu.getByRole('button', { name: 'Apply' }).click();
    await page.waitForFunction(() => document.getElementById('column-menu').hidden);
    await headerCell(page, 'price').click();
    await menu.locator('select').first().selectOption('decimal');
    await menu.getByRole('button', { name: 'Apply' }).click();
    await page.waitForFunction(() => document.getElementById('column-menu').hidden);
    const source = 'let data = load("data.csv")\ndata\n';
    assert.deepEqual(await edits(), [
      { source, column: 'name', new_name: 'id', new_type: null },
      { source, column: 'name', new_name: 'full name', new_type: null },
      { source, column: 'price', new_name: null, new_type: 'decimal' },
    ]);
    assert.deepEqual(await page.evaluate(() => window.shell.calls.filter((c) => c[0] === 'applyEdit').map((c) => c[1].source)),
      ['edited name', 'edited price']);
    await page.done();
  });

  // ---- filters ----

  test('filters: 12 of 500 through the menu, the bar and its chips, widths kept throughout', async ({ context }) => {
    const page = await gridPage(context);
    await page.evaluate(() => {
      const { addTable, handlers } = window.gridHarness;
      addTable(11, [['id', 'int'], ['city', 'text'], ['qty', 'int']], 500, (r, c) => [String(r), r % 40 ? 'Bern' : 'Ulm', String(r % 7)][c]);
      let next = 100;
      handlers.filter_view = ({ table, filters }) => {
        if (filters.some((f) => f.value === 'bad')) throw 'Error: "bad" is not an int.';
        next += 1;
        const rows = filters.length === 1 ? 12 : 5;
        return { table: addTable(next, [['id', 'int'], ['city', 'text'], ['qty', 'int']], rows, () => 'kept'), expression: 'x', total_rows: 500 };
      };
      window.showTable(window.gridHarness.tables.get(11).shape);
    });
    await frames(page);
    // A drag first: the widths the user chose survive every filter change.
    const handle = await page.locator('.grid-column .grid-resizer').nth(1).boundingBox();
    await page.mouse.move(handle.x + 3, handle.y + 5);
    await page.mouse.down();
    await page.mouse.move(handle.x + 53, handle.y + 5, { steps: 2 });
    await page.mouse.up();
    const chosen = await widths(page);
    const menu = page.locator('#column-menu');
    const bar = page.locator('#filter-bar');
    const status = () => page.evaluate(() => window.shell.calls.filter((c) => c[0] === 'setStatus').map((c) => c[1]).pop());

    await headerCell(page, 'city').click();
    await menu.locator('form').nth(1).locator('input').fill('Ulm');
    await menu.getByRole('button', { name: 'Filter', exact: true }).click();
    await page.waitForFunction(() => document.getElementById('column-menu').hidden);
    assert.equal(await bar.locator('.filter-count').textContent(), 'Showing 12 of 500 rows');
    assert.deepEqual(await bar.locator('.filter-chip-text').allTextContents(), ['city contains Ulm']);
    assert.equal(await bar.locator('.filter-chip button').getAttribute('title'), 'Remove this filter');
    assert.equal(await bar.getByRole('button', { name: 'Add to script' }).getAttribute('title'),
      'Add these filters to the script as a filter() step');
    assert.equal(await status(), '12 of 500 rows (filtered) × 3 columns');
    assert.equal(await headerCell(page, 'city').getAttribute('class'), 'grid-hcell grid-column filtered');
    assert.equal(await headerCell(page, 'city').locator('.grid-hmark').textContent(), '▼');
    assert.deepEqual(await widths(page), chosen);
    await frames(page);
    assert.equal((await drawn(page))[0][1], 'kept');

    // A second filter, valueless: no value on its chip; the menu shows the current one.
    await headerCell(page, 'qty').click();
    await menu.locator('form').nth(1).locator('select').selectOption('not_blank');
    await menu.getByRole('button', { name: 'Filter', exact: true }).click();
    await page.waitForFunction(() => document.getElementById('column-menu').hidden);
    assert.deepEqual(await bar.locator('.filter-chip-text').allTextContents(), ['city contains Ulm', 'qty is not blank']);
    assert.equal(await bar.locator('.filter-count').textContent(), 'Showing 5 of 500 rows');
    await headerCell(page, 'city').click();
    assert.equal(await menu.locator('form').nth(1).locator('input').inputValue(), 'Ulm');
    // A failing filter stays in the menu and changes nothing.
    await menu.locator('form').nth(1).locator('select').selectOption('equals');
    await menu.locator('form').nth(1).locator('input').fill('bad');
    await menu.getByRole('button', { name: 'Filter', exact: true }).click();
    await page.waitForSelector('#column-menu .cm-error:not([hidden])');
    assert.equal(await menu.locator('.cm-error').textContent(), '"bad" is not an int.');
    assert.equal(await page.evaluate(() => window.shell.state.activeFilters.length), 2);
    // "Clear filter" drops this column's filter only.
    await menu.getByRole('button', { name: 'Clear filter' }).click();
    await page.waitForFunction(() => document.getElementById('column-menu').hidden);
    assert.deepEqual(await page.evaluate(() => window.shell.state.activeFilters),
      [{ column: 'qty', op: 'not_blank', value: '' }]);
    const sent = await page.evaluate(() => window.gridHarness.requests.filter((r) => r.command === 'filter_view').map((r) => r.args));
    assert.deepEqual(sent[1], { table: 11, filters: [{ column: 'city', op: 'contains', value: 'Ulm' }, { column: 'qty', op: 'not_blank', value: '' }] });
    assert.ok(sent.every((a) => a.table === 11), 'filters always start from the shown run');

    // Removing the last chip: the bar hides, the full table returns with the same widths.
    await bar.locator('.filter-chip button').click();
    await page.waitForFunction(() => document.getElementById('filter-bar').hidden);
    assert.equal(await status(), '500 rows × 3 columns');
    assert.equal(await page.evaluate(() => window.ui.grid.shape.id), 11);
    assert.deepEqual(await widths(page), chosen);
    assert.equal(await headerCell(page, 'qty').getAttribute('class'), 'grid-hcell grid-column');
    await page.done();
  });

  test('filters: "Add to script", "Clear filters", failures as messages, and grouped counts', async ({ context }) => {
    const page = await gridPage(context);
    await page.evaluate(() => {
      const { addTable, handlers } = window.gridHarness;
      addTable(12, [['n', 'int']], 12345, (r) => String(r));
      addTable(13, [['n', 'int']], 1234, (r) => String(r));
      handlers.filter_view = () => ({ table: window.gridHarness.tables.get(13).shape, expression: 'x', total_rows: 12345 });
      window.showTable(window.gridHarness.tables.get(12).shape);
    });
    const apply = (list) => page.evaluate((list) => window.ui.applyFilters(list), list);
    assert.equal(await apply([{ column: 'n', op: 'gt', value: '5' }]), true);
    assert.equal(await page.textContent('#filter-bar .filter-count'), 'Showing 1,234 of 12,345 rows');
    const lastStatus = () => page.evaluate(() => window.shell.calls.filter((c) => c[0] === 'setStatus').pop().slice(1));
    assert.deepEqual(await lastStatus(), ['1,234 of 12,345 rows (filtered) × 1 column', '1 warning · 2.5 ms']);
    await page.evaluate(() => {
      window.gridHarness.handlers.filter_step = (a) => ({ source: `${a.source}|> filter(…)`, run: { ok: true }, sent: a });
    });
    await page.click('#filter-bar >> text=Add to script');
    await page.waitForFunction(() => window.shell.calls.some((c) => c[0] === 'applyEdit'));
    assert.deepEqual(await page.evaluate(() => window.shell.calls.find((c) => c[0] === 'applyEdit')[1].sent), {
      source: 'let data = load("data.csv")\ndata\n', table: 12, filters: [{ column: 'n', op: 'gt', value: '5' }],
    });
    // Failures of the bar's buttons go to the message area; the filters stay.
    await page.evaluate(() => { window.gridHarness.handlers.filter_step = () => { throw 'Error: the step failed'; }; });
    await page.click('#filter-bar >> text=Add to script');
    await page.waitForFunction(() => window.shell.calls.some((c) => c[0] === 'showError'));
    assert.deepEqual(await page.evaluate(() => window.shell.calls.filter((c) => c[0] === 'showError')), [['showError', 'Error: the step failed']]);
    await page.click('#filter-bar >> text=Clear filters');
    await page.waitForFunction(() => document.getElementById('filter-bar').hidden);
    assert.deepEqual(await lastStatus(), ['12,345 rows × 1 column', '1 warning · 2.5 ms']);
    assert.deepEqual(await page.evaluate(() => window.shell.state.activeFilters), []);
    // One row reads "row"; without a shown run nothing happens.
    await page.evaluate(() => {
      window.gridHarness.addTable(14, [['n', 'int']], 1, () => '1');
      window.showTable(window.gridHarness.tables.get(14).shape);
    });
    assert.equal(await apply([]), true);
    assert.deepEqual(await lastStatus(), ['1 row × 1 column', '1 warning · 2.5 ms']);
    await page.evaluate(() => { window.shell.state.shownTable = null; });
    assert.equal(await apply([]), false);
    assert.deepEqual(await lastStatus(), ['1 row × 1 column', '1 warning · 2.5 ms']);
    await page.done();
  });

  test('grid: markup in names and cells shows as text and runs nothing', async ({ context }) => {
    const page = await gridPage(context);
    const evil = '<img src=x onerror=alert(1)>';
    await page.evaluate((evil) => {
      const { addTable, handlers } = window.gridHarness;
      addTable(15, [[evil, 'text'], ['c', `color`]], 2, () => evil);
      handlers.filter_view = () => ({ table: window.gridHarness.tables.get(15).shape, expression: 'x', total_rows: 2 });
      window.showTable(window.gridHarness.tables.get(15).shape);
    }, evil);
    await frames(page);
    await page.locator('.grid-column').first().click();
    await page.locator('#column-menu form').nth(1).locator('input').fill(evil);
    await page.getByRole('button', { name: 'Filter', exact: true }).click();
    await page.waitForFunction(() => !document.getElementById('filter-bar').hidden);
    await frames(page);
    await page.locator('.grid-column').first().click();
    assert.equal(await page.locator('img').count(), 0);
    assert.equal(await page.locator('.grid-hname').first().textContent(), evil);
    assert.equal((await drawn(page))[0][1], evil);
    assert.equal(await page.locator('.filter-chip-text').textContent(), `${evil} contains ${evil}`);
    assert.equal(await page.locator('#column-menu .cm-heading').first().textContent(), `${evil} text`);
    await page.waitForTimeout(100);
    assert.deepEqual(page.dialogs, []);
    await page.done();
  });

  test('grid: against the server, a table made by a script is paged, filtered and its column renamed', async ({ context, url }) => {
    const page = await gridPage(context, url);
    const source = 'table(column("n", 1, 2, 3, 4, 5), column("city", "Ulm", "Bern", "Ulm", blank(), "Bern"))\n';
    await page.evaluate(async (source) => {
      window.shell.text = source;
      const run = await window.gridHarness.api.run(source);
      window.showTable(run.table);
    }, source);
    // The first page comes from the server; under load it may take a while.
    await page.waitForFunction(() => {
      const body = document.querySelector('#grid .grid-body');
      return body && body.children.length > 0 && !body.textContent.includes('·');
    }, null, { timeout: 60000 });
    await frames(page);
    assert.deepEqual(await drawn(page), [['1', '1', 'Ulm'], ['2', '2', 'Bern'], ['3', '3', 'Ulm'], ['4', '4', 'blank'], ['5', '5', 'Bern']]);
    const menu = page.locator('#column-menu');
    await headerCell(page, 'city').click();
    await menu.locator('form').nth(1).locator('input').fill('Ulm');
    await menu.getByRole('button', { name: 'Filter', exact: true }).click();
    await page.waitForFunction(() => !document.getElementById('filter-bar').hidden);
    assert.equal(await page.textContent('#filter-bar .filter-count'), 'Showing 2 of 5 rows');
    // The filtered view's rows come from the server as well.
    await page.waitForFunction(() => {
      const body = document.querySelector('#grid .grid-body');
      return body.children.length === 2 && !body.textContent.includes('·');
    }, null, { timeout: 60000 });
    await frames(page);
    assert.deepEqual(await drawn(page), [['1', '1', 'Ulm'], ['2', '3', 'Ulm']]);
    // A filter the back end refuses stays in the menu.
    await headerCell(page, 'n').click();
    await menu.locator('form').nth(1).locator('select').selectOption('gt');
    await menu.locator('form').nth(1).locator('input').fill('many');
    await menu.getByRole('button', { name: 'Filter', exact: true }).click();
    await page.waitForSelector('#column-menu .cm-error:not([hidden])');
    assert.doesNotMatch(await menu.locator('.cm-error').textContent(), /^Error: /);
    await page.keyboard.press('Escape');
    // The rename rewrites the script, which runs.
    await headerCell(page, 'city').click();
    await menu.locator('input').first().fill('town');
    await menu.getByRole('button', { name: 'Apply' }).click();
    await page.waitForFunction(() => window.shell.calls.some((c) => c[0] === 'applyEdit'));
    const outcome = await page.evaluate(() => window.shell.calls.find((c) => c[0] === 'applyEdit')[1]);
    assert.ok(outcome.source.startsWith(source.trimEnd()), outcome.source);
    assert.match(outcome.source, /town/);
    assert.equal(outcome.run.ok, true);
    assert.deepEqual(outcome.run.table.columns.map((c) => c.name), ['n', 'town']);
    await page.done();
  });
}
