// The language's text literals as the page writes them: a path in the line
// a click on a file writes, a name that completion puts between quotes.
// The same escaping as the back end's literal writer, so "$", quotes,
// backslashes, tabs and line feeds stay literal characters (a JSON literal
// would leave "${" to interpolate and write control characters the language
// refuses). Everything else is unchanged.
const LITERAL_ESCAPES = { '\\': '\\\\', '"': '\\"', $: '\\$', '\t': '\\t', '\n': '\\n' };

// What goes between the quotes of a literal that reads back as the text.
export function textLiteralContents(text) {
  return text.replace(/[\\"$\t\n]/g, (c) => LITERAL_ESCAPES[c]);
}

export function textLiteral(text) {
  return `"${textLiteralContents(text)}"`;
}
