// A run or a grid action on its way: at once the status says "Running…",
// or what the action does, and the result area dims what it will replace,
// and the same action asked for again meanwhile does nothing. An action
// that ends without writing the status (a failure shown elsewhere) gets
// back the status it replaced.
import { byId } from './dom.js';
import { restoreStatus, saveStatus, setStatus, statusUnchanged } from './status.js';

export const RUNNING_TEXT = 'Running…';

const inFlight = new Set();

export function isRunning() {
  return inFlight.size > 0;
}

// Resolves with work()'s answer; does nothing and resolves undefined while
// an action of the same key is on its way. `text` is the status meanwhile.
export async function running(key, work, text = RUNNING_TEXT) {
  if (inFlight.has(key)) return undefined;
  inFlight.add(key);
  const before = saveStatus();
  setStatus(text, '');
  const shown = saveStatus();
  byId('panel-results').classList.add('running');
  try {
    return await work();
  } finally {
    inFlight.delete(key);
    if (!isRunning()) byId('panel-results').classList.remove('running');
    if (statusUnchanged(shown)) restoreStatus(before);
  }
}
