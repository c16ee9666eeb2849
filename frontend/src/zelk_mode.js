// The language mode: a line tokenizer without state between tokens. Each
// call reads one token at the stream's position and names its class; the
// first rule that matches wins.

export const KEYWORDS = [
  'let', 'mut', 'const', 'fn', 'struct', 'enum', 'impl', 'import', 'as', 'exposing',
  'type', 'if', 'then', 'else', 'match', 'and', 'or', 'not', 'in', 'is',
  'try', 'requires', 'do', 'end', 'for', 'any', 'where', 'supports', 'accepts', 'many',
];
const KEYWORD_SET = new Set(KEYWORDS);

const STRING = /^"(?:[^"\\]|\\.)*"?/;
const CHAR = /^'(?:\\.|[^\\'])'/u;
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

// A "//" starts a comment only where a statement may start: at the line's
// start or after a ";". Elsewhere it is two division operators.
function commentAllowed(stream) {
  const before = stream.string.slice(0, stream.pos).trimEnd();
  return before === '' || before.endsWith(';');
}

export function zelkToken(stream) {
  if (stream.eatSpace()) return null;
  if (stream.match('//', false) && commentAllowed(stream)) {
    stream.skipToEnd();
    return 'comment';
  }
  if (stream.match(STRING) || stream.match(CHAR)) return 'string';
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

export const zelkLanguageSpec = {
  name: 'zelk',
  token: zelkToken,
  languageData: { commentTokens: { line: '//' } },
};
