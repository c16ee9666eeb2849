// The column menu under a clicked header: one form renames or retypes the
// column by rewriting the script ("edit_column"), the other filters the
// shown view. Failures stay in the menu's error line and keep it open.
import { api } from '../api.js';
import { columnEditText } from './action_status.js';
import { baseType, exampleFor, operatorLabel, operatorsFor, VALUELESS_OPERATORS } from './column_types.js';
import { element } from './dom.js';

export const MENU_WIDTH = 300;
const MENU_MARGIN = 8;
const MENU_GAP = 4;
const EDIT_HINT = "Changes the script: a loaded column's type goes into load()'s schema, otherwise a step is added.";

function button(text, type) {
  const b = element('button', null, text);
  b.type = type;
  return b;
}

function field(label, control) {
  const wrap = element('label', 'cm-field', label);
  wrap.append(control);
  return wrap;
}

// The menu shows a failure without the transport's leading "Error: ".
export function menuErrorText(failure) {
  return String(failure).replace(/^Error: /, '');
}

// Left edge of the menu: under the header cell, kept inside the window.
export function menuLeft(cellLeft, windowWidth) {
  return Math.max(MENU_MARGIN, Math.min(cellLeft, windowWidth - MENU_WIDTH - MENU_MARGIN));
}

// Where the menu goes up and down, kept inside the window: below the header
// cell when it fits there, else above it, else on the side with more room,
// as tall as that room (maxHeight, its content then scrolls). maxHeight is
// null when the whole menu fits.
export function menuPlacement(cellTop, cellBottom, menuHeight, windowHeight) {
  const below = windowHeight - MENU_MARGIN - (cellBottom + MENU_GAP);
  const above = cellTop - MENU_GAP - MENU_MARGIN;
  if (menuHeight <= below) return { top: cellBottom + MENU_GAP, maxHeight: null };
  if (menuHeight <= above) return { top: cellTop - MENU_GAP - menuHeight, maxHeight: null };
  if (below >= above) return { top: cellBottom + MENU_GAP, maxHeight: Math.max(below, 0) };
  return { top: MENU_MARGIN, maxHeight: above };
}

// The type list: the offered types, then the column's own base type when it
// is not among them, each once.
export function typeOptions(choices, base) {
  const all = [...choices];
  if (!all.includes(base)) all.push(base);
  return [...new Set(all)];
}

