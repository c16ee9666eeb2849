// The virtualised result grid: only the rows and columns around the visible
// area exist as elements, the spacer stands for the rest, and cells come
// from "rows" in pages of PAGE_SIZE rows by COLUMN_BLOCK columns, each asked
// for once at a time. A wide table's shape lists only its first columns:
// the others' names and types come with the pages of their block, and
// until then their headers show as loading. A page the back end sends in
// parts (its rows past a byte bound left out) is asked on from where the
// last part ended; a page it refuses shows the refusal in its rows and is
// not asked again. Tables taller than MAX_SPACER px get a compressed scroll
// range mapped onto the true rows.
import { api } from '../api.js';
import { columnCount, countText } from '../count_text.js';
import {
  draggedWidth, fittedWidth, initialWidth, isNumeric, showsSwatch,
} from './column_types.js';
import { element, px } from './dom.js';
import { ColumnMeasure } from './measure.js';
import { paintCell } from './paint.js';

export const ROW_HEIGHT = 24;
export const PAGE_SIZE = 200;
export const OVERSCAN = 20;
// Columns of a page, and columns drawn on each side of those in view.
export const COLUMN_BLOCK = 32;
export const COLUMN_OVERSCAN = 2;
export const MAX_SPACER = 15_000_000;
// Longer texts carry their whole text as tooltip.
const TOOLTIP_AFTER = 24;

export class DataGrid {
  constructor(root) {
    this.root = root;
    this.header = element('div', 'grid-header');
    this.viewport = element('div', 'grid-viewport');
    this.spacer = element('div', 'grid-spacer');
    this.body = element('div', 'grid-body');
    this.viewport.append(this.spacer, this.body);
    root.replaceChildren(this.header, this.viewport);
    root.hidden = true;

    this.shape = null;
    // Per column: its name and type, null until a page of its block brings
    // them.
    this.columns = [];
    // By page key (pageKey): the rows loaded of a page's columns, their
    // paints, and whether all of its rows came; the pages asked for and not
    // yet answered; the refusals of pages the back end would not send.
    this.pages = new Map();
    this.pending = new Set();
    this.refused = new Map();
    this.blocks = 1;
    // The columns drawn (from, to) and the width before the first of them.
    this.drawnColumns = { from: 0, to: 0, offset: 0 };
    this.widths = [];
    this.resized = false;
    this.indexWidth = 64;
    this.headerRow = null;
    this.scale = 1;
    // The spacer's height: the scroll range, which the drawn rows never enlarge.
    this.spacerHeight = 0;
    this.frame = 0;
    this.filtered = new Set();
    this.onHeaderClick = null;
    this.measure = new ColumnMeasure(root);
    // Per column, resolved once per show: right-aligned, shows swatches.
    this.numeric = [];
    this.swatches = [];
    // Answers to requests made before the last show or hide are dropped.
    this.generation = 0;
    // A finished drag swallows the click its release may cause.
    this.justDragged = false;

    this.viewport.addEventListener('scroll', () => {
      this.alignHeader();
      this.schedule();
    });
    // A click on a cell gives the viewport itself the focus, and it keeps it
    // while its rows are drawn anew underneath; the paging keys are its own,
    // each press worked out from where the view is now, whether or not the
    // rows of the last press have come.
    this.viewport.tabIndex = 0;
    this.viewport.addEventListener('keydown', (event) => {
      if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
      const top = this.keyScrollTop(event.key);
      if (top === null) return;
      event.preventDefault();
      this.viewport.scrollTop = top;
    });
    new ResizeObserver(() => this.schedule()).observe(this.viewport);
  }

  show(shape, keepWidths = false) {
    const names = (s) => `${columnCount(s)}:${s.columns.map((c) => c.name).join(',')}`;
    const keep = keepWidths && this.shape !== null && names(shape) === names(this.shape);
    this.columns = Array.from({ length: columnCount(shape) }, (_, c) => shape.columns[c] ?? null);
    if (!keep) {
      this.widths = this.columns.map((column) => initialWidth(column ? this.measure.header(column) : 0));
      this.resized = false;
    }
    this.shape = shape;
    this.generation += 1;
    this.pages.clear();
    this.pending.clear();
    this.refused.clear();
    this.blocks = Math.max(1, Math.ceil(this.columns.length / COLUMN_BLOCK));
    this.numeric = this.columns.map((c) => c !== null && isNumeric(c.type));
    this.swatches = this.columns.map((c) => c !== null && showsSwatch(c.type));
    this.indexWidth = this.measure.index(shape.rows);
    this.root.hidden = false;
    // Another table starts at its first column; a view of the same columns
    // stays where the person scrolled to (the column just filtered).
    if (!keep) this.viewport.scrollLeft = 0;
    this.renderHeader();
    const trueHeight = shape.rows * ROW_HEIGHT;
    this.scale = Math.min(1, MAX_SPACER / Math.max(trueHeight, 1));
    // trueHeight × scale, without the rounding of the product.
    this.spacerHeight = Math.min(trueHeight, MAX_SPACER);
    this.spacer.style.height = px(this.spacerHeight);
    // Rows drawn below the last one in view may reach past the compressed
    // range's end; the body, as tall as the spacer, clips them, so the range
    // a scroll position is read against stays the spacer's.
    this.body.style.height = px(this.spacerHeight);
    this.spacer.style.width = px(this.totalWidth());
    this.viewport.scrollTop = 0;
    this.alignHeader();
    this.render();
  }

