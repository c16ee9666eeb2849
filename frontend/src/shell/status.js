// The status bar and the Results tab's message area: one message at a
// time, shown in the error or warning style.
import { byId } from './dom.js';

// Counts the status bar's changes, so a caller can tell whether anything
// wrote it since it last looked.
let version = 0;

function writeLeft(left, error) {
  const status = byId('status-left');
  status.textContent = left;
  // A text cut by the bar's width is whole in its tooltip.
  status.title = left;
  status.classList.toggle('error', error);
  version += 1;
}

// Setting the status clears its error state.
export function setStatus(left, right = '') {
  writeLeft(left, false);
  byId('status-right').textContent = right;
}

// The error state: the left side in the danger colour; the right side is
// replaced only when given.
export function setStatusError(left, right) {
  writeLeft(left, true);
  if (right !== undefined) byId('status-right').textContent = right;
}

// What the bar shows now, to put back later with restoreStatus.
export function saveStatus() {
  const left = byId('status-left');
  return { left: left.textContent, error: left.classList.contains('error'), right: byId('status-right').textContent, version };
}

// True when nothing wrote the bar since `saved` was taken.
export function statusUnchanged(saved) {
  return saved.version === version;
}

export function restoreStatus(saved) {
  writeLeft(saved.left, saved.error);
  byId('status-right').textContent = saved.right;
}

// kind: 'error', 'warning' or null for a plain hint.
export function showMessage(text, kind = null) {
  const message = byId('message');
  message.textContent = text;
  message.classList.toggle('error', kind === 'error');
  message.classList.toggle('warning', kind === 'warning');
  message.hidden = false;
}

export function showError(text) {
  showMessage(String(text), 'error');
}

export function hideMessage() {
  byId('message').hidden = true;
}
