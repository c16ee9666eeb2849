// Building page elements. Texts from files, bindings, modules, columns and
// errors enter the page only as text nodes and attributes, never as markup.

// el('li', { className: 'x', title: 't' }, 'text', child…)
export function el(tag, props = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (value === undefined || value === null) continue;
    if (key === 'style') Object.assign(node.style, value);
    else if (key === 'dataset') Object.assign(node.dataset, value);
    else node[key] = value;
  }
  for (const child of children) {
    if (child === null || child === undefined || child === false) continue;
    node.append(child);
  }
  return node;
}

export function byId(id) {
  return document.getElementById(id);
}

// The one-line list item shown when a list has nothing else to show.
export function mutedItem(text) {
  return el('li', { className: 'muted' }, text);
}