  setFiltered(columns) {
    this.filtered = new Set(columns);
    if (this.shape) this.renderHeader();
  }

  hide() {
    this.shape = null;
    this.columns = [];
    this.generation += 1;
    this.pages.clear();
    this.pending.clear();
    this.refused.clear();
    if (this.frame) cancelAnimationFrame(this.frame);
    this.frame = 0;
    this.body.replaceChildren();
    this.root.hidden = true;
  }

  totalWidth() {
    let sum = this.indexWidth;
    for (const w of this.widths) sum += w;
    return sum;
  }

  // The header follows the rows sideways by a shift of its row, not by a
  // scroll of its own: the "#" corner stands above the row, outside it, so
  // however wide the table no column's header is drawn where it stands.
  alignHeader() {
    if (this.headerRow) this.headerRow.style.transform = `translateX(${-this.viewport.scrollLeft}px)`;
  }

  // The columns in view, and COLUMN_OVERSCAN more on each side: from, to
  // (past the last) and the width of the columns before them.
  columnsInView() {
    const n = this.widths.length;
    const left = this.viewport.scrollLeft;
    const right = left + this.viewport.clientWidth;
    let x = this.indexWidth;
    let from = 0;
    while (from < n && x + this.widths[from] <= left) {
      x += this.widths[from];
      from += 1;
    }
    let to = from;
    for (let end = x; to < n && end < right; to += 1) end += this.widths[to];
    from = Math.max(0, from - COLUMN_OVERSCAN);
    to = Math.min(n, to + COLUMN_OVERSCAN);
    let offset = 0;
    for (let c = 0; c < from; c += 1) offset += this.widths[c];
    return { from, to, offset };
  }

  // The header of the columns drawn (drawnColumns), the first shifted past
  // the columns before it.
  renderHeader() {
    this.drawnColumns = this.columnsInView();
    const { from, to, offset } = this.drawnColumns;
    const row = element('div', 'grid-header-row');
    row.style.width = px(this.totalWidth());
    // Room under the corner.
    const under = element('div', 'grid-hcell grid-index-room');
    under.style.width = px(this.indexWidth);
    row.append(under);
    for (let c = from; c < to; c += 1) {
      const column = this.columns[c];
      if (column === null) {
        // Its name comes with the first page of its block.
        const cell = element('div', 'grid-hcell grid-column loading');
        cell.style.width = px(this.widths[c]);
        if (c === from) cell.style.marginLeft = px(offset);
        cell.append(element('span', 'grid-hname', '·'));
        row.append(cell);
        continue;
      }
      const filtered = this.filtered.has(column.name);
      const cell = element('div', filtered ? 'grid-hcell grid-column filtered' : 'grid-hcell grid-column');
      cell.style.width = px(this.widths[c]);
      if (c === from) cell.style.marginLeft = px(offset);
      cell.title = `${column.name}: ${column.type} — click to rename, change type or filter`;
      cell.append(
        element('span', 'grid-hname', column.name),
        element('span', 'grid-htype', column.type),
        element('span', 'grid-hmark', filtered ? '▼' : '▾'),
        this.resizer(c),
      );
      cell.addEventListener('click', (event) => {
        if (this.justDragged || event.target.closest('.grid-resizer')) return;
        if (this.onHeaderClick) this.onHeaderClick(column, cell);
      });
      row.append(cell);
    }
    const corner = element('div', 'grid-hcell grid-index', '#');
    corner.style.width = px(this.indexWidth);
    this.headerRow = row;
    this.header.replaceChildren(row, corner);
    this.alignHeader();
  }

