// What the page script uses of the transport, in one place.
export { api, askDiscard, callBackend, pickFolder } from './api.js';
export { insideWindow } from './native.js';
