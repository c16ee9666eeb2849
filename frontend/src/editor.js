// The script editor: the language mode, highlight colours and dark theme,
// the linter fed by "check", completion fed by "complete", and the key map.
import { autocompletion, closeBrackets, closeBracketsKeymap, closeCompletion, completionKeymap } from '@codemirror/autocomplete';
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { bracketMatching, HighlightStyle, StreamLanguage, syntaxHighlighting } from '@codemirror/language';
import { linter, lintGutter } from '@codemirror/lint';
import { Compartment, EditorState } from '@codemirror/state';
import { drawSelection, EditorView, highlightActiveLine, keymap, lineNumbers, runScopeHandlers } from '@codemirror/view';
import { tags } from '@lezer/highlight';

import { api } from './api.js';
import { placeAt } from './lexemes.js';
import { textLiteralContents } from './text_literal.js';
import { zelkLanguageSpec } from './zelk_mode.js';

export const LINT_DELAY_MS = 400;

// Ranking bonus by completion kind; kinds not listed (file paths) get 0.
export const KIND_BOOST = {
  property: 3,
  enum: 3,
  variable: 2,
  function: 1,
  type: 1,
  namespace: 1,
  constant: -1,
  keyword: -2,
};

const zelkHighlight = HighlightStyle.define([
  { tag: tags.keyword, color: '#c792ea' },
  { tag: tags.atom, color: '#f5b971' },
  { tag: tags.number, color: '#f5b971' },
  { tag: tags.string, color: '#a5d6a7' },
  { tag: tags.comment, color: '#6b7280', fontStyle: 'italic' },
  { tag: tags.typeName, color: '#7fd1d8' },
  { tag: tags.function(tags.variableName), color: '#82aaff' },
  { tag: tags.propertyName, color: '#ffcb6b' },
  { tag: tags.operator, color: '#9aa4b2' },
]);

const zelkTheme = EditorView.theme(
  {
    '&': { height: '100%', backgroundColor: 'var(--editor-bg)', color: 'var(--text)' },
    '.cm-scroller': { overflow: 'auto' },
    '.cm-content': { fontFamily: 'var(--mono)', fontSize: '13px', caretColor: 'var(--accent)' },
    '.cm-gutters': { backgroundColor: 'var(--editor-bg)', color: 'var(--faint)', border: 'none' },
    '.cm-activeLine': { backgroundColor: 'rgba(255,255,255,0.035)' },
    '.cm-activeLineGutter': { backgroundColor: 'transparent', color: 'var(--dim)' },
    '&.cm-focused .cm-selectionBackground, .cm-selectionBackground, ::selection': {
      backgroundColor: 'rgba(130,170,255,0.25)',
    },
    '.cm-cursor, .cm-dropCursor': { borderLeftColor: 'var(--accent)' },
    '.cm-tooltip': { backgroundColor: 'var(--panel)', border: '1px solid var(--border-strong)' },
    '.cm-tooltip-autocomplete ul li': { fontFamily: 'var(--mono)', fontSize: '12.5px' },
    '.cm-tooltip-autocomplete ul li[aria-selected]': { backgroundColor: 'rgba(95,179,179,0.25)' },
    '.cm-completionDetail': { color: 'var(--faint)', fontStyle: 'normal', marginLeft: '1em' },
    '.cm-completionMatchedText': { color: 'var(--accent)', textDecoration: 'none' },
  },
  { dark: true },
);

