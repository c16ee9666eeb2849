// Builds the grid's elements; every text goes in through textContent.
export function element(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

export const px = (n) => `${n}px`;
