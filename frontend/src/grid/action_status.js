// What the status says while a grid action is on its way. A filter step or
// a column edit runs the script again, and writes none of its files while
// it does: only a run the user starts writes them.
const QUIETLY = 'running the script without writing its files…';

export const FILTERING_TEXT = 'Filtering…';
export const FILTER_STEP_TEXT = `Adding the filters to the script: ${QUIETLY}`;

// The column edit's status: the retype, the rename, or both.
export function columnEditText(column, newName, newType) {
  const name = `"${column}"`;
  if (newType !== null && newName !== null) return `Making ${name} ${newType} and renaming it "${newName}": ${QUIETLY}`;
  if (newType !== null) return `Making ${name} ${newType}: ${QUIETLY}`;
  return `Renaming ${name} to "${newName}": ${QUIETLY}`;
}
