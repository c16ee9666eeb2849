// The page's state for its lifetime (nothing is stored between launches)
// and the two fixed scripts the editor is given.

export const WELCOME_SCRIPT =
  '// Welcome to Zelk. Click a CSV file in the sidebar to load it,\n' +
  '// or write a script and press Ctrl/⌘ Enter to run it.\n' +
  'import "stats" as stats\n' +
  'let prices = array($12.50, $9.99, $30.00)\n' +
  'stats::mean(prices)\n';

export const NEW_SCRIPT = '// A new zelk script. Ctrl/⌘ Enter runs it; Ctrl/⌘ S saves it.\n';

// The column menu's types until the workspace answers its own list.
export const DEFAULT_TYPE_CHOICES = [
  'text', 'int', 'decimal', 'currency', 'tonnage', 'percent', 'date', 'datetime', 'time', 'boolean',
];

export function createState() {
  return {
    currentPath: null, // project path of the script open in the editor
    savedText: '', // the text last read from or written to currentPath
    lastRun: null, // the last RunResult shown, from a run or a script edit
    shownTable: null, // the last shown run's table, unfiltered
    activeFilters: [], // the grid view's filters: {column, op, value}
    typeChoices: [...DEFAULT_TYPE_CHOICES],
  };
}

// Only an open script file can hold unsaved work: the welcome text, a data
// file's generated script and a history item are never asked about.
export function isDirty(state, text) {
  return state.currentPath !== null && text !== state.savedText;
}
