// The grid's filters: applying a filter list (a held view of the shown
// table, or the table itself when the list is empty), the status text that
// counts it, and the bar of chips below the grid (where its coming, going
// and growing never move the header a click is aimed at).
import { api } from '../api.js';
import { FILTER_STEP_TEXT, FILTERING_TEXT } from './action_status.js';
import { columnCount, countOf, countText as count } from '../count_text.js';
import { operatorLabel, VALUELESS_OPERATORS } from './column_types.js';
import { element } from './dom.js';

// The left status after filters change.
export function filterStatus(shownRows, totalRows, columns, filtered) {
  if (filtered) return `${count(shownRows)} of ${count(totalRows)} rows (filtered) × ${countOf(columns, 'column')}`;
  return `${countOf(totalRows, 'row')} × ${countOf(columns, 'column')}`;
}

// A chip's text: column, operator label and, where the operator takes one, the value.
export function chipText(filter) {
  const head = `${filter.column} ${operatorLabel(filter.op)}`;
  return VALUELESS_OPERATORS.has(filter.op) ? head : `${head} ${filter.value}`;
}

function button(text, title, onClick) {
  const b = element('button', null, text);
  b.type = 'button';
  if (title) b.title = title;
  b.addEventListener('click', onClick);
  return b;
}

export function createFilters(shell, grid) {
  const bar = document.getElementById('filter-bar');
  const showError = (failure) => shell.showError(String(failure));

  // Resolves true once the list is applied, false when nothing changed
  // (also while another filter change is on its way).
  async function applyFilters(list, onError = showError) {
    const state = shell.state;
    const table = state.shownTable;
    if (!table) return false;
    let shown = table;
    if (list.length > 0) {
      const view = await shell.running('filters', async () => {
        try {
          return (await api.filterView(table.id, list)).table;
        } catch (failure) {
          onError(failure);
          return null;
        }
      }, FILTERING_TEXT);
      // A run shown meanwhile owns the grid now.
      if (!view || state.shownTable !== table) return false;
      shown = view;
    }
    grid.show(shown, true);
    state.activeFilters = list;
    grid.setFiltered(list.map((f) => f.column));
    renderFilterBar(list.length > 0 ? shown.rows : null);
    // Only the left side counts the view; the right keeps the run's warnings and time.
    const right = document.getElementById('status-right');
    shell.setStatus(filterStatus(shown.rows, table.rows, columnCount(table), list.length > 0),
      right ? right.textContent : '');
    return true;
  }

  function addToScript() {
    const state = shell.state;
    if (!state.shownTable || state.activeFilters.length === 0) return;
    const source = shell.editorText();
    shell.running('filter_step', () => api.filterStep(source, state.shownTable.id, state.activeFilters)
      .then((outcome) => shell.applyEdit(outcome, source), showError), FILTER_STEP_TEXT);
  }

  function renderFilterBar(shownRows) {
    const table = shell.state.shownTable;
    if (shownRows === null || shownRows === undefined || !table) {
      bar.hidden = true;
      bar.replaceChildren();
      return;
    }
    const filters = shell.state.activeFilters;
    const parts = [element('span', 'filter-count', `Showing ${count(shownRows)} of ${count(table.rows)} rows`)];
    for (const filter of filters) {
      const chip = element('span', 'filter-chip');
      const text = element('span', 'filter-chip-text', chipText(filter));
      text.title = chipText(filter);
      chip.append(text, button('×', 'Remove this filter', () => {
        applyFilters(shell.state.activeFilters.filter((f) => f !== filter));
      }));
      parts.push(chip);
    }
    parts.push(
      button('Add to script', 'Add these filters to the script as a filter() step', addToScript),
      button('Clear filters', null, () => applyFilters([])),
    );
    bar.replaceChildren(...parts);
    bar.hidden = false;
  }

  return { applyFilters, renderFilterBar };
}
