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
    // The name an untitled buffer goes by: the data file its script opened
    // ("orders.csv"), kept while that script is changed; none for the
    // welcome text, a history item or typed work.
    label: null,
    // The text the editor holds unchanged: last read from or written to
    // currentPath (as the file holds it, line breaks and all), or, without
    // one, the text the buffer was opened with.
    savedText: '',
    lastRun: null, // the last RunResult shown, from a run or a script edit
    lastRunSource: null, // the text that run ran
    notice: null, // the folder's own problem (its holiday file), shown while the last answer tells of it
    shownTable: null, // the last shown run's table, unfiltered
    activeFilters: [], // the grid view's filters: {column, op, value}
    typeChoices: [...DEFAULT_TYPE_CHOICES],
  };
}

// The byte-order mark some editors begin a file with: it says how the file
// is written, so the editor never holds it (no one could see it, or type
// before it) and a save puts it back.
const BYTE_ORDER_MARK = '\ufeff';

// A file's text as the editor holds it: without a leading byte-order mark,
// every line break ("\r\n", "\r" or "\n") a "\n".
export function editorForm(text) {
  return (text.startsWith(BYTE_ORDER_MARK) ? text.slice(1) : text).replace(/\r\n?/g, '\n');
}

// The line break most lines of a text end with ("\n" when none does more
// often).
function lineBreakOf(text) {
  let crlf = 0;
  let cr = 0;
  let lf = 0;
  for (let i = 0; i < text.length; i += 1) {
    if (text[i] === '\r') {
      if (text[i + 1] === '\n') {
        crlf += 1;
        i += 1;
      } else {
        cr += 1;
      }
    } else if (text[i] === '\n') {
      lf += 1;
    }
  }
  if (crlf > lf && crlf >= cr) return '\r\n';
  if (cr > lf && cr > crlf) return '\r';
  return '\n';
}

// The bytes a save writes for the editor's text: the saved text itself
// while the editor holds it unchanged, else the editor's text with the
// saved text's byte-order mark, if it has one, and the line breaks it has
// (a file whose lines end in "\r\n" keeps them).
export function textToSave(state, text) {
  if (!isDirty(state, text)) return state.savedText;
  const mark = state.savedText.startsWith(BYTE_ORDER_MARK) ? BYTE_ORDER_MARK : '';
  const lineBreak = lineBreakOf(state.savedText);
  return mark + (lineBreak === '\n' ? text : text.replace(/\n/g, lineBreak));
}

// Unsaved work: the text differs from the one the editor was given (its
// form aside: the editor holds no byte-order mark, and each line break as
// "\n"). An untitled buffer counts too: what was typed into the welcome
// text, a data file's script or a history item is lost as surely as a
// file's changes.
export function isDirty(state, text) {
  return text !== savedInEditorForm(state);
}

// The saved text in the editor's form, worked out once per saved text: the
// question is asked at every key.
let lastSaved = { text: '', form: '' };
function savedInEditorForm(state) {
  if (lastSaved.text !== state.savedText) lastSaved = { text: state.savedText, form: editorForm(state.savedText) };
  return lastSaved.form;
}

// The name the unsaved-changes question gives the buffer: the one the
// subtitle shows (a data file's, for its script), else the file's.
export function bufferName(state, label) {
  return label || (state.currentPath ?? 'Untitled');
}
