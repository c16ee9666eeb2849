// The sidebar's three lists: project files (with their inferred columns),
// modules (with their members) and the last run's bindings.
import { api, REPLACED } from '../page_api.js';
import { byId, el, mutedItem } from './dom.js';
import { badgeText, depthOf, lastComponent } from './text.js';
import { fontOf, textWidth } from '../text_width.js';

const INDENT_PX = 10;
const CHILD_INDENT_PX = 28;
const LEVEL_PX = 12;
// The binding kinds' column is at least this wide.
const KIND_MIN_PX = 24;
const GLYPHS = { csv: '▦ ', zelk: 'ƒ ', json: '{} ' };
const GLYPH_CLASS = { csv: 'glyph-csv', zelk: 'glyph-script', json: 'glyph-json' };

// A row's chevron that fills its child list once, on first opening. A fill
// that a newer listing replaced leaves the row closed, to be filled when
// it is opened again.
function expander(list, fill) {
  const chevron = el('span', { className: 'chevron' }, '▸');
  let filled = false;
  const toggle = async () => {
    if (!filled) {
      filled = true;
      try {
        list.replaceChildren(...(await fill()));
      } catch (e) {
        if (e !== REPLACED) throw e;
        filled = false;
        return;
      }
    }
    list.hidden = !list.hidden;
    chevron.textContent = list.hidden ? '▸' : '▾';
  };
  return { chevron, toggle };
}

function columnRow(column, level) {
  // A list of columns cut short ends with a note counting the rest.
  if (column.type === 'note') {
    const note = mutedItem(column.name);
    note.style.paddingLeft = `${CHILD_INDENT_PX + LEVEL_PX * level}px`;
    return note;
  }
  const tooltip = column.reason ? `${column.type} — ${column.confidence}: ${column.reason}` : column.type;
  return el('li', { className: 'column-row', title: tooltip, style: { paddingLeft: `${CHILD_INDENT_PX + LEVEL_PX * level}px` } },
    el('span', { className: 'name' }, column.name),
    el('span', { className: `badge ${column.confidence ?? ''}`.trim() }, column.type.toUpperCase()));
}

function fileRow(entry, open) {
  const level = depthOf(entry.path);
  const indent = { paddingLeft: `${INDENT_PX + LEVEL_PX * level}px` };
  const name = lastComponent(entry.path);
  if (entry.kind === 'dir') {
    return el('li', { className: 'dir', title: entry.path, style: indent },
      el('span', { className: 'glyph-folder' }, '▾ '), el('span', { className: 'name' }, name));
  }
  const children = el('ul', { className: 'children', hidden: true });
  const row = el('div', { className: 'row', style: indent });
  let toggleColumns = null;
  if (entry.kind !== 'json') {
    const { chevron, toggle } = expander(children, async () => {
      let columns = [];
      try {
        columns = await api.columns(entry.path);
      } catch (e) {
        if (e === REPLACED) throw e;
        columns = [];
      }
      return columns.map((c) => columnRow(c, level));
    });
    chevron.addEventListener('click', (e) => {
      e.stopPropagation();
      toggle();
    });
    toggleColumns = toggle;
    row.append(chevron);
  }
  row.append(el('span', { className: GLYPH_CLASS[entry.kind] ?? '' }, GLYPHS[entry.kind] ?? ''),
    el('span', { className: 'name', title: entry.path }, name));
  // A file opens at the press of the button, not at its release: a window
  // busy elsewhere may hand the page keys typed after the press before the
  // release, and those belong after the open.
  row.addEventListener('mousedown', (e) => {
    if (e.button === 0 && !e.target.closest('.chevron')) open(entry);
  });
  // Reached with Tab as a button is: Return or Space opens the file, the
  // right and left arrows open and close its list of columns.
  row.tabIndex = 0;
  row.setAttribute('role', 'button');
  row.addEventListener('keydown', (e) => {
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      open(entry);
    } else if (toggleColumns && (e.key === 'ArrowRight' ? children.hidden : e.key === 'ArrowLeft' && !children.hidden)) {
      e.preventDefault();
      toggleColumns();
    }
  });
  return el('li', { className: `file ${entry.kind}` }, row, children);
}

