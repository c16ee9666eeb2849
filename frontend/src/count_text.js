// Counts as every text of the system writes them, whatever the browser's
// locale: "," between thousands (1,000,000), the rule the back end's own
// texts follow, so the status bar, the filter bar and the history agree.
export function countText(n) {
  return String(Math.trunc(Number(n))).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

// "1 row", "12,345 rows": the count, and the word for one or for more.
export function countOf(n, word) {
  return `${countText(n)} ${n === 1 ? word : `${word}s`}`;
}

// The columns of a table's shape: a wide table's lists only its first
// columns and counts them all in `column_count`.
export function columnCount(shape) {
  return shape.column_count ?? shape.columns.length;
}
