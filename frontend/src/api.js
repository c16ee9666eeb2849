// The page's one road to the workspace: `callBackend` and the sixteen
// methods of `api`, plus the two dialog calls.
import { askDialog, insideWindow, invoke, openDialog } from './native.js';

// The rejection of a check, completion or listing that a newer one of its
// command replaced while it ran: its answer is nobody's, and the page shows
// nothing of it.
export const REPLACED = 'replaced by a newer request';

// The rejections of a save whose file someone else changed since the editor
// read or saved it (the save sent the text it expected there), each saying
// what the name is now: the same file with other bytes, another file, no
// file, a folder, or a link (the link's target follows LINK_ON_DISK). The
// first four are said of the file behind the link the editor saw at the
// name when BEHIND_LINK and that file's path follow. Nothing was written,
// and the page asks before it writes over that. A step of the way to the
// file that is no longer what the editor saw there (a folder, a link on the
// way or behind the name; what became of it follows WAY_CHANGED), or the
// project folder moved or replaced (PROJECT_MOVED), is never written
// through.
export const CHANGED_ON_DISK = 'the file was changed on disk since it was opened or saved';
export const REPLACED_ON_DISK = 'the file was replaced by another file since it was opened or saved';
export const DELETED_ON_DISK = 'the file was deleted since it was opened or saved';
export const FOLDER_ON_DISK = 'the file was replaced by a folder since it was opened or saved';
export const BEHIND_LINK = ': the file behind the link, ';
export const LINK_ON_DISK = 'the name is now a link to ';
export const WAY_CHANGED = 'the way to the file changed since it was opened or saved: ';
export const PROJECT_MOVED = 'the project folder was moved or replaced since the file was opened or saved';

export const BROWSER_FOLDER_FAILURE =
  'Opening a folder needs the Zelk desktop application. ' +
  'In a browser, restart the development server on the folder instead.';

async function postToServer(command, args) {
  const response = await fetch(`/api/${command}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(args),
  });
  const answer = await response.json();
  if (answer && Object.prototype.hasOwnProperty.call(answer, 'error')) throw answer.error;
  return answer ? answer.ok : undefined;
}

// Inside the window, the native "call"; in a plain browser, a POST to
// "/api/{command}" answered with {"ok": …} or {"error": …}.
export function callBackend(command, args = {}) {
  if (insideWindow()) return invoke('call', { command, args });
  return postToServer(command, args);
}

export const api = {
  workspace: () => callBackend('workspace'),
  run: (source) => callBackend('run', { source }),
  check: (source) => callBackend('check', { source }),
  // The rows of the columns in view: `columns` columns from `firstColumn`;
  // with `headers`, those columns' names and types too (a wide table's
  // shape lists only its first columns).
  rows: (table, start, count, firstColumn, columns, headers = false) =>
    callBackend('rows', { table, start, count, first_column: firstColumn, columns, ...(headers && { headers: true }) }),
  files: () => callBackend('files'),
  columns: (path) => callBackend('columns', { path }),
  modules: () => callBackend('modules'),
  history: () => callBackend('history'),
  readFile: (path) => callBackend('read_file', { path }),
  // With `expected` (the text the file held when the editor read or last
  // wrote it) the back end writes only over that text; with `answered` (the
  // rejection of such a save, whose question the user answered by saying to
  // write) only over what the name held when it was refused so.
  writeFile: (path, contents, expected, answered) =>
    callBackend('write_file', { path, contents, ...(expected === undefined ? {} : { expected }),
      ...(answered === undefined ? {} : { answered }) }),
  createFile: (path, contents) => callBackend('create_file', { path, contents }),
  editColumn: (source, column, newName = null, newType = null) =>
    callBackend('edit_column', { source, column, new_name: newName ?? null, new_type: newType ?? null }),
  filterView: (table, filters) => callBackend('filter_view', { table, filters }),
  filterStep: (source, table, filters) => callBackend('filter_step', { source, table, filters }),
  editableTypes: () => callBackend('editable_types'),
  complete: (source, offset) => callBackend('complete', { source, offset }),
};

// The ask box put before unsaved text is dropped, its first button "Discard".
export function discardBox(message, title) {
  return { message, title, kind: 'warning', okLabel: 'Discard', cancelLabel: 'Keep editing' };
}

// Asks before unsaved text is dropped: true for "Discard".
export async function askDiscard(message, title) {
  if (!insideWindow()) return window.confirm(message);
  const { message: text, ...options } = discardBox(message, title);
  return askDialog(text, options);
}

// The ask box put before a save writes over a file someone else changed,
// its first button "Overwrite" unless another is given.
export function overwriteBox(message, title, okLabel = 'Overwrite', cancelLabel = 'Keep the file') {
  return { message, title, kind: 'warning', okLabel, cancelLabel };
}

// Asks before a save writes over another program's change: true for the
// first button.
export async function askOverwrite(message, title, okLabel, cancelLabel) {
  if (!insideWindow()) return window.confirm(message);
  const { message: text, ...options } = overwriteBox(message, title, okLabel, cancelLabel);
  return askDialog(text, options);
}

// Lets the user choose a folder and opens it: its WorkspaceInfo, or null
// when the dialog was cancelled. `whileAsked` is given the wait for the
// chooser's answer, and gives it back.
export async function pickFolder(whileAsked = (question) => question()) {
  if (!insideWindow()) throw BROWSER_FOLDER_FAILURE;
  const path = await whileAsked(() => openDialog({ directory: true, multiple: false }));
  if (path === null || path === undefined) return null;
  return invoke('open_folder', { path });
}
