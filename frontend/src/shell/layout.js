// Tabs, the splitter between editor and results, and the platform's
// command key.
import { byId } from './dom.js';

// The editor row never gets shorter than this, and leaves the results at
// least the other.
export const EDITOR_MIN_PX = 80;
export const RESULTS_MIN_PX = 120;

export function isMac() {
  return String(navigator.platform || '').toLowerCase().includes('mac');
}

export function activateTab(name) {
  for (const tab of document.querySelectorAll('.tab')) tab.classList.toggle('active', tab.dataset.tab === name);
  for (const panel of document.querySelectorAll('.panel')) panel.classList.toggle('active', panel.id === `panel-${name}`);
}

export function wireTabs() {
  for (const tab of document.querySelectorAll('.tab')) tab.addEventListener('click', () => activateTab(tab.dataset.tab));
}

// The editor's height for a pointer at clientY; the upper limit wins when
// the window is too short for both.
export function editorHeight(clientY, workbenchTop, workbenchHeight) {
  const wanted = Math.max(clientY - workbenchTop, EDITOR_MIN_PX);
  return Math.min(wanted, workbenchHeight - RESULTS_MIN_PX);
}

export function wireSplitter() {
  const splitter = byId('splitter');
  const workbench = byId('workbench');
  const move = (e) => {
    const box = workbench.getBoundingClientRect();
    workbench.style.gridTemplateRows = `${editorHeight(e.clientY, box.top, box.height)}px 5px 1fr`;
  };
  const stop = () => {
    window.removeEventListener('pointermove', move);
    window.removeEventListener('pointerup', stop);
  };
  splitter.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', stop);
  });
}