// Characters an underline runs over from the error's column.
const WORD_CHAR = /[A-Za-z0-9_$.%:"]/;

// Editor position units (UTF-16) of the first `chars` characters of text.
function unitsOfChars(text, chars) {
  let units = 0;
  let seen = 0;
  for (const ch of text) {
    if (seen === chars) break;
    units += ch.length;
    seen += 1;
  }
  return units;
}

// The underlined range of a Diagnostic: from its column (a character
// count) over the word there, at least one character.
export function diagnosticRange(doc, error) {
  const line = doc.line(Math.min(Math.max(error.line, 1), doc.lines));
  const text = line.text;
  const offset = Math.min(unitsOfChars(text, Math.max(error.column - 1, 0)), text.length);
  const from = line.from + offset;
  let run = 0;
  while (offset + run < text.length && WORD_CHAR.test(text[offset + run])) run += 1;
  const to = Math.min(Math.max(from + Math.max(run, 1), from + 1), doc.length);
  return { from, to };
}

const COMPLETION_TRIGGER = /(?:[A-Za-z_]\w*|::|\[)$/;

// What an item inserted outside a text may be: one name of letters, digits
// and "_" (keywords, functions, bindings, members, casts, columns).
const PLAIN_NAME = /^[\p{Alphabetic}\p{N}_]+$/u;

// Editor position units taken by the last `chars` characters of text.
function unitsOfLastChars(text, chars) {
  const all = Array.from(text);
  return all.slice(Math.max(all.length - chars, 0)).join('').length;
}

export async function completeSource(context) {
  const before = context.state.doc.sliceString(0, context.pos);
  const asks = context.explicit || COMPLETION_TRIGGER.test(before);
  if (!asks && !before.endsWith('"')) return null;
  // Where the cursor is, read as the language reads the whole text: a quote
  // on an earlier line may have opened the text it is in, or closed it.
  const source = context.state.doc.toString();
  const at = placeAt(source, context.pos);
  // Nothing is offered in a comment: Return at its end is a line break.
  if (at.place === 'comment') return null;
  // A quote asks only when it opens a text; one that closes a text asks for
  // nothing, so Return after a line such as `let name = "Ann"` is a line break.
  if (!asks && !(at.place === 'text' && at.start === context.pos - 1)) return null;
  let answer;
  try {
    answer = await api.complete(source, new TextEncoder().encode(before).length);
  } catch {
    return null;
  }
  if (!answer || !Array.isArray(answer.items) || answer.items.length === 0) return null;
  const from = context.pos - unitsOfLastChars(before, answer.prefix_chars || 0);
  // Items that replace the contents of a text (file paths, module names)
  // go in escaped by the literal writer: whatever a name holds, the text
  // stays one text. The label shows the name as it is. Anywhere else (the
  // code of a "${…}" included) an item goes in as it is, so only one that
  // is a single name is offered: a name offered where the page sees no text
  // or a column named like code never becomes script.
  const inText = at.place === 'text' && from === at.start + 1;
  const items = inText ? answer.items : answer.items.filter((item) => PLAIN_NAME.test(item.label));
  if (items.length === 0) return null;
  return {
    from,
    to: context.pos,
    options: items.map((item) => ({
      label: item.label,
      type: item.kind,
      detail: item.detail ?? undefined,
      boost: KIND_BOOST[item.kind] ?? 0,
      ...(inText && { apply: textLiteralContents(item.label) }),
    })),
    // A list the back end cut holds for this word only: a longer one is
    // asked for again.
    ...(!answer.cut && { validFor: /^[\w./-]*$/ }),
  };
}

function zelkKeymap(callbacks) {
  const call = (fn) => () => {
    if (fn) fn();
    return true;
  };
  return keymap.of([
    { key: 'Mod-Enter', run: call(callbacks.run), preventDefault: true },
    { key: 'Mod-s', run: call(callbacks.save), preventDefault: true },
    { key: 'Mod-n', run: call(callbacks.newFile), preventDefault: true },
    ...closeBracketsKeymap,
    ...completionKeymap,
    indentWithTab,
    ...defaultKeymap,
    ...historyKeymap,
  ]);
}

export class ScriptEditor {
  constructor(view, listeners, undoHistory) {
    this.view = view;
    this.listeners = listeners;
    this.undoHistory = undoHistory;
  }
  text() {
    return this.view.state.doc.toString();
  }
  // Replaces the whole document in one change, which undo takes back (a
  // step the grid writes into the script). With `fresh` the text is one
  // opened rather than edited: the undo history starts anew at it, so undo
  // never brings back the text of another file, or the empty editor of a
  // page just loaded, under this one's name.
  setText(text, { fresh = false } = {}) {
    const changes = { from: 0, to: this.view.state.doc.length, insert: text };
    if (!fresh) {
      this.view.dispatch({ changes });
      return;
    }
    // A history taken out and put back holds nothing.
    this.view.dispatch({ changes, effects: this.undoHistory.reconfigure([]) });
    this.view.dispatch({ effects: this.undoHistory.reconfigure(history()) });
  }
  onCheck(listener) {
    this.listeners.push(listener);
  }
  // A list left open would take the next Return: a run closes it.
  closeCompletion() {
    closeCompletion(this.view);
  }
  // A key typed here that reached the page only once the focus had gone
  // elsewhere, done as the editor would have done it had it come in time:
  // its key bindings first (Return, Backspace, the arrows, Ctrl/⌘ S…), else
  // the character it types, through the input handlers as typing goes (a
  // closing bracket put in). A key that does neither does nothing.
  typeKey(event) {
    const { view } = this;
    if (runScopeHandlers(view, event, 'editor')) return;
    const text = event.key;
    if (event.ctrlKey || event.metaKey || event.altKey || [...text].length !== 1) return;
    const { from, to } = view.state.selection.main;
    const insert = () => view.state.update(view.state.replaceSelection(text),
      { userEvent: 'input.type', scrollIntoView: true });
    if (view.state.facet(EditorView.inputHandler).some((handler) => handler(view, from, to, text, insert))) return;
    view.dispatch(insert());
  }
}

export function createEditor(host, callbacks = {}) {
  const listeners = [];
  const undoHistory = new Compartment();
  const lintSource = async (view) => {
    const doc = view.state.doc;
    const text = doc.toString();
    let result;
    try {
      result = await api.check(text);
    } catch {
      // A failed call, or a check a newer one replaced (the text changed
      // since, so the editor drops what this returns): nothing is shown.
      return [];
    }
    // Listeners learn which text the result is of.
    for (const listener of listeners) listener(result, text);
    if (!result || !result.error) return [];
    const { from, to } = diagnosticRange(doc, result.error);
    return [{ from, to, severity: 'error', message: result.error.message }];
  };
  const view = new EditorView({
    parent: host,
    state: EditorState.create({
      doc: '',
      extensions: [
        lineNumbers(),
        undoHistory.of(history()),
        drawSelection(),
        highlightActiveLine(),
        bracketMatching(),
        StreamLanguage.define(zelkLanguageSpec),
        syntaxHighlighting(zelkHighlight),
        zelkTheme,
        lintGutter(),
        linter(lintSource, { delay: LINT_DELAY_MS }),
        closeBrackets(),
        autocompletion({ override: [completeSource], icons: false }),
        zelkKeymap(callbacks),
        EditorView.updateListener.of((update) => {
          if (update.docChanged && callbacks.changed) callbacks.changed();
        }),
      ],
    }),
  });
  return new ScriptEditor(view, listeners, undoHistory);
}
