// The window's bridge to the back end: the native commands, the two
// dialogs, the editor kept by the window and a run carried over from a page
// whose process ended, each a script-message handler; a request's promise
// settles when the window answers it. Nothing else on the page reaches the
// back end.

export function insideWindow() {
  const handlers = globalThis.webkit && globalThis.webkit.messageHandlers;
  return Boolean(handlers && handlers.call);
}

// Requests waiting for their answer, by number. The window answers each
// one, whenever it is ready, by calling zelkAnswer with the request's
// number, whether it succeeded, and the answer as JSON text or the text that
// rejects it. The numbers carry a mark of this page, so a page loaded in
// place of another takes none of the earlier page's answers for its own.
const waiting = new Map();
const pageMark = Math.random().toString(36).slice(2);
let lastRequest = 0;

function answer(id, ok, text) {
  const request = waiting.get(id);
  if (!request) return;
  waiting.delete(id);
  if (!ok) {
    request.reject(String(text));
    return;
  }
  try {
    request.resolve(JSON.parse(text));
  } catch (e) {
    request.reject(e instanceof Error ? e.message : String(e));
  }
}
globalThis.zelkAnswer = answer;

// A rejection carries the back end's text, never an error object.
function post(handler, message) {
  return new Promise((resolve, reject) => {
    lastRequest += 1;
    const id = `${pageMark}-${lastRequest}`;
    waiting.set(id, { resolve, reject });
    try {
      globalThis.webkit.messageHandlers[handler].postMessage({ ...message, id });
    } catch (e) {
      waiting.delete(id);
      reject(e instanceof Error ? e.message : String(e));
    }
  });
}

// "call" {command, args} or "open_folder" {path}.
export function invoke(command, args) {
  return post(command, args);
}

// The folder chooser: the chosen path, or null when it was cancelled.
export function openDialog(options) {
  return post('pick_folder', options);
}

// The ask box: true for the first button, false for the second.
export function askDialog(message, options) {
  return post('ask', { message, ...options });
}

// Tells the window the editor's state after a change: {text, path, saved,
// label, ask, again}, where ask is the question to put before the text may
// go (null while nothing would be lost), and again what the page is asking
// the user about in a dialog of the window's (null while it asks nothing).
// The window asks `ask` when it is closed, and gives the state back to a
// page loaded after its process ended, which asks `again` anew.
export function keepEditor(editor) {
  try {
    globalThis.webkit.messageHandlers.keep.postMessage(editor);
  } catch {
    // A window that cannot keep it loses nothing the page still has.
  }
}

// The editor of the page this one replaces, with its `notice` saying what
// happened and `again`, what it was asking when it ended; null for a page
// loaded as usual. With it what the window knows meanwhile: the folder, its
// files and modules, whether a run is on its way, and `carried_run`, the
// text of the last run that page started and never saw end.
export async function restoredEditor() {
  try {
    return await post('restore', {});
  } catch {
    return null;
  }
}

// The answer of that carried run, as its own answer would have been (the
// run's result, or the text of its failure), once it has ended.
export function carriedRun() {
  return post('carried_run', {});
}