// The rows shown, by kind and path, so that a refresh keeps the rows that
// are still there as they are (their column lists open or closed, filled or
// not) and only adds and drops rows.
let shownRows = new Map();
// Only the answer of the latest listing is shown.
let listing = 0;

// open: opens a row's file (the shell's). keep: the folder is the one
// shown (a refresh after a run or a save), so rows still listed stay as
// they are.
export async function loadFiles(open, keep = false) {
  listing += 1;
  const mine = listing;
  let entries;
  try {
    entries = await api.files();
  } catch (e) {
    entries = String(e);
  }
  if (mine !== listing) return;
  showFiles(entries, open, keep);
}

// A file list as "files" answers it (or the text of its failure).
export function showFiles(entries, open, keep = false) {
  const list = byId('files');
  const previous = keep ? shownRows : new Map();
  shownRows = new Map();
  if (typeof entries === 'string') {
    list.replaceChildren(mutedItem(entries));
    return;
  }
  if (!entries || entries.length === 0) {
    list.replaceChildren(mutedItem('No .csv or .zelk files here'));
    return;
  }
  // A row reached with the keyboard keeps the focus through a refresh.
  const focused = list.contains(document.activeElement) ? document.activeElement : null;
  list.replaceChildren(...entries.map((entry) => {
    // A listing cut short ends with a note saying so, shown as text.
    if (entry.kind === 'note') return mutedItem(entry.path);
    const key = `${entry.kind}:${entry.path}`;
    const row = previous.get(key) ?? fileRow(entry, open);
    shownRows.set(key, row);
    return row;
  }));
  if (focused && list.contains(focused)) focused.focus();
}

export async function loadModules() {
  let modules = [];
  try {
    modules = await api.modules();
  } catch (e) {
    // The newer listing that replaced this one fills the list.
    if (e === REPLACED) return;
    modules = [];
  }
  showModules(modules);
}

// A module list as "modules" answers it.
export function showModules(modules) {
  byId('modules').replaceChildren(...modules.map((module) => {
    const members = el('ul', { className: 'children', hidden: true },
      ...module.members.map((m) => el('li', { style: { paddingLeft: `${CHILD_INDENT_PX}px` } }, `${module.name}::${m}`)));
    const { chevron, toggle } = expander(members, async () => Array.from(members.children));
    const row = el('div', { className: 'row', title: `import "${module.name}" as ${module.name}`, style: { paddingLeft: `${INDENT_PX}px` } },
      chevron, el('span', { className: 'name' }, module.name));
    row.addEventListener('click', toggle);
    return el('li', { className: 'module' }, row, members);
  }));
}

export function renderBindings(run) {
  const list = byId('bindings');
  const bindings = run.bindings ?? [];
  if (bindings.length === 0) {
    list.replaceChildren(mutedItem('No bindings'));
    return;
  }
  // A list cut short ends with a note counting the rest.
  list.replaceChildren(...bindings.map((b) => (b.kind === 'note' ? mutedItem(b.name)
    : el('li', { className: `binding ${b.kind}`, title: `${b.name}: ${b.type}`, style: { paddingLeft: `${INDENT_PX}px` } },
      el('span', { className: 'kind' }, b.kind),
      el('span', { className: 'name' }, b.name),
      el('span', { className: 'badge' }, badgeText(b.type))))));
  // One width for every kind, so names line up: the widest kind as drawn
  // ("module"), never less than the column's own width.
  const kinds = list.querySelectorAll('.kind');
  if (kinds.length === 0) return;
  const font = fontOf(kinds[0]);
  const widest = Math.max(...Array.from(kinds, (k) => textWidth(k.textContent, font)));
  list.style.setProperty('--kind-width', `${Math.max(KIND_MIN_PX, Math.ceil(widest))}px`);
}
