// Texts the shell writes: counts, times, type badges, history lines and
// paths as the language's text literals.
import { countText } from '../count_text.js';
import { textLiteral } from '../text_literal.js';

export { countText, textLiteral };

// "1 row", "12,345 rows".
export function countOf(n, word) {
  return `${countText(n)} ${n === 1 ? word : `${word}s`}`;
}

export function elapsedText(ms) {
  return `${Number(ms ?? 0).toFixed(1)} ms`;
}

export function warningPrefix(warnings) {
  const n = warnings ? warnings.length : 0;
  if (n === 0) return '';
  return `${n} ${n === 1 ? 'warning' : 'warnings'} · `;
}

// Type badges stay short: a type longer than 18 characters shows its
// first 16 and an ellipsis.
export const BADGE_MAX = 18;
export const BADGE_KEEP = 16;

export function badgeText(type) {
  return type.length > BADGE_MAX ? `${type.slice(0, BADGE_KEEP)}…` : type;
}

// The first line of a script that is neither blank nor a comment, or "".
export function firstCodeLine(source) {
  for (const line of source.split('\n')) {
    const trimmed = line.trim();
    if (trimmed !== '' && !trimmed.startsWith('//')) return trimmed;
  }
  return '';
}

// Failures shown inside the name dialog and the column menu drop the
// transport's leading "Error: ".
export function withoutErrorPrefix(text) {
  const s = String(text);
  return s.startsWith('Error: ') ? s.slice('Error: '.length) : s;
}

export function lastComponent(path) {
  return path.slice(path.lastIndexOf('/') + 1);
}

export function depthOf(path) {
  return path.split('/').length - 1;
}
