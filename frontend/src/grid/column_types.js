// What the grid and its menus know about a column's type text: the filter
// operators it offers, the example in the value field, its alignment and the
// limits of its width. Rows of data, read through small look-ups.

// Every filter operator with its label in the menu and on the chips.
export const FILTER_OPERATORS = [
  { op: 'contains', label: 'contains' },
  { op: 'equals', label: '=' },
  { op: 'not_equals', label: '≠' },
  { op: 'gt', label: '>' },
  { op: 'ge', label: '≥' },
  { op: 'lt', label: '<' },
  { op: 'le', label: '≤' },
  { op: 'is_blank', label: 'is blank' },
  { op: 'not_blank', label: 'is not blank' },
];

const LABELS = new Map(FILTER_OPERATORS.map((o) => [o.op, o.label]));

// The operators that take no value.
export const VALUELESS_OPERATORS = new Set(['is_blank', 'not_blank']);

const TEXT_OPERATORS = ['contains', 'equals', 'not_equals', 'is_blank', 'not_blank'];
const BOOLEAN_OPERATORS = ['equals', 'is_blank', 'not_blank'];
const ORDERED_OPERATORS = ['equals', 'not_equals', 'gt', 'ge', 'lt', 'le', 'is_blank', 'not_blank'];
const BLANK_OPERATORS = ['is_blank', 'not_blank'];

// Base type → [offered operators, example for the value field].
const TYPE_ROWS = new Map([
  ['text', [TEXT_OPERATORS, 'text']],
  ['boolean', [BOOLEAN_OPERATORS, 'true']],
  ['int', [ORDERED_OPERATORS, '12']],
  ['decimal', [ORDERED_OPERATORS, '10.5']],
  ['currency', [ORDERED_OPERATORS, '$45.50']],
  ['tonnage', [ORDERED_OPERATORS, '10t']],
  ['percent', [ORDERED_OPERATORS, '15%']],
  ['date', [ORDERED_OPERATORS, '2026-01-31']],
  ['datetime', [ORDERED_OPERATORS, '2026-01-31 14:30']],
  ['time', [ORDERED_OPERATORS, '14:30']],
]);
const OTHER_TYPE = [BLANK_OPERATORS, 'text'];

// Right-aligned column types.
const NUMERIC_TYPES = new Set(['int', 'decimal', 'currency', 'tonnage', 'percent', 'duration']);

// A type without its trailing "?".
export function baseType(type) {
  return type.endsWith('?') ? type.slice(0, -1) : type;
}

export function operatorLabel(op) {
  return LABELS.get(op) ?? op;
}

export function operatorsFor(type) {
  return (TYPE_ROWS.get(baseType(type)) ?? OTHER_TYPE)[0];
}

export function exampleFor(type) {
  return (TYPE_ROWS.get(baseType(type)) ?? OTHER_TYPE)[1];
}

export function isNumeric(type) {
  return NUMERIC_TYPES.has(baseType(type));
}

// Only the exact, non-nullable colour type shows swatches.
export function showsSwatch(type) {
  return type === 'color';
}

const clamp = (value, low, high) => Math.min(high, Math.max(low, value));

// Width at a fresh show: what the name or the type text needs (drawn
// widths, grid/measure.js), within 70 to 320 px.
export function initialWidth(needed) {
  return clamp(needed, 70, 320);
}

// Width a loaded page's widest cell asks for, within 70 to 360 px.
export function fittedWidth(needed) {
  return clamp(needed, 70, 360);
}

// The width a drag gives.
export function draggedWidth(width) {
  return clamp(width, 48, 900);
}
