// The application around the editor and the grid: start-up, the workspace,
// running and showing scripts, opening, creating and saving files, and the
// buttons and keys that reach them.
import { api, insideWindow, keepEditor, pickFolder, restoredEditor } from '../page_api.js';
import { createEditor } from '../editor.js';
import { installGridUi } from '../grid/index.js';
import { byId } from './dom.js';
import { askName, closeBox, confirmDiscard } from './dialogs.js';
import { loadHistory } from './history.js';
import { isMac, wireSplitter, wireTabs } from './layout.js';
import { checkListener, clearResult, rememberStartTexts, renderSchema, showNotice, showResult } from './results.js';
import { running } from './running.js';
import { loadFiles, loadModules, renderBindings } from './sidebar.js';
import { createState, isDirty, NEW_SCRIPT, WELCOME_SCRIPT } from './state.js';
import { setStatus, setStatusError, showError, showMessage } from './status.js';
import { textLiteral } from './text.js';

const BROWSER_FOLDER_HINT =
  'Opening a folder needs the desktop application; in a browser, restart the development server on a folder instead.';
const BROWSER_BACKEND_HINT = 'In a browser, start the development API server on a folder first.';
const DIRTY_TOOLTIP = 'Unsaved changes — Ctrl/⌘ S to save';

export function startShell() {
  const state = createState();
  const app = { state, editor: null, ui: null };
  let newFileBusy = false;

  // An untitled buffer given a text holds no work of its own yet. `fresh`
  // for a text opened (undo stops at it), not one put over the text there.
  function giveUntitled(text, fresh = false) {
    state.currentPath = null;
    state.savedText = text;
    app.editor.setText(text, { fresh });
  }

  // A history item replaces the editor's text once unsaved work may go; an
  // open file stays open, and so now holds changes.
  async function putSource(text) {
    if (!(await confirmDiscard(state, app.editor.text()))) return;
    if (state.currentPath === null) giveUntitled(text);
    else app.editor.setText(text);
  }

  function updateSubtitle(label) {
    const subtitle = byId('subtitle');
    const dirty = isDirty(state, app.editor.text());
    subtitle.dataset.label = label ?? state.currentPath ?? 'Untitled';
    subtitle.textContent = subtitle.dataset.label;
    if (dirty) {
      const mark = document.createElement('span');
      mark.className = 'dirty-mark';
      mark.textContent = ' ●';
      subtitle.append(mark);
    }
    subtitle.classList.toggle('dirty', dirty);
    subtitle.title = dirty ? DIRTY_TOOLTIP : '';
    keep();
  }

  // The window keeps the editor as it is now, with the question a close of
  // the window then asks: nothing typed is lost when the window is closed
  // or the page's process ends.
  function keep() {
    if (!insideWindow()) return;
    const text = app.editor.text();
    keepEditor({ text, path: state.currentPath, saved: state.savedText, label: byId('subtitle').dataset.label,
      ask: closeBox(state, text) });
  }

  // The editor of a page whose process ended, put back as it was kept.
  function putBack(kept) {
    state.currentPath = kept.path ?? null;
    state.savedText = kept.saved ?? '';
    app.editor.setText(kept.text, { fresh: true });
    updateSubtitle(kept.label ?? undefined);
  }

  // A run of `source`, everywhere it shows: Results, bindings, Schema,
  // History, and Files, which may list files the script wrote.
  function present(run, source) {
    state.lastRun = run;
    state.lastRunSource = source;
    showNotice(state, run.calendar_error);
    showResult(app, run);
    renderBindings(run);
    renderSchema(run);
    loadHistory(putSource);
    refreshFiles();
  }

  // Running the same text again while it runs does nothing.
  async function runScript() {
    app.editor.closeCompletion();
    const source = app.editor.text();
    await running(`run:${source}`, async () => {
      let run;
      try {
        run = await api.run(source);
      } catch (e) {
        showError(e);
        setStatusError(String(e));
        return;
      }
      present(run, source);
    });
  }

  // An edited script from the grid (rename, retype, filter step).
  function applyEdit(outcome) {
    const label = state.currentPath ? undefined : byId('subtitle').dataset.label;
    app.editor.setText(outcome.source);
    updateSubtitle(label);
    present(outcome.run, outcome.source);
  }

  // The same folder listed again: rows still there keep their state.
  const refreshFiles = () => loadFiles(openEntry, true);

  // A second click on the file while it opens does nothing.
  async function openEntry(entry) {
    if (!(await confirmDiscard(state, app.editor.text()))) return;
    await running(`open:${entry.kind}:${entry.path}`, async () => {
      if (entry.kind === 'zelk') {
        let text;
        try {
          text = await api.readFile(entry.path);
        } catch (e) {
          // The editor keeps its text, so the current file stays too.
          showError(e);
          return;
        }
        state.currentPath = entry.path;
        state.savedText = text;
        app.editor.setText(text, { fresh: true });
        updateSubtitle();
      } else {
        const literal = textLiteral(entry.path);
        giveUntitled(entry.kind === 'csv' ? `let data = load(${literal})\ndata\n` : `open(${literal})\n`, true);
        updateSubtitle(entry.path);
      }
      await runScript();
    });
  }

  async function newFile() {
    // One flow at a time: a second Ctrl/⌘ N while it runs does nothing.
    if (newFileBusy) return;
    newFileBusy = true;
    try {
      if (!(await confirmDiscard(state, app.editor.text()))) return;
      const path = await askName('New zelk file', 'Create', 'untitled.zelk', (name) => api.createFile(name, NEW_SCRIPT));
      if (path === null || path === undefined) return;
      state.currentPath = path;
      state.savedText = NEW_SCRIPT;
      app.editor.setText(NEW_SCRIPT, { fresh: true });
      updateSubtitle();
      setStatus(`Created ${path}`, '');
      refreshFiles();
      const { view } = app.editor;
      view.focus();
      view.dispatch({ selection: { anchor: view.state.doc.length } });
    } finally {
      newFileBusy = false;
    }
  }

  async function saveScript() {
    const text = app.editor.text();
    let path = state.currentPath;
    if (path !== null) {
      try {
        await api.writeFile(path, text);
      } catch (e) {
        showError(e);
        return;
      }
    } else {
      path = await askName('Save as', 'Save', 'main.zelk', (name) => api.createFile(name, text));
      if (path === null || path === undefined) return;
      state.currentPath = path;
    }
    state.savedText = text;
    updateSubtitle();
    setStatus(`Saved ${path}`, '');
    refreshFiles();
  }

  // atStart: the page's first load, whose editor keeps what it holds by
  // the time the workspace answers (the editor put back, or what was typed
  // meanwhile) in place of the welcome script; restored: whether the editor
  // was put back; notice: what happened to the page this one replaces.
  async function loadWorkspace({ atStart = false, restored = false, notice = null } = {}) {
    let info;
    try {
      info = await api.workspace();
    } catch (e) {
      showError(`Can't reach the zelk backend: ${e}. ${BROWSER_BACKEND_HINT}`);
      return;
    }
    byId('title').textContent = info.name || 'Zelk';
    document.title = `${info.name} — Zelk`;
    // Whatever showed belongs to the folder that was open before.
    clearResult(app);
    // A holiday file that failed to load is said as the folder opens, and
    // for as long as the built-in calendar stands in for it.
    showNotice(state, info.calendar_error);
    try {
      state.typeChoices = await api.editableTypes();
    } catch {
      // the previous list stays
    }
    if (!atStart || (!restored && app.editor.text() === '')) {
      giveUntitled(WELCOME_SCRIPT, true);
      updateSubtitle();
    }
    if (notice) showMessage(notice, 'warning');
    await Promise.all([loadFiles(openEntry), loadModules(), loadHistory(putSource)]);
  }

  async function openFolder() {
    // The folder chooser switches the workspace as soon as a folder is
    // chosen, so unsaved work is asked about first. A browser can't open a
    // folder at all and says so at once.
    if (insideWindow() && !(await confirmDiscard(state, app.editor.text()))) return;
    let info;
    try {
      info = await pickFolder();
    } catch (e) {
      showError(e);
      return;
    }
    if (info) await loadWorkspace();
  }

  // A page loaded in place of one whose process ended gets its editor back
  // and says so at once: the workspace's answer may wait behind a long run.
  async function start() {
    const kept = insideWindow() ? await restoredEditor() : null;
    const restored = Boolean(kept && typeof kept.text === 'string');
    if (restored) putBack(kept);
    const notice = (kept && kept.notice) || null;
    if (notice) showMessage(notice, 'warning');
    await loadWorkspace({ atStart: true, restored, notice });
  }

  function wireKeys() {
    window.addEventListener('keydown', (e) => {
      if (e.key === 'Escape') app.ui.closeColumnMenu();
      if ((e.ctrlKey || e.metaKey) && !e.altKey && (e.key === 'n' || e.key === 'N')) {
        e.preventDefault();
        // The editor's own binding has started the flow for this press.
        if (app.editor.view.dom.contains(e.target)) return;
        newFile();
      }
    });
  }

  if (isMac()) document.body.classList.add('mac');
  if (!insideWindow()) byId('open-folder').title = BROWSER_FOLDER_HINT;
  const shell = {
    state,
    editorText: () => app.editor.text(),
    applyEdit,
    running,
    showResult: (run) => showResult(app, run),
    showError,
    setStatus,
  };
  app.ui = installGridUi(shell);
  app.ui.grid.hide();
  rememberStartTexts();
  app.editor = createEditor(byId('editor'), {
    run: runScript,
    save: saveScript,
    newFile,
    changed: () => updateSubtitle(),
  });
  app.editor.onCheck(checkListener(state));
  byId('run').addEventListener('click', runScript);
  byId('save').addEventListener('click', saveScript);
  byId('new-file').addEventListener('click', newFile);
  byId('add-file').addEventListener('click', newFile);
  byId('open-folder').addEventListener('click', openFolder);
  wireTabs();
  wireSplitter();
  wireKeys();
  start();
  return { app, runScript, openEntry, newFile, saveScript, loadWorkspace };
}
