// Widths of texts as the page draws them: measured in the font an element
// actually uses (a canvas lays text out with the same fonts as the page),
// never estimated per character, so a label sized here is never cut.
let context = null;
let contextFont = '';

// The font of an element as its computed style resolves it.
export function fontOf(node) {
  const style = getComputedStyle(node);
  return `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
}

// The drawn width of a text in px.
export function textWidth(text, font) {
  if (context === null) context = document.createElement('canvas').getContext('2d');
  if (contextFont !== font) {
    context.font = font;
    contextFont = font;
  }
  return context.measureText(text).width;
}

// The horizontal room an element's padding and borders take around its text.
export function horizontalChrome(node) {
  const style = getComputedStyle(node);
  return ['paddingLeft', 'paddingRight', 'borderLeftWidth', 'borderRightWidth']
    .reduce((sum, key) => sum + (parseFloat(style[key]) || 0), 0);
}
