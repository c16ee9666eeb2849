// The result grid with its column menu and filter bar, installed on the
// page's `grid`, `filter-bar` and `column-menu` elements (all in index.html).
//
// For the shell: `installGridUi(shell)` takes
//   { state,            // shownTable, activeFilters, typeChoices (read and written here)
//     editorText(),     // the editor's current text
//     applyEdit(outcome, source),  // source: the editor's text the edit was asked of
//     showResult(run),
//     running(key, work, text),  // work() under the run state, `text` the status meanwhile;
//                                // nothing while `key` is on its way
//     showError(text),  // the message area, error style
//     setStatus(left, right) }  // applyFilters passes the right side's current text back
// and returns { grid, applyFilters(list[, onError]) → Promise<boolean>,
//   renderFilterBar(shownRows | null), closeColumnMenu() }.
// The shell calls grid.show(shape, keepWidths), grid.setFiltered(names),
// grid.hide() and renderFilterBar(null). The menu closes itself on Escape and
// on a press outside it.
import { createColumnMenu } from './column_menu.js';
import { DataGrid } from './data_grid.js';
import { createFilters } from './filter_bar.js';

export { DataGrid };

export function installGridUi(shell) {
  const grid = new DataGrid(document.getElementById('grid'));
  const { applyFilters, renderFilterBar } = createFilters(shell, grid);
  const menu = createColumnMenu(shell, applyFilters);
  grid.onHeaderClick = (column, cell) => menu.open(column, cell);
  return { grid, applyFilters, renderFilterBar, closeColumnMenu: menu.close };
}
