// The status bar and the Results tab's message area: one message at a
// time, shown in the error or warning style.
import { byId } from './dom.js';

// Setting the status clears its error state.
export function setStatus(left, right = '') {
  const status = byId('status-left');
  status.textContent = left;
  status.classList.remove('error');
  byId('status-right').textContent = right;
}

// The error state: the left side in the danger colour; the right side is
// replaced only when given.
export function setStatusError(left, right) {
  const status = byId('status-left');
  status.textContent = left;
  status.classList.add('error');
  if (right !== undefined) byId('status-right').textContent = right;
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
