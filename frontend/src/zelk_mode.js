// The language mode: texts, characters, byte strings and comments where the
// language's tokenizer finds them (a text may run over lines, so the mode
// carries whether a line begins inside one), and in the code between them
// one token a call, named by the first rule that matches.
import { walkLexemes } from './lexemes.js';

export const KEYWORDS = [
  'let', 'mut', 'const', 'fn', 'struct', 'enum', 'impl', 'import', 'as', 'exposing',
  'type', 'if', 'then', 'else', 'match', 'and', 'or', 'not', 'in', 'is',
  'try', 'requires', 'do', 'end', 'for', 'any', 'where', 'supports', 'accepts', 'many',
];
const KEYWORD_SET = new Set(KEYWORDS);

const NUMBERS = [
  /^\d{4}-\d{2}-\d{2}(?: \d{2}:\d{2}(?::\d{2})?)?/,
  /^\d{2}:\d{2}(?::\d{2})?/,
  /^-?\$\d[\d,]*(?:\.\d+)?/,
  /^\d+(?:\.\d+)?(?:%|t\b|min\b|mo\b|[smhdwy]\b|i\b)/,
  /^(?:\d+\.\d*|\.\d+|\d+)(?:[eE][+-]?\d+)?/,
];
const COLUMN = /^\[[A-Za-z_]\w*\]/;
const CAST = /^::[A-Z][A-Z0-9_]*\b/;
const OPERATOR = /^(?:\|>|=>|->|\.\.=|\.\.|<>|<=|>=|==|[-+*/%^=<>!@|?])/;
const NAME = /^[A-Za-z_]\w*/;
const CALL_FOLLOWS = /^\s*\(/;

// The spans of a line's literals and comments as [start, end, class, ...].
// A character literal may hold a line break ('⏎'): a quote that ends a line
// and starts no literal on it is taken for one, and the next line's first
// quote closes it. (Where no quote follows, the lone one is no token at all.)
function lineSpans(line, state) {
  const spans = [];
  let from = 0;
  if (state.quoteAtEnd && line[0] === "'") {
    spans.push(0, 1, 'string');
    from = 1;
  }
  let open = false;
  let loneQuote = false;
  walkLexemes(line, (kind, start, end, unclosed) => {
    if (kind !== 'code') spans.push(start, end, kind === 'comment' ? 'comment' : 'string');
    open = kind === 'text' && unclosed;
    loneQuote = kind === 'code' && end === line.length && end - start === 1 && line[start] === "'";
    return true;
  }, state.inText, from);
  if (loneQuote) spans.push(line.length - 1, line.length, 'string');
  state.inText = open;
  state.quoteAtEnd = loneQuote;
  return spans;
}

// One token of code, by the highlighting rules.
function codeToken(stream) {
  for (const pattern of NUMBERS) if (stream.match(pattern)) return 'number';
  if (stream.match(COLUMN)) return 'propertyName';
  if (stream.match(CAST)) return 'typeName';
  if (stream.match('::')) return 'operator';
  if (stream.match(OPERATOR)) return 'operator';
  const name = stream.match(NAME);
  if (name) {
    const word = name[0];
    if (KEYWORD_SET.has(word)) return 'keyword';
    if (word === 'true' || word === 'false') return 'atom';
    if (/^[A-Z]/.test(word)) return 'typeName';
    if (stream.match(CALL_FOLLOWS, false)) return 'variableName.function';
    return 'variableName';
  }
  stream.next();
  return null;
}

const startState = () => ({ inText: false, quoteAtEnd: false, spans: [], next: 0 });

export function zelkToken(stream, state = startState()) {
  if (stream.sol()) {
    state.spans = lineSpans(stream.string, state);
    state.next = 0;
  }
  const { spans } = state;
  let i = state.next;
  while (i < spans.length && spans[i + 1] <= stream.pos) i += 3;
  state.next = i;
  if (i < spans.length && spans[i] <= stream.pos) {
    stream.pos = spans[i + 1];
    return spans[i + 2];
  }
  if (stream.eatSpace()) return null;
  // Code never runs into the literal or comment that follows it.
  const limit = i < spans.length ? spans[i] : stream.string.length;
  const cls = codeToken(stream);
  if (stream.pos > limit) stream.backUp(stream.pos - limit);
  return cls;
}

export const zelkLanguageSpec = {
  name: 'zelk',
  startState,
  token: zelkToken,
  copyState: (state) => ({ ...state }),
  blankLine: (state) => {
    state.quoteAtEnd = false;
  },
  languageData: { commentTokens: { line: '//' } },
};