  // The drag handle on a column's right edge. The header is redrawn at each
  // move, so the drag follows the window rather than the handle.
  resizer(c) {
    const handle = element('div', 'grid-resizer');
    handle.addEventListener('click', (event) => event.stopPropagation());
    handle.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      event.stopPropagation();
      const startX = event.clientX;
      const startWidth = this.widths[c];
      let moved = false;
      const move = (e) => {
        moved = true;
        this.widths[c] = draggedWidth(startWidth + e.clientX - startX);
        this.resized = true;
        this.renderHeader();
        this.spacer.style.width = px(this.totalWidth());
        this.render();
      };
      const release = () => {
        window.removeEventListener('pointermove', move);
        window.removeEventListener('pointerup', release);
        window.removeEventListener('pointercancel', release);
        if (!moved) return;
        this.justDragged = true;
        setTimeout(() => { this.justDragged = false; }, 0);
      };
      window.addEventListener('pointermove', move);
      window.addEventListener('pointerup', release);
      window.addEventListener('pointercancel', release);
    });
    return handle;
  }

  schedule() {
    if (this.frame) cancelAnimationFrame(this.frame);
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      this.render();
    });
  }

  // The true offset of the view's top (in rows × ROW_HEIGHT) at scroll top
  // t; the compressed scroll range maps proportionally onto it.
  virtualTop(t, h) {
    if (this.scale === 1) return t;
    return (t / Math.max(this.spacerHeight - h, 1)) * Math.max(this.shape.rows * ROW_HEIGHT - h, 0);
  }

  // The scroll top a paging key leads to, or null for another key: PageDown
  // and PageUp move the first row in view whole by the whole rows in view
  // less one (the edge row stays in sight), Home and End go to the first and
  // the last row.
  keyScrollTop(key) {
    if (!this.shape) return null;
    const h = this.viewport.clientHeight;
    const scrollMax = Math.max(this.spacerHeight - h, 0);
    if (key === 'Home') return 0;
    if (key === 'End') return scrollMax;
    if (key !== 'PageDown' && key !== 'PageUp') return null;
    const step = Math.max(1, Math.floor(h / ROW_HEIGHT) - 1);
    const trueMax = Math.max(this.shape.rows * ROW_HEIGHT - h, 0);
    // A scroll top is kept to about a pixel, which moves the view by up to
    // this many true pixels: a row cut by no more counts as whole.
    const slack = Math.min(ROW_HEIGHT / 2, scrollMax > 0 ? trueMax / scrollMax : 1);
    const first = Math.ceil((this.virtualTop(this.viewport.scrollTop, h) - slack) / ROW_HEIGHT);
    const row = Math.max(0, first + (key === 'PageDown' ? step : -step));
    const v = Math.min(row * ROW_HEIGHT, trueMax);
    return this.scale === 1 ? v : (v / Math.max(trueMax, 1)) * scrollMax;
  }

  // A page's key: its row page and column block.
  pageKey(p, b) {
    return p * this.blocks + b;
  }

  render() {
    const shape = this.shape;
    if (!shape) return;
    const t = this.viewport.scrollTop;
    const h = this.viewport.clientHeight;
    const v = this.virtualTop(t, h);
    const first = Math.max(0, Math.floor(v / ROW_HEIGHT) - OVERSCAN);
    const count = Math.ceil(h / ROW_HEIGHT) + 2 * OVERSCAN;
    const end = Math.min(shape.rows, first + count);
    // The header follows the columns in view.
    const inView = this.columnsInView();
    if (inView.from !== this.drawnColumns.from || inView.to !== this.drawnColumns.to
      || inView.offset !== this.drawnColumns.offset) this.renderHeader();
    const { from, to, offset } = this.drawnColumns;
    const firstBlock = Math.floor(from / COLUMN_BLOCK);
    const lastBlock = Math.max(firstBlock, Math.floor(Math.max(to - 1, 0) / COLUMN_BLOCK));
    const lastPage = Math.floor(Math.max(end - 1, 0) / PAGE_SIZE);
    for (let p = Math.floor(first / PAGE_SIZE); p <= lastPage; p += 1) {
      for (let b = firstBlock; b <= lastBlock; b += 1) this.ensurePage(p, b);
    }

    const width = px(this.totalWidth());
    const indexWidth = px(this.indexWidth);
    const rows = [];
    for (let n = first; n < end; n += 1) {
      const page = Math.floor(n / PAGE_SIZE);
      const at = n - page * PAGE_SIZE;
      const row = element('div', n % 2 ? 'grid-row odd' : 'grid-row');
      row.style.top = px(t + n * ROW_HEIGHT - v);
      row.style.width = width;
      const index = element('div', 'grid-cell grid-index', countText(n + 1));
      index.style.width = indexWidth;
      row.append(index);
      let refusal = null;
      for (let b = firstBlock; b <= lastBlock && refusal === null; b += 1) {
        refusal = this.refused.get(this.pageKey(page, b)) ?? null;
      }
      if (refusal !== null) {
        // The row's page could not be sent: its rows say why, once each.
        const cell = element('div', 'grid-cell grid-refused', refusal);
        cell.style.marginLeft = px(offset);
        cell.style.width = px(this.widths.slice(from, to).reduce((sum, w) => sum + w, 0));
        cell.title = refusal;
        row.append(cell);
        rows.push(row);
        continue;
      }
      let loaded = null;
      for (let c = from; c < to; c += 1) {
        if (c === from || c % COLUMN_BLOCK === 0) loaded = this.pages.get(this.pageKey(page, Math.floor(c / COLUMN_BLOCK)));
        const cells = loaded && loaded.rows[at];
        const cell = element('div', this.numeric[c] ? 'grid-cell num' : 'grid-cell');
        cell.style.width = px(this.widths[c]);
        if (c === from) cell.style.marginLeft = px(offset);
        if (!cells) {
          cell.classList.add('loading');
          cell.textContent = '·';
        } else {
          const i = c % COLUMN_BLOCK;
          fillCell(cell, cells[i], this.swatches[c]);
          const paint = loaded.paints && loaded.paints[at] && loaded.paints[at][i];
          if (paint) paintCell(cell, paint);
        }
        row.append(cell);
      }
      rows.push(row);
    }
    this.body.replaceChildren(...rows);
  }

  // Widens the columns from `from` on to a loaded part of a page's texts as
  // drawn (a swatch beside its colour text included); never narrows them.
  fitColumns(rows, from) {
    let grew = false;
    const to = Math.min(this.widths.length, from + COLUMN_BLOCK);
    for (let c = from; c < to; c += 1) {
      const wanted = fittedWidth(this.measure.widestCell(rows, c - from, this.swatches[c]));
      if (wanted > this.widths[c]) {
        this.widths[c] = wanted;
        grew = true;
      }
    }
    if (grew) {
      this.renderHeader();
      this.spacer.style.width = px(this.totalWidth());
    }
  }

  // Takes the names and types of the columns from `from` on that a page
  // brought, for those not known yet; widens them to their headers unless
  // resized, and draws the header again.
  learnColumns(headers, from) {
    let learned = false;
    headers.forEach((column, i) => {
      const c = from + i;
      if (c >= this.columns.length || this.columns[c] !== null) return;
      this.columns[c] = column;
      this.numeric[c] = isNumeric(column.type);
      this.swatches[c] = showsSwatch(column.type);
      if (!this.resized) this.widths[c] = Math.max(this.widths[c], initialWidth(this.measure.header(column)));
      learned = true;
    });
    if (!learned) return;
    this.renderHeader();
    this.spacer.style.width = px(this.totalWidth());
  }

  // Asks for the rows of page p's column block b not loaded yet, unless
  // they are on their way or the page was refused; and the block's names
  // and types while some are not known.
  ensurePage(p, b) {
    if (!this.shape) return;
    const key = this.pageKey(p, b);
    const loaded = this.pages.get(key);
    if ((loaded && loaded.complete) || this.pending.has(key) || this.refused.has(key)) return;
    this.pending.add(key);
    const generation = this.generation;
    const current = () => generation === this.generation;
    const have = loaded ? loaded.rows.length : 0;
    const pageRows = Math.max(0, Math.min(PAGE_SIZE, this.shape.rows - p * PAGE_SIZE));
    const firstColumn = b * COLUMN_BLOCK;
    const columns = Math.max(0, Math.min(COLUMN_BLOCK, this.columns.length - firstColumn));
    const headers = this.columns.slice(firstColumn, firstColumn + columns).includes(null);
    api.rows(this.shape.id, p * PAGE_SIZE + have, PAGE_SIZE - have, firstColumn, columns, headers).then((answer) => {
      if (!current()) return;
      if (answer.headers) this.learnColumns(answer.headers, firstColumn);
      const page = this.pages.get(key) ?? { rows: [], paints: null, complete: false };
      for (const row of answer.rows) page.rows.push(row);
      if (answer.styles) {
        page.paints ??= [];
        for (const paints of answer.styles) page.paints.push(paints);
      }
      // A part without rows ends the page too: nothing more will come.
      page.complete = page.rows.length >= pageRows || answer.rows.length === 0;
      this.pages.set(key, page);
      if (!this.resized) this.fitColumns(answer.rows, firstColumn);
      this.schedule();
    }, (refusal) => {
      if (!current()) return;
      this.refused.set(key, String(refusal));
      this.schedule();
    }).finally(() => {
      if (current()) this.pending.delete(key);
    });
  }
}

function fillCell(cell, text, swatch) {
  if (text === null || text === undefined) {
    cell.append(element('span', 'blank', 'blank'));
  } else if (swatch) {
    const chip = element('span', 'swatch');
    chip.style.background = text;
    cell.append(chip, document.createTextNode(text));
  } else {
    cell.textContent = text;
    if (text.length > TOOLTIP_AFTER) cell.title = text;
  }
}
