// What the page script uses of the transport, in one place.
export { api, askDiscard, askOverwrite, callBackend, CHANGED_ON_DISK, discardBox, pickFolder, REPLACED } from './api.js';
export { insideWindow, keepEditor, restoredEditor } from './native.js';
