// Bundled by the browser tests: starts the page's shell as the page script
// does and leaves its handles on window.shell for the tests to read.
import { startShell } from '../../frontend/src/shell/shell.js';
import { textLiteral } from '../../frontend/src/shell/text.js';

window.textLiteral = textLiteral;
window.shell = startShell();
