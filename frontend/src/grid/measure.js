// How wide a column's texts are drawn: the fonts of header names, type
// labels, filter marks, cells and blanks, and the room padding, borders,
// gaps and swatches take beside them, all read once from probe elements
// styled as the real ones, so a width fits what is drawn in any font.
import { countText } from '../count_text.js';
import { fontOf, horizontalChrome, textWidth } from '../text_width.js';
import { element } from './dom.js';

// Both marks a header shows (filtered and not); the room is the wider's.
const MARKS = ['▼', '▾'];
const BLANK = 'blank';

// Whole pixels that hold a text of this width: subpixel widths round up.
const room = (width) => Math.ceil(width);

function probe(root) {
  const name = element('span', 'grid-hname');
  const type = element('span', 'grid-htype');
  const mark = element('span', 'grid-hmark');
  const headerCell = element('div', 'grid-hcell grid-column');
  headerCell.append(name, type, mark);
  const headerRow = element('div', 'grid-header-row');
  headerRow.append(headerCell);
  const header = element('div', 'grid-header');
  header.append(headerRow);
  const blank = element('span', 'blank');
  const swatch = element('span', 'swatch');
  const cell = element('div', 'grid-cell');
  cell.append(blank, swatch);
  const index = element('div', 'grid-cell grid-index');
  const row = element('div', 'grid-row');
  row.append(index, cell);
  const box = element('div');
  box.style.position = 'absolute';
  box.style.visibility = 'hidden';
  box.append(header, row);
  root.append(box);
  const swatchStyle = getComputedStyle(swatch);
  const markFont = fontOf(mark);
  const metrics = {
    nameFont: fontOf(name),
    typeFont: fontOf(type),
    headerChrome: horizontalChrome(headerCell) + (parseFloat(getComputedStyle(headerCell).columnGap) || 0)
      + Math.max(...MARKS.map((m) => textWidth(m, markFont))),
    cellFont: fontOf(cell),
    blankWidth: textWidth(BLANK, fontOf(blank)),
    cellChrome: horizontalChrome(cell),
    swatch: ['width', 'marginLeft', 'marginRight'].reduce((sum, key) => sum + (parseFloat(swatchStyle[key]) || 0), 0),
    indexFont: fontOf(index),
    indexChrome: horizontalChrome(index),
  };
  box.remove();
  return metrics;
}

export class ColumnMeasure {
  constructor(root) {
    this.root = root;
    this.metrics = null;
  }

  get m() {
    if (this.metrics === null) this.metrics = probe(this.root);
    return this.metrics;
  }

  // The header cell's need: its name or its type label, whichever is wider.
  header(column) {
    const { m } = this;
    return room(Math.max(textWidth(column.name, m.nameFont), textWidth(column.type, m.typeFont)) + m.headerChrome);
  }

  // A cell's need: its text (a blank shows "blank"), and its swatch if it has one.
  widestCell(rows, c, swatch) {
    const { m } = this;
    let widest = 0;
    for (const row of rows) {
      const text = row[c];
      const width = text === null || text === undefined ? m.blankWidth
        : textWidth(text, m.cellFont) + (swatch ? m.swatch : 0);
      if (width > widest) widest = width;
    }
    return room(widest + m.cellChrome);
  }

  // The row-number column: the largest row number, grouped as counts are.
  index(rows) {
    const { m } = this;
    return room(textWidth(countText(Math.max(rows, 1)), m.indexFont) + m.indexChrome);
  }
}
