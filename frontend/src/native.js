// The window's bridge to the back end: the native commands, the two
// dialogs and the editor kept by the window, each a script-message handler
// that answers with a promise. Nothing else on the page reaches the back end.

export function insideWindow() {
  const handlers = globalThis.webkit && globalThis.webkit.messageHandlers;
  return Boolean(handlers && handlers.call);
}

// A rejection carries the back end's text, never an error object.
async function post(handler, message) {
  try {
    return await globalThis.webkit.messageHandlers[handler].postMessage(message);
  } catch (e) {
    throw e instanceof Error ? e.message : String(e);
  }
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
// label, ask}, where ask is the question to put before the text may go
// (null while nothing would be lost). The window asks it when it is closed,
// and gives the state back to a page loaded after its process ended.
export function keepEditor(editor) {
  post('keep', editor).catch(() => {});
}

// The editor of the page this one replaces, with its `notice` saying what
// happened; null for a page loaded as usual.
export async function restoredEditor() {
  try {
    return await post('restore', {});
  } catch {
    return null;
  }
}
