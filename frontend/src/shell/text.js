// Texts the shell writes: counts, times, type badges, history lines and
// paths as the language's text literals.
import { countOf, countText } from '../count_text.js';
import { textLiteral } from '../text_literal.js';

export { countOf, countText, textLiteral };

export function elapsedText(ms) {
  return `${Number(ms ?? 0).toFixed(1)} ms`;
}

// The warnings a run raised: a list the back end cut short ends with a
// note counting the rest ("…and 1,234 more warnings."), not a warning.
export function warningCount(warnings) {
  const n = warnings ? warnings.length : 0;
  const rest = n > 0 ? /^…and ([\d,]+) more warnings?\.$/.exec(warnings[n - 1]) : null;
  return rest ? n - 1 + Number(rest[1].replaceAll(',', '')) : n;
}

export function warningPrefix(warnings) {
  const n = warningCount(warnings);
  if (n === 0) return '';
  return `${countOf(n, 'warning')} · `;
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
