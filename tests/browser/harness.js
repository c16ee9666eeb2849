// Bundled by the browser tests and added to a test page: the page's own
// modules and the editor pieces the tests read, on window.harness.
import { CompletionContext, startCompletion } from '@codemirror/autocomplete';
import { StringStream } from '@codemirror/language';
import { forEachDiagnostic } from '@codemirror/lint';
import { Text } from '@codemirror/state';

import { api, askDiscard, callBackend, pickFolder } from '../../frontend/src/api.js';
import { createEditor, completeSource, diagnosticRange, KIND_BOOST } from '../../frontend/src/editor.js';
import { placeAt } from '../../frontend/src/lexemes.js';
import { zelkLanguageSpec, zelkToken } from '../../frontend/src/zelk_mode.js';

// The tokens of one line as [text, class] pairs, spaces left out.
function tokens(line) {
  const stream = new StringStream(line, 4, 2);
  const state = zelkLanguageSpec.startState();
  const out = [];
  while (!stream.eol()) {
    stream.start = stream.pos;
    const cls = zelkToken(stream, state);
    if (stream.pos === stream.start) throw new Error(`no progress at ${stream.pos} in ${line}`);
    const text = line.slice(stream.start, stream.pos);
    if (cls !== null || text.trim() !== '') out.push([text, cls]);
  }
  return out;
}

// The mode's class of every position of a document, line after line as
// the editor reads it (line breaks have none).
function classes(doc) {
  const state = zelkLanguageSpec.startState();
  const out = [];
  for (const line of doc.split('\n')) {
    if (line === '') zelkLanguageSpec.blankLine(state);
    const stream = new StringStream(line, 4, 2);
    while (!stream.eol()) {
      stream.start = stream.pos;
      const cls = zelkToken(stream, state);
      for (let i = stream.start; i < stream.pos; i += 1) out.push(cls);
    }
    out.push(null);
  }
  return out;
}

function diagnostics(view) {
  const found = [];
  forEachDiagnostic(view.state, (d, from, to) => found.push({ text: view.state.doc.sliceString(from, to), from, to, message: d.message }));
  return found;
}

// Runs completeSource as the editor would, on a document with the cursor at its end.
async function completion(doc, explicit) {
  const host = document.createElement('div');
  document.body.appendChild(host);
  const editor = createEditor(host, {});
  editor.setText(doc);
  const result = await completeSource(new CompletionContext(editor.view.state, doc.length, explicit));
  editor.view.destroy();
  host.remove();
  return result;
}

async function complete(doc, explicit) {
  const result = await completion(doc, explicit);
  return result && { from: result.from, to: result.to, labels: result.options.map((o) => o.label) };
}

// What accepting each option inserts: its apply text, else its label.
async function inserts(doc) {
  const result = await completion(doc, true);
  return result && result.options.map((o) => (typeof o.apply === 'string' ? o.apply : o.label));
}

// Whether the list is kept for longer words typed after it (validFor),
// rather than asked for again.
async function keptWhileTyping(doc) {
  const result = await completion(doc, true);
  return result && result.validFor !== undefined;
}

// The range the linter underlines for an error at (line, column).
function range(doc, line, column) {
  return diagnosticRange(Text.of(doc.split('\n')), { line, column });
}

window.harness = { placeAt, classes, range, api, askDiscard, callBackend, pickFolder, createEditor, tokens, diagnostics, complete, inserts, keptWhileTyping, startCompletion, KIND_BOOST };
