// Counts as every text of the system writes them, whatever the browser's
// locale: "," between thousands (1,000,000), the rule the back end's own
// texts follow, so the status bar, the filter bar and the history agree.
export function countText(n) {
  return String(Math.trunc(Number(n))).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}