export function createColumnMenu(shell, applyFilters) {
  const menu = document.getElementById('column-menu');
  let openColumn = null;
  // Bumped at every open and close: a late answer touches only its own menu.
  let opening = 0;

  function close() {
    opening += 1;
    openColumn = null;
    menu.hidden = true;
    menu.classList.remove('busy');
    menu.removeAttribute('aria-busy');
    menu.replaceChildren();
  }

  function open(column, cell) {
    const state = shell.state;
    if (!state.shownTable) return;
    if (openColumn === column.name) {
      close();
      return;
    }
    opening += 1;
    const mine = opening;
    openColumn = column.name;
    const base = baseType(column.type);
    const current = state.activeFilters.find((f) => f.column === column.name);

    const error = element('p', 'cm-error');
    error.hidden = true;
    // A failure shows in this menu; once it has closed, in the message area.
    const fail = (failure) => {
      if (mine !== opening) {
        shell.showError(String(failure));
        return;
      }
      error.textContent = menuErrorText(failure);
      error.hidden = false;
      // The line makes the menu taller: placed again, so it still fits.
      if (placedAt) place(placedAt);
      error.scrollIntoView({ block: 'nearest' });
    };
    // While its action is on its way the menu is marked busy and takes no
    // other: its fields and buttons are disabled.
    const setBusy = (busy) => {
      if (mine !== opening) return;
      menu.classList.toggle('busy', busy);
      if (busy) menu.setAttribute('aria-busy', 'true');
      else menu.removeAttribute('aria-busy');
      for (const control of menu.querySelectorAll('input, select, button')) control.disabled = busy;
    };
    const act = async (work) => {
      setBusy(true);
      try {
        return await work();
      } finally {
        setBusy(false);
      }
    };

    // Rename and retype.
    const editForm = element('form', 'cm-form');
    const heading = element('div', 'cm-heading', column.name);
    heading.append(' ', element('span', 'cm-type', column.type));
    const nameInput = element('input');
    nameInput.value = column.name;
    nameInput.autocomplete = 'off';
    nameInput.spellcheck = false;
    const typeSelect = element('select');
    for (const type of typeOptions(state.typeChoices, base)) {
      const option = element('option', null, type);
      option.value = type;
      option.selected = type === base;
      typeSelect.append(option);
    }
    const applyRow = element('div', 'cm-buttons');
    applyRow.append(button('Apply', 'submit'));
    editForm.append(heading, field('Name', nameInput), field('Type', typeSelect),
      element('p', 'cm-hint', EDIT_HINT), applyRow);
    editForm.addEventListener('submit', (event) => {
      event.preventDefault();
      const trimmed = nameInput.value.trim();
      const newName = trimmed !== '' && trimmed !== column.name ? trimmed : null;
      const newType = typeSelect.value !== base ? typeSelect.value : null;
      if (newName === null && newType === null) {
        close();
        return;
      }
      error.hidden = true;
      const source = shell.editorText();
      act(() => shell.running('edit_column', () => api.editColumn(source, column.name, newName, newType)
        .then((outcome) => {
          shell.applyEdit(outcome, source);
          if (mine === opening) close();
        }, fail), columnEditText(column.name, newName, newType)));
    });

    // Filter the view.
    const filterForm = element('form', 'cm-form');
    const filterHeading = element('div', 'cm-heading', 'Filter');
    filterHeading.append(' ', element('span', 'cm-dim', '— the view only, until you add it to the script'));
    const opSelect = element('select');
    for (const op of operatorsFor(column.type)) {
      const option = element('option', null, operatorLabel(op));
      option.value = op;
      option.selected = current !== undefined && current.op === op;
      opSelect.append(option);
    }
    const valueInput = element('input');
    valueInput.value = current ? current.value : '';
    valueInput.placeholder = exampleFor(column.type);
    valueInput.autocomplete = 'off';
    valueInput.spellcheck = false;
    const showValue = () => { valueInput.hidden = VALUELESS_OPERATORS.has(opSelect.value); };
    opSelect.addEventListener('change', showValue);
    showValue();
    const others = () => state.activeFilters.filter((f) => f.column !== column.name);
    const filterButtons = element('div', 'cm-buttons');
    if (current) {
      const clear = button('Clear filter', 'button');
      clear.addEventListener('click', () => {
        act(() => applyFilters(others(), fail)).then((ok) => { if (ok && mine === opening) close(); });
      });
      filterButtons.append(clear);
    }
    filterButtons.append(button('Filter', 'submit'));
    const filterRow = element('div', 'cm-row');
    filterRow.append(opSelect, valueInput);
    filterForm.append(filterHeading, filterRow, filterButtons);
    filterForm.addEventListener('submit', (event) => {
      event.preventDefault();
      const list = [...others(), { column: column.name, op: opSelect.value, value: valueInput.value }];
      error.hidden = true;
      act(() => applyFilters(list, fail)).then((ok) => { if (ok && mine === opening) close(); });
    });

    menu.replaceChildren(editForm, filterForm, error);
    menu.style.width = `${MENU_WIDTH}px`;
    menu.hidden = false;
    place(cell.getBoundingClientRect());
    nameInput.focus();
  }

  // Measured at its whole height, then put where it fits beside the header
  // cell's box; placed again when its error line changes that height.
  let placedAt = null;
  function place(box) {
    placedAt = box;
    menu.style.maxHeight = '';
    menu.style.top = '0px';
    const { top, maxHeight } = menuPlacement(box.top, box.bottom, menu.getBoundingClientRect().height, window.innerHeight);
    menu.style.left = `${menuLeft(box.left, window.innerWidth)}px`;
    menu.style.top = `${top}px`;
    menu.style.maxHeight = maxHeight === null ? '' : `${maxHeight}px`;
  }

  // A press outside the menu and outside every column header closes it, and
  // so does Escape.
  document.addEventListener('pointerdown', (event) => {
    if (openColumn === null) return;
    const target = event.target;
    if (target instanceof Element && (menu.contains(target) || target.closest('.grid-column'))) return;
    close();
  }, true);
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && openColumn !== null) close();
  });

  return { open, close, isOpen: () => openColumn !== null, column: () => openColumn };
}
