// Stand-in for the result grid until it lands: shows nothing, keeps the
// interface the shell calls.
export class DataGrid {
  constructor(root) {
    this.root = root;
    this.shape = null;
  }
  show(shape) {
    this.shape = shape;
    this.root.hidden = false;
  }
  setFiltered() {}
  hide() {
    this.shape = null;
    this.root.hidden = true;
  }
}

export function installGridUi() {
  const grid = new DataGrid(document.getElementById('grid'));
  return {
    grid,
    applyFilters: async () => {},
    renderFilterBar: () => {},
    closeColumnMenu: () => {},
  };
}
