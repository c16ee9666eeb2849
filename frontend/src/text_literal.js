// The language's text literals as the page writes them: a path in the line
// a click on a file writes, a name that completion puts between quotes.
// The same escaping as the back end's literal writer, so "$", quotes,
// backslashes and every control character stay literal characters (a JSON
// literal would leave "${" to interpolate, and a carriage return left as it
// is would break the line in the editor). Everything else is unchanged.
const LITERAL_ESCAPES = { '\\': '\\\\', '"': '\\"', $: '\\$', '\t': '\\t', '\n': '\\n' };
const ESCAPED = /[\\"$\u0000-\u001f\u007f-\u009f]/g;

// What goes between the quotes of a literal that reads back as the text.
export function textLiteralContents(text) {
  return text.replace(ESCAPED, (c) => LITERAL_ESCAPES[c] ?? `\\u{${c.charCodeAt(0).toString(16)}}`);
}

export function textLiteral(text) {
  return `"${textLiteralContents(text)}"`;
}
