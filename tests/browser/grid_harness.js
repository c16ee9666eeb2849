// Bundled by the grid's browser tests: the grid modules, a stand-in shell
// that records what the grid asks of it, and a stand-in back end answering
// "rows", "filter_view", "filter_step" and "edit_column" through the mock
// bridge (window.answer), on window.gridHarness.
import { api } from '../../frontend/src/api.js';
import { DataGrid, installGridUi } from '../../frontend/src/grid/index.js';
import {
  COLUMN_BLOCK, MAX_SPACER, OVERSCAN, PAGE_SIZE, ROW_HEIGHT,
} from '../../frontend/src/grid/data_grid.js';
import { barGradient, paintCell } from '../../frontend/src/grid/paint.js';
import { menuLeft } from '../../frontend/src/grid/column_menu.js';

const TYPE_CHOICES = ['text', 'int', 'decimal', 'currency', 'tonnage', 'percent', 'date', 'datetime', 'time', 'boolean'];

// Tables by id: { shape, cell(row, column) → text or null, paint?(row, column) }.
const tables = new Map();
const requests = [];
// Replaceable answers of the edit commands; a test sets them.
const handlers = {
  filter_view: () => { throw 'no filter view here'; },
  filter_step: () => { throw 'no filter step here'; },
  edit_column: () => { throw 'no column edit here'; },
  // Holds every "rows" answer back while set: a function receiving the release.
  hold: null,
  failRows: false,
  // The most rows one answer carries, as the back end's byte bound cuts a
  // page; every row asked when null.
  partRows: null,
};

// As the back end answers: the columns asked for (all without them), at
// most `handlers.partRows` rows of them when that is set, and with
// `headers` their names and types.
function rowsAnswer({ table, start, count, first_column: from = 0, columns, headers }) {
  const t = tables.get(table);
  if (!t) throw `Table ${table} is no longer available; run the script again.`;
  if (handlers.failRows) throw 'rows failed';
  const width = t.columns.length;
  const to = Math.min(width, from + (columns ?? width));
  const end = Math.min(t.shape.rows, start + Math.min(count, handlers.partRows ?? count));
  const rows = [];
  const styles = [];
  for (let r = start; r < end; r += 1) {
    const row = [];
    const paints = [];
    for (let c = from; c < to; c += 1) {
      row.push(t.cell(r, c));
      if (t.paint) paints.push(t.paint(r, c));
    }
    rows.push(row);
    if (t.paint) styles.push(paints);
  }
  const answer = t.paint ? { start, rows, styles } : { start, rows };
  if (headers) answer.headers = t.columns.slice(from, to);
  return answer;
}

window.answer = (name, message) => {
  if (name !== 'call') return null;
  const { command, args } = message;
  requests.push({ command, args });
  if (command === 'rows') {
    if (handlers.hold) return new Promise((resolve, reject) => handlers.hold(() => {
      try { resolve(rowsAnswer(args)); } catch (e) { reject(e); }
    }));
    return rowsAnswer(args);
  }
  if (handlers[command]) return handlers[command](args);
  throw `unknown command "${command}"`;
};

// A table whose shape lists its first `listed` columns (all when null), as
// a wide table's does.
function addTable(id, columns, rows, cell, paint, listed = null) {
  const all = columns.map(([name, type]) => ({ name, type }));
  const shape = { id, columns: all.slice(0, listed ?? all.length), rows };
  if (listed !== null) shape.column_count = all.length;
  tables.set(id, { shape, columns: all, cell, paint });
  return shape;
}

// The shell's side of the contract, recording its calls.
function fakeShell() {
  const calls = [];
  return {
    state: { shownTable: null, activeFilters: [], typeChoices: [...TYPE_CHOICES] },
    text: 'let data = load("data.csv")\ndata\n',
    editorText() { return this.text; },
    applyEdit: (outcome) => calls.push(['applyEdit', outcome]),
    running: (key, work) => {
      calls.push(['running', key]);
      return work();
    },
    showResult: (run) => calls.push(['showResult', run]),
    showError: (text) => calls.push(['showError', text]),
    setStatus: (left, right) => calls.push(['setStatus', left, right]),
    calls,
  };
}

// Installs the grid as the shell does and shows a table as a successful run would.
function install() {
  const shell = fakeShell();
  const ui = installGridUi(shell);
  const showTable = (shape) => {
    shell.state.shownTable = shape;
    shell.state.activeFilters = [];
    ui.grid.setFiltered([]);
    ui.renderFilterBar(null);
    ui.grid.show(shape);
  };
  window.shell = shell;
  window.ui = ui;
  window.showTable = showTable;
  return { shell, ui, showTable };
}

// Resolves after two animation frames: long enough for answered pages to be drawn.
const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 0))));

// What the body shows: per drawn row, its cells' texts (the row number first).
function drawn(grid) {
  return [...grid.body.children].map((row) => [...row.children].map((c) => c.textContent));
}

window.gridHarness = {
  api, DataGrid, installGridUi, paintCell, barGradient, menuLeft, COLUMN_BLOCK, MAX_SPACER, OVERSCAN, PAGE_SIZE, ROW_HEIGHT,
  tables, requests, handlers, addTable, install, frames, drawn,
};
