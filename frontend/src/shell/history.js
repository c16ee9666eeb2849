// The History tab: the runs since the folder was opened, newest first; a
// click puts a run's source back into the editor.
import { api } from '../page_api.js';
import { byId, el } from './dom.js';
import { elapsedText, firstCodeLine } from './text.js';

// put: replaces the editor's text (no question, no run).
export async function loadHistory(put) {
  let entries = [];
  try {
    entries = await api.history();
  } catch {
    entries = [];
  }
  const panel = byId('panel-history');
  if (!entries || entries.length === 0) {
    panel.replaceChildren(el('p', { className: 'dim' }, 'Nothing run yet.'));
    return;
  }
  const items = [...entries].reverse().map((entry) => {
    const item = el('li', { className: entry.ok ? 'history-item' : 'history-item failed', title: 'Click to load this script into the editor' },
      el('div', { className: 'when' }, `${new Date(entry.at).toLocaleTimeString()} · ${elapsedText(entry.elapsed_ms)}`),
      el('code', { className: 'code' }, firstCodeLine(entry.source)),
      el('div', { className: 'dim' }, entry.summary));
    item.addEventListener('click', () => put(entry.source));
    return item;
  });
  panel.replaceChildren(el('ul', { className: 'history' }, ...items));
}
