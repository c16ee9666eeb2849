// Where texts, characters, byte strings and comments are in a script, read
// as the language's tokenizer reads the whole text (the back end's walk of
// the same name, with the same case table): texts run over line breaks and
// a "//" is a comment only where a statement may start. The editor decides
// by it whether completion writes into a text, and the language mode
// colours by it. One pass, linear, allocating nothing per character.
//
// Tokens that cannot hold a quote or a comment are delimited only as far
// as that decides where one of those begins: an operator is a character at
// a time, and an amount with a three-letter code is read as the lexer reads
// one whose code is no currency (a number and a word), which ends where the
// currency amount would.

const NO = -1;

// Classes of a code point at a position (sticky, so nothing is cut out).
const DIGIT = /\p{Nd}/uy;
const WHITE = /\p{White_Space}/uy;
const ALNUM = /[\p{Alphabetic}\p{Nd}\p{Nl}\p{No}]/uy;

function test(pattern, s, i) {
  pattern.lastIndex = i;
  return pattern.test(s);
}

// Position units of the character at i (a surrogate pair is two).
function unitsAt(s, i) {
  const c = s.charCodeAt(i);
  return c >= 0xd800 && c <= 0xdbff && i + 1 < s.length ? 2 : 1;
}

const at = (s, i, ch) => i < s.length && s[i] === ch;
const isAsciiDigit = (ch) => ch >= '0' && ch <= '9';
const isAsciiLetter = (ch) => (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
const isHex = (ch) => isAsciiDigit(ch) || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
const digitIn = (s, i, lo, hi) => i < s.length && s[i] >= lo && s[i] <= hi;

// Units of a Unicode decimal digit at i, or 0.
function digitAt(s, i) {
  if (i >= s.length) return 0;
  const c = s.charCodeAt(i);
  if (c < 0x80) return c >= 48 && c <= 57 ? 1 : 0;
  return test(DIGIT, s, i) ? unitsAt(s, i) : 0;
}

// \d+(?:_\d+)*
function digitGroup(s, i) {
  let n = digitAt(s, i);
  if (n === 0) return NO;
  i += n;
  for (;;) {
    while ((n = digitAt(s, i)) !== 0) i += n;
    if (at(s, i, '_') && (n = digitAt(s, i + 1)) !== 0) {
      i += 1 + n;
      continue;
    }
    return i;
  }
}

function exactDigits(s, i, count) {
  for (let k = 0; k < count; k += 1) {
    const n = digitAt(s, i);
    if (n === 0) return NO;
    i += n;
  }
  return i;
}

function plainDigits(s, i) {
  let n = digitAt(s, i);
  if (n === 0) return NO;
  i += n;
  while ((n = digitAt(s, i)) !== 0) i += n;
  return i;
}

// A duration's amount: no trailing ".".
function durationAmount(s, i) {
  const d = digitGroup(s, i);
  if (d !== NO) {
    if (at(s, d, '.')) {
      const f = digitGroup(s, d + 1);
      if (f !== NO) return f;
    }
    return d;
  }
  return at(s, i, '.') ? digitGroup(s, i + 1) : NO;
}

// The amount of money, tonnes, percent and imaginary numbers: may end with ".".
function quantityAmount(s, i) {
  const d = digitGroup(s, i);
  if (d !== NO) {
    if (at(s, d, '.')) {
      const f = digitGroup(s, d + 1);
      return f !== NO ? f : d + 1;
    }
    return d;
  }
  return at(s, i, '.') ? digitGroup(s, i + 1) : NO;
}

const LONG_UNITS = ['min', 'mo', 'ms', 'ns', 'us', '\u00b5s'];

function durationUnit(s, i) {
  for (const unit of LONG_UNITS) if (s.startsWith(unit, i)) return i + unit.length;
  return i < s.length && 'dhwsy'.includes(s[i]) ? i + 1 : NO;
}

function blanks(s, i) {
  while (i < s.length && (s[i] === ' ' || s[i] === '\t')) i += 1;
  return i;
}

function fractionOfSecond(s, i) {
  if (!at(s, i, '.')) return i;
  let k = i + 1;
  let count = 0;
  let n;
  while (count < 9 && (n = digitAt(s, k)) !== 0) {
    k += n;
    count += 1;
  }
  return count === 0 ? i : k;
}

function dateTime(s, i) {
  let k = exactDigits(s, i, 4);
  if (k === NO || !at(s, k, '-')) return NO;
  k += 1;
  if (at(s, k, '0') && digitIn(s, k + 1, '1', '9')) k += 2;
  else if (at(s, k, '1') && digitIn(s, k + 1, '0', '2')) k += 2;
  else return NO;
  if (!at(s, k, '-')) return NO;
  k += 1;
  if (at(s, k, '0') && digitIn(s, k + 1, '1', '9')) k += 2;
  else if (digitIn(s, k, '1', '2') && digitAt(s, k + 1) !== 0) k += 1 + digitAt(s, k + 1);
  else if (at(s, k, '3') && digitIn(s, k + 1, '0', '1')) k += 2;
  else return NO;
  if (!at(s, k, ' ')) return NO;
  k += 1;
  if (digitIn(s, k, '0', '1') && digitAt(s, k + 1) !== 0) k += 1 + digitAt(s, k + 1);
  else if (at(s, k, '2') && digitIn(s, k + 1, '0', '3')) k += 2;
  else return NO;
  if (!at(s, k, ':') || !digitIn(s, k + 1, '0', '5') || digitAt(s, k + 2) === 0) return NO;
  k += 2 + digitAt(s, k + 2);
  if (at(s, k, ':') && digitIn(s, k + 1, '0', '5') && digitAt(s, k + 2) !== 0)
    k = fractionOfSecond(s, k + 2 + digitAt(s, k + 2));
  return k;
}

function date(s, i) {
  let k = exactDigits(s, i, 4);
  if (k === NO || !at(s, k, '-')) return NO;
  k = exactDigits(s, k + 1, 2);
  if (k === NO || !at(s, k, '-')) return NO;
  return exactDigits(s, k + 1, 2);
}

function time(s, i) {
  let k = exactDigits(s, i, 2);
  if (k === NO || !at(s, k, ':')) return NO;
  k = exactDigits(s, k + 1, 2);
  if (k === NO) return NO;
  if (at(s, k, ':')) {
    const sec = exactDigits(s, k + 1, 2);
    if (sec !== NO) k = fractionOfSecond(s, sec);
  }
  return k;
}

function duration(s, i) {
  let a = durationAmount(s, i);
  if (a === NO) return NO;
  let end = durationUnit(s, a);
  if (end === NO) return NO;
  for (;;) {
    const k = blanks(s, end);
    if (k === end) return end;
    a = durationAmount(s, k);
    if (a === NO) return end;
    const u = durationUnit(s, a);
    if (u === NO) return end;
    end = u;
  }
}

function amountWith(suffix) {
  return (s, i) => {
    const a = quantityAmount(s, i);
    return a !== NO && at(s, a, suffix) ? a + 1 : NO;
  };
}

function radixDigits(s, i, isDigit) {
  if (i >= s.length || !isDigit(s[i])) return NO;
  for (;;) {
    while (i < s.length && isDigit(s[i])) i += 1;
    if (i + 1 < s.length && s[i] === '_' && isDigit(s[i + 1])) {
      i += 1;
      continue;
    }
    return i;
  }
}

const isBinary = (ch) => ch === '0' || ch === '1';
const isOctal = (ch) => ch >= '0' && ch <= '7';

function radixInteger(s, i) {
  if (!at(s, i, '0') || i + 1 >= s.length) return NO;
  switch (s[i + 1]) {
    case 'x': case 'X': return radixDigits(s, i + 2, isHex);
    case 'b': case 'B': return radixDigits(s, i + 2, isBinary);
    case 'o': case 'O': return radixDigits(s, i + 2, isOctal);
    default: return NO;
  }
}

function number(s, i) {
  let end = quantityAmount(s, i);
  if (end === NO) return NO;
  if (at(s, end, 'e') || at(s, end, 'E')) {
    let k = end + 1;
    if (at(s, k, '+') || at(s, k, '-')) k += 1;
    const e = plainDigits(s, k);
    if (e !== NO) end = e;
  }
  // "1..5" is 1, "..", 5: the point belongs to the range.
  if (s[end - 1] === '.' && at(s, end, '.')) end -= 1;
  return end;
}

// The rows of an amount, in table order.
const AMOUNT_ROWS = [duration, amountWith('t'), amountWith('%'), amountWith('i'), number];
const DIGIT_ROWS = [dateTime, date, time, duration, amountWith('t'), amountWith('%'), amountWith('i'), radixInteger, number];

function charLiteral(s, i) {
  if (i + 1 >= s.length) return NO;
  let k = i + 1;
  if (s[k] !== "'" && s[k] !== '\\') {
    k += unitsAt(s, k);
    return at(s, k, "'") ? k + 1 : NO;
  }
  if (s[k] !== '\\') return NO;
  if (at(s, k + 1, 'u') && at(s, k + 2, '{')) {
    let h = k + 3;
    while (h < s.length && h - (k + 3) < 6 && isHex(s[h])) h += 1;
    if (h > k + 3 && at(s, h, '}') && at(s, h + 1, "'")) return h + 2;
  }
  if (k + 1 >= s.length || s[k + 1] === '\n') return NO;
  k += 1 + unitsAt(s, k + 1);
  return at(s, k, "'") ? k + 1 : NO;
}

// b"…" or x"…" on one line, without escapes.
function byteString(s, i) {
  if (!at(s, i + 1, '"')) return NO;
  for (let k = i + 2; k < s.length; k += 1) {
    if (s[k] === '"') return k + 1;
    if (s[k] === '\n') return NO;
  }
  return NO;
}

// [A-Za-z0-9_] by code unit.
function isWordCode(c) {
  return (c >= 97 && c <= 122) || (c >= 65 && c <= 90) || (c >= 48 && c <= 57) || c === 95;
}

function word(s, i) {
  let k = i + 1;
  while (k < s.length && isWordCode(s.charCodeAt(k))) k += 1;
  return k;
}

// The end of the run of white space at i (i itself when there is none).
function whiteSpace(s, i) {
  while (i < s.length) {
    const c = s.charCodeAt(i);
    if (c === 32 || (c >= 9 && c <= 13)) i += 1;
    else if (c >= 0x80 && test(WHITE, s, i)) i += unitsAt(s, i);
    else break;
  }
  return i;
}

// A shipping-container code stands only where no letter, digit or "_"
// follows; otherwise the word takes the run.
function containerCode(s, i) {
  if (i + 11 > s.length || !'UuJjZz'.includes(s[i + 3])) return NO;
  for (let k = i; k < i + 3; k += 1) if (!isAsciiLetter(s[k])) return NO;
  const end = exactDigits(s, i + 4, 7);
  if (end === NO || (end < s.length && (s[end] === '_' || test(ALNUM, s, end)))) return NO;
  return end;
}

// The end of the first row's match at i, its kind left in matchKind:
// "code" for a token of code, null for white space, "char" or "bytes". One
// character of code where no row matches.
let matchKind = 'code';
function matchAt(s, i) {
  const c = s.charCodeAt(i);
  matchKind = 'code';
  if (c === 32 || (c >= 9 && c <= 13)) {
    matchKind = null;
    return whiteSpace(s, i);
  }
  if ((c >= 97 && c <= 122) || (c >= 65 && c <= 90)) {
    if (c === 98 || c === 120) {
      const end = byteString(s, i);
      if (end !== NO) {
        matchKind = 'bytes';
        return end;
      }
    }
    const end = containerCode(s, i);
    return end !== NO ? end : word(s, i);
  }
  if (c === 95) return word(s, i);
  if (c === 39) {
    const end = charLiteral(s, i);
    if (end === NO) return i + 1;
    matchKind = 'char';
    return end;
  }
  if (c === 36) {
    const end = quantityAmount(s, i + 1);
    return end !== NO ? end : i + 1;
  }
  if (c >= 0x80 && test(WHITE, s, i)) {
    matchKind = null;
    return whiteSpace(s, i);
  }
  const rows = c === 46 ? AMOUNT_ROWS : digitAt(s, i) !== 0 ? DIGIT_ROWS : null;
  if (rows !== null) {
    for (let r = 0; r < rows.length; r += 1) {
      const end = rows[r](s, i);
      if (end !== NO) return end;
    }
    if (c === 46 && at(s, i + 1, '.')) return at(s, i + 2, '=') ? i + 3 : i + 2;
  }
  return i + unitsAt(s, i);
}

// Whether a "//" at i may start a comment: at the start, or where the
// characters before it, read backwards over spaces and tabs, reach a line
// break or a ";".
function commentMayStart(s, i) {
  let k = i;
  while (k > 0) {
    const c = s[k - 1];
    if (c === ' ' || c === '\t') {
      k -= 1;
      continue;
    }
    return c === '\n' || c === ';';
  }
  return true;
}

// A comment at i: blanks, "//" and the rest of the line; its "//" and end.
let commentSlash = 0;
function commentAt(s, i) {
  const k = blanks(s, i);
  if (!s.startsWith('//', k)) return NO;
  commentSlash = k;
  let end = k + 2;
  while (end < s.length && s[end] !== '\r' && s[end] !== '\n') end += 1;
  return end;
}

// The end of a text whose opening quote is at `quote` (-1: a text that goes
// on from before `s`): after the first quote no backslash escapes, or the
// end of `s`, which leaves it open.
let textClosed = true;
function textEnd(s, quote) {
  let k = quote + 1;
  while (k < s.length) {
    const c = s.charCodeAt(k);
    if (c === 34) {
      textClosed = true;
      return k + 1;
    }
    k += c === 92 ? 2 : 1;
  }
  textClosed = false;
  return s.length;
}

// Calls visit(kind, start, end, unclosed) for every lexeme of s from `from`
// on, white space left out, until it returns false. Kinds: "text", "char",
// "bytes", "comment", and "code" for any other token or a character no row
// reads (which the walk steps over, as it reads a text no quote closes as
// running to the end). With inText, s begins inside a text.
export function walkLexemes(s, visit, inText = false, from = 0) {
  let offset = from;
  if (inText) {
    const end = textEnd(s, from - 1);
    if (visit('text', from, end, !textClosed) === false) return;
    offset = end;
  }
  while (offset < s.length) {
    const first = s.charCodeAt(offset);
    if ((first === 32 || first === 9 || first === 47) && commentMayStart(s, offset)) {
      const end = commentAt(s, offset);
      if (end !== NO) {
        if (visit('comment', commentSlash, end, false) === false) return;
        offset = end;
        continue;
      }
    }
    if (first === 34) {
      const end = textEnd(s, offset);
      if (visit('text', offset, end, !textClosed) === false) return;
      offset = end;
      continue;
    }
    const end = matchAt(s, offset);
    if (matchKind !== null && visit(matchKind, offset, end, false) === false) return;
    offset = end;
  }
}

// Whether `pos`, inside the text whose quote is at `quote`, is in the code
// of a "${…}" (see the back end's walk).
function inInterpolation(s, quote, pos) {
  let depth = 0;
  let k = quote + 1;
  while (k < pos) {
    const c = s[k];
    if (depth === 0) {
      if (c === '\\') {
        k += 2;
        continue;
      }
      if (c === '$' && k + 1 < pos && s[k + 1] === '{') {
        depth = 1;
        k += 2;
        continue;
      }
    } else if (c === '{') {
      depth += 1;
    } else if (c === '}') {
      depth -= 1;
    }
    k += 1;
  }
  return depth > 0;
}

// The place of position `pos` in the script s: { place, start }, place one
// of "code", "text", "interpolation", "char", "bytes", "comment", and start
// where the lexeme holding pos begins (pos itself between lexemes).
export function placeAt(s, pos) {
  pos = Math.min(pos, s.length);
  let place = 'code';
  let start = pos;
  walkLexemes(s, (kind, from, to, unclosed) => {
    if (from >= pos) return false;
    if (unclosed || kind === 'comment' ? pos <= to : pos < to) {
      start = from;
      place = kind === 'text' && inInterpolation(s, from, pos) ? 'interpolation' : kind;
      return false;
    }
    return true;
  });
  return { place, start };
}
