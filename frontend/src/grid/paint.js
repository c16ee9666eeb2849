// A styled cell's paint: fill, data bar, text colour and the low-contrast
// warning, applied to the cell element through its style properties only.

export const LOW_CONTRAST_OUTLINE = '1px dashed #d97706';

export function barGradient(barColor, bar, fill) {
  const p = `${(bar * 100).toFixed(1)}%`;
  return `linear-gradient(to right, ${barColor} 0 ${p}, ${fill} ${p} 100%)`;
}

export function lowContrastTitle(ratio) {
  return `Text and fill contrast ${ratio}:1, below the 4.5:1 WCAG AA level for normal text.`;
}

export function paintCell(cell, paint) {
  const fill = paint.fill ?? 'transparent';
  if (paint.bar !== undefined && paint.bar !== null && paint.bar_color) {
    cell.style.background = barGradient(paint.bar_color, paint.bar, fill);
  } else if (paint.fill) {
    cell.style.background = paint.fill;
  }
  if (paint.text) cell.style.color = paint.text;
  if (paint.low_contrast !== undefined && paint.low_contrast !== null) {
    cell.style.outline = LOW_CONTRAST_OUTLINE;
    cell.style.outlineOffset = '-2px';
    cell.title = lowContrastTitle(paint.low_contrast);
  }
}
