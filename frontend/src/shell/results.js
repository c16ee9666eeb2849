// A shown run: the Results tab (grid, value view, messages), the status
// bar, the Schema tab and the check listener's status texts.
import { byId, el } from './dom.js';
import { activateTab } from './layout.js';
import { isRunning } from './running.js';
import { hideMessage, setStatus, setStatusError, showMessage } from './status.js';
import { countOf, elapsedText, warningPrefix } from './text.js';
import { columnCount } from '../count_text.js';

// The status of a shown run that failed.
const FAILED_RUN_STATUS = 'Error';

// What the result area shows before any run, taken from the page as it
// loaded: the message's hint, the bindings' placeholder and the status.
let startTexts = null;

export function rememberStartTexts() {
  startTexts = {
    message: byId('message').textContent,
    bindings: Array.from(byId('bindings').childNodes, (node) => node.cloneNode(true)),
    status: byId('status-left').textContent,
  };
}

// Back to the result area of a page that has run nothing: a table of a
// folder that was closed must not stay on screen looking as if it loads.
export function clearResult(app) {
  const { state, ui } = app;
  state.lastRun = null;
  state.shownTable = null;
  state.activeFilters = [];
  ui.closeColumnMenu();
  ui.grid.setFiltered(new Set());
  ui.grid.hide();
  ui.renderFilterBar(null);
  const valueView = byId('value-view');
  valueView.hidden = true;
  valueView.textContent = '';
  showMessage(startTexts.message);
  byId('bindings').replaceChildren(...startTexts.bindings.map((node) => node.cloneNode(true)));
  byId('panel-schema').replaceChildren();
  setStatus(startTexts.status, '');
}

// app: { state, ui } where ui is the grid's installed interface.
export function showResult(app, run) {
  const { state, ui } = app;
  const valueView = byId('value-view');
  activateTab('results');
  if (run.error) {
    // The last good table and its filters stay for when the script is mended.
    ui.grid.hide();
    valueView.hidden = true;
    showMessage(`Line ${run.error.line}, column ${run.error.column}: ${run.error.message}`, 'error');
    // What the run warned before it failed may be why it failed.
    if (run.warnings && run.warnings.length) byId('message').append(warningList(run.warnings));
    setStatusError(FAILED_RUN_STATUS, warningPrefix(run.warnings) + elapsedText(run.elapsed_ms));
    return;
  }
  hideMessage();
  state.shownTable = run.table ?? null;
  state.activeFilters = [];
  ui.grid.setFiltered(new Set());
  ui.renderFilterBar(null);
  const right = warningPrefix(run.warnings) + elapsedText(run.elapsed_ms);
  if (run.table) {
    valueView.hidden = true;
    ui.grid.show(run.table);
    setStatus(`${countOf(run.table.rows, 'row')} × ${countOf(columnCount(run.table), 'column')}`, right);
  } else {
    ui.grid.hide();
    valueView.textContent = run.display ?? '✓ done';
    valueView.hidden = false;
    setStatus(run.type ?? '', right);
  }
  if (run.warnings && run.warnings.length) showMessage(run.warnings.join('\n'), 'warning');
}

function warningList(warnings) {
  return el('ul', { className: 'warning' }, ...warnings.map((w) => el('li', {}, w)));
}

function appendWarnings(panel, warnings) {
  if (warnings && warnings.length) panel.append(el('h4', { className: 'warning' }, 'Warnings'), warningList(warnings));
}

export function renderSchema(run) {
  const panel = byId('panel-schema');
  panel.replaceChildren();
  if (run.error) {
    panel.append(el('p', { className: 'dim' }, "The script didn't run, so there's no result type."));
    appendWarnings(panel, run.warnings);
    return;
  }
  panel.append(el('p', { className: 'dim' }, 'Result type'), el('code', { className: 'schema-type' }, run.type ?? '—'));
  if (run.table) {
    const body = el('tbody');
    for (const column of run.table.columns)
      body.append(el('tr', {}, el('td', {}, column.name), el('td', { className: 'mono' }, column.type)));
    // A wide table's shape lists its first columns only.
    const rest = columnCount(run.table) - run.table.columns.length;
    if (rest > 0) {
      body.append(el('tr', {}, el('td', { className: 'dim', colSpan: 2 }, `…and ${countOf(rest, 'more column')}.`)));
    }
    panel.append(el('table', { className: 'schema-columns' },
      el('thead', {}, el('tr', {}, el('th', {}, 'Column'), el('th', {}, 'Type'))), body));
  }
  appendWarnings(panel, run.warnings);
}

// The folder's notice (why the built-in holiday calendar stands in for its
// own), as the latest workspace, run or check answer tells it: shown above
// the tabs for as long as it holds, whatever runs meanwhile.
export function showNotice(state, notice) {
  state.notice = notice ?? null;
  const bar = byId('notice');
  bar.textContent = state.notice ?? '';
  bar.hidden = state.notice === null;
}

// The editor's checks (each with the text it checked). The status tells
// either the last run's failure, in red while the text is the very one that
// failed (the run found what checking does not), or the current check's
// outcome: an error, else the type or "Ready", in place of any failure the
// text no longer has. A shown run's own status stays through clean checks,
// and nothing is written while a run is on its way.
export function checkListener(state) {
  return (result, text) => {
    if (!result) return;
    showNotice(state, result.calendar_error);
    if (isRunning()) return;
    if (!result.ok) {
      const error = result.error;
      setStatusError(error ? `Line ${error.line}: ${error.message}` : 'Error');
      return;
    }
    const run = state.lastRun;
    if (run && run.error && text === state.lastRunSource) {
      setStatusError(FAILED_RUN_STATUS, warningPrefix(run.warnings) + elapsedText(run.elapsed_ms));
      return;
    }
    const failureShown = byId('status-left').classList.contains('error');
    if (run && !failureShown) return;
    setStatus(result.type ? `Type: ${result.type}` : 'Ready', byId('status-right').textContent);
  };
}
