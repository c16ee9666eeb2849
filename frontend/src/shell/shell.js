// The application around the editor and the grid: start-up, the workspace,
// running and showing scripts, opening, creating and saving files, and the
// buttons and keys that reach them.
import { api, askOverwrite, carriedRun, insideWindow, keepEditor, pickFolder, restoredEditor } from '../page_api.js';
import { createEditor } from '../editor.js';
import { installGridUi } from '../grid/index.js';
import { byId } from './dom.js';
import { askName, closeBox, confirmDiscard, nameDialogOpen } from './dialogs.js';
import { loadHistory } from './history.js';
import { keepKeysTypedBefore } from './late_keys.js';
import { isMac, wireSplitter, wireTabs } from './layout.js';
import { onDiskQuestion } from './on_disk.js';
import { checkListener, clearResult, rememberStartTexts, renderSchema, showNotice, showResult } from './results.js';
import { createRequests } from './requests.js';
import { running } from './running.js';
import { loadFiles, loadModules, renderBindings, showFiles, showModules } from './sidebar.js';
import { createState, editorForm, isDirty, NEW_SCRIPT, textToSave, WELCOME_SCRIPT } from './state.js';
import { restoreStatus, saveStatus, setStatus, setStatusError, showError, showMessage, statusUnchanged } from './status.js';
import { textLiteral } from './text.js';

const BROWSER_FOLDER_HINT =
  'Opening a folder needs the desktop application; in a browser, restart the development server on a folder instead.';
const BROWSER_BACKEND_HINT = 'In a browser, start the development API server on a folder first.';
const DIRTY_TOOLTIP = 'Unsaved changes — Ctrl/⌘ S to save';
const UNTITLED = 'Untitled';
const EDIT_NOT_APPLIED = 'The script changed while the edit ran, so the edit was not applied.';

export function startShell() {
  const state = createState();
  const app = { state, editor: null, ui: null };
  let newFileBusy = false;
  // Requests to put another text into the editor: the last click wins. A
  // file's text is put only while the editor holds the text it held when
  // the question was answered, so nothing typed meanwhile is replaced
  // unasked.
  const requests = createRequests();
  // The unsaved-changes question on screen: requests made while it is up
  // (keys that were on their way to a row, another click) take its answer
  // rather than stacking questions, and the last of them goes on.
  let asking = null;
  // The last file open asked for, {key, request, text}: text is what it put
  // into the editor, null until then. Cleared once its run has ended.
  let opening = null;
  // Saves one after another: each writes over what the one before wrote.
  let saving = Promise.resolve();
  // What the page is asking the user about in a dialog of the window's: the
  // flow waiting for its answer ({open: entry}, {history: text}, {new},
  // {folder} or {save}), kept by the window with the editor. The dialog goes
  // with the page, so a page loaded after this one's process ended takes
  // the flow up again and asks anew (askAgain). The last flow to wait holds
  // it, as the last click wins.
  let again = null;

  // An untitled buffer given a text holds no work of its own yet. `fresh`
  // for a text opened (undo stops at it), not one put over the text there;
  // `label` the name it goes by (a data file's, for its script).
  function giveUntitled(text, { fresh = false, label = null } = {}) {
    state.currentPath = null;
    state.label = label;
    state.savedText = text;
    app.editor.setText(text, { fresh });
  }

  // The answer of the dialog `question()` puts up for the flow: the window
  // keeps the flow while the dialog is up.
  async function whileAsked(flow, question) {
    again = flow;
    keep();
    try {
      return await question();
    } finally {
      if (again === flow) {
        again = null;
        keep();
      }
    }
  }

  // True when request n (of the flow) may replace the editor's text:
  // unsaved work may go, and no later request came meanwhile. "Keep
  // editing" gives the editor back its focus, which a button pressed for the
  // request took.
  async function mayReplace(n, flow) {
    const discard = await whileAsked(flow, () => {
      asking ??= confirmDiscard(state, app.editor.text()).finally(() => { asking = null; });
      return asking;
    });
    if (discard) return requests.isLast(n);
    app.editor.view.focus();
    return false;
  }

  // A history item replaces the editor's text once unsaved work may go; an
  // open file stays open, and so now holds changes.
  async function putSource(text) {
    const n = requests.begin();
    try {
      if (!(await mayReplace(n, { history: text }))) return;
      if (state.currentPath === null) giveUntitled(text);
      else app.editor.setText(text);
      requests.put(n);
    } finally {
      requests.end(n);
    }
  }

  function updateSubtitle() {
    const subtitle = byId('subtitle');
    const dirty = isDirty(state, app.editor.text());
    subtitle.dataset.label = state.currentPath ?? state.label ?? UNTITLED;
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
      ask: closeBox(state, text), again });
  }

  // The editor of a page whose process ended, put back as it was kept.
  function putBack(kept) {
    state.currentPath = kept.path ?? null;
    state.label = state.currentPath === null && kept.label && kept.label !== UNTITLED ? kept.label : null;
    state.savedText = kept.saved ?? '';
    app.editor.setText(kept.text, { fresh: true });
    updateSubtitle();
  }

  function showFolderName(info) {
    byId('title').textContent = info.name || 'Zelk';
    document.title = `${info.name} — Zelk`;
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

  // The `answer` of a run of `source`, shown. `opened`: the request (a file
  // click) whose run this is; it shows only as the last click has it
  // (requests.shows), waiting for a question still open.
  async function showRun(source, answer, opened = null) {
    let run;
    let failure = null;
    try {
      run = await answer;
    } catch (e) {
      failure = e;
    }
    if (opened !== null && !(await requests.shows(opened, source))) return;
    if (failure !== null) {
      showError(failure);
      setStatusError(String(failure));
      return;
    }
    present(run, source);
  }

  // Running the same text again while it runs does nothing.
  async function runSource(opened = null) {
    app.editor.closeCompletion();
    const source = app.editor.text();
    await running(`run:${source}`, () => showRun(source, api.run(source), opened));
  }
  const runScript = () => runSource();

  // An edited script from the grid (rename, retype, filter step), asked for
  // with the editor's text `source`. Typed over meanwhile (or replaced by a
  // file), the editor keeps its text and the edit is not applied.
  function applyEdit(outcome, source) {
    if (source !== undefined && app.editor.text() !== source) {
      showError(EDIT_NOT_APPLIED);
      return;
    }
    app.editor.setText(outcome.source);
    updateSubtitle();
    present(outcome.run, outcome.source);
  }

  // A file opened from Files, by a press or by Return or Space on its row
  // reached with the keyboard: the keys that follow go to the editor, as
  // they do after a click, never to the row.
  function openFromFiles(entry) {
    app.editor.view.focus();
    return openEntry(entry);
  }

  // The same folder listed again: rows still there keep their state.
  const refreshFiles = () => loadFiles(openFromFiles, true);

  // A click on the file the last click is opening, while the editor still
  // holds what that open put there (or it has put nothing yet: its
  // question is on screen, its text on its way), is that same open and
  // does nothing. Any other click decides anew, the same file included. A
  // script's text that comes after another click, or after the editor's
  // text changed, is dropped: the question was asked of the text there then.
  async function openEntry(entry) {
    const key = `${entry.kind}:${entry.path}`;
    if (opening !== null && opening.key === key && requests.isLast(opening.request) &&
        (opening.text === null || opening.text === app.editor.text())) return;
    const n = requests.begin();
    const mine = { key, request: n, text: null };
    opening = mine;
    try {
      if (!(await mayReplace(n, { open: { kind: entry.kind, path: entry.path } }))) return;
      const asked = app.editor.text();
      await running(`open:${n}`, async () => {
        if (entry.kind === 'zelk') {
          let text;
          try {
            text = await api.readFile(entry.path);
          } catch (e) {
            // The editor keeps its text, so the current file stays too.
            if (requests.isLast(n)) showError(e);
            return;
          }
          if (!requests.isLast(n) || app.editor.text() !== asked) return;
          state.currentPath = entry.path;
          state.label = null;
          state.savedText = text;
          app.editor.setText(editorForm(text), { fresh: true });
          updateSubtitle();
        } else {
          const literal = textLiteral(entry.path);
          const text = entry.kind === 'csv' ? `let data = load(${literal})\ndata\n` : `open(${literal})\n`;
          giveUntitled(text, { fresh: true, label: entry.path });
          updateSubtitle();
        }
        mine.text = app.editor.text();
        requests.put(n, mine.text);
        await runSource(n);
      });
    } finally {
      requests.end(n);
      if (opening === mine) opening = null;
    }
  }

  async function newFile() {
    // One flow at a time: a second Ctrl/⌘ N while it runs does nothing, nor
    // one while another name dialog (Save as) is open: the dialog's answer
    // belongs to its own flow.
    if (newFileBusy || nameDialogOpen()) return;
    newFileBusy = true;
    const n = requests.begin();
    try {
      if (!(await mayReplace(n, { new: true })) || nameDialogOpen()) return;
      const path = await askName('New zelk file', 'Create', 'untitled.zelk', (name) => api.createFile(name, NEW_SCRIPT));
      if (path === null || path === undefined) return;
      state.currentPath = path;
      state.label = null;
      state.savedText = NEW_SCRIPT;
      app.editor.setText(NEW_SCRIPT, { fresh: true });
      updateSubtitle();
      // The last file's results belong to it, not to the new one.
      clearResult(app);
      setStatus(`Created ${path}`, '');
      refreshFiles();
      const { view } = app.editor;
      view.focus();
      view.dispatch({ selection: { anchor: view.state.doc.length } });
      requests.put(n);
    } finally {
      requests.end(n);
      newFileBusy = false;
    }
  }

  // Writes the editor's text over the current file, as long as the name
  // still leads to the file the editor read or last wrote there, holding
  // what it held; when someone else changed that meanwhile, only once the
  // user, told what the name is now, says to write over it, and only over
  // what the question told (anything changed since is asked about again).
  // The status says the save is on its way until it is answered. True when
  // the text was written.
  async function writeOver(path, text) {
    const before = saveStatus();
    setStatus(`Saving ${path}…`, '');
    const shown = saveStatus();
    const expected = state.savedText;
    let answered;
    for (;;) {
      try {
        await api.writeFile(path, text, expected, answered);
        return true;
      } catch (e) {
        const question = onDiskQuestion(path, e);
        if (question) {
          const ask = () => askOverwrite(question.message, question.title, question.ok, question.cancel);
          if (question.said) {
            showMessage(question.said, 'warning');
          } else if (await whileAsked({ save: true }, ask)) {
            answered = e;
            continue;
          }
          setStatus(question.kept, '');
          app.editor.view.focus();
          return false;
        }
        showError(e);
        if (statusUnchanged(shown)) restoreStatus(before);
        return false;
      }
    }
  }

  async function saveOnce() {
    const text = textToSave(state, app.editor.text());
    let path = state.currentPath;
    if (path !== null) {
      if (!(await writeOver(path, text))) return;
      // Another script opened meanwhile is not the one written.
      if (state.currentPath !== path) return;
    } else {
      path = await askName('Save as', 'Save', 'main.zelk', (name) => api.createFile(name, text));
      if (path === null || path === undefined) return;
      state.currentPath = path;
      state.label = null;
    }
    state.savedText = text;
    updateSubtitle();
    setStatus(`Saved ${path}`, '');
    refreshFiles();
  }

  // Ctrl/⌘ S pressed again while a save is on its way saves after it.
  function saveScript() {
    saving = saving.then(saveOnce, saveOnce);
    return saving;
  }

  // atStart: the page's first load, whose editor keeps what it holds by
  // the time the workspace answers (the editor put back, or what was typed
  // meanwhile) in place of the welcome script, and whose result area shows
  // nothing of another folder (what it shows by then, a run carried over
  // from the page this one replaces or the notice of what happened to that
  // page, stays); restored: whether the editor was put back; asked: the
  // text the unsaved-changes question was asked of before another folder
  // was opened (typed over since, it stays as untitled work in place of the
  // welcome script).
  async function loadWorkspace({ atStart = false, restored = false, asked = null } = {}) {
    let info;
    try {
      info = await api.workspace();
    } catch (e) {
      showError(`Can't reach the zelk backend: ${e}. ${BROWSER_BACKEND_HINT}`);
      return;
    }
    showFolderName(info);
    // Whatever showed belongs to the folder that was open before.
    if (!atStart) clearResult(app);
    // A holiday file that failed to load is said as the folder opens, and
    // for as long as the built-in calendar stands in for it.
    showNotice(state, info.calendar_error);
    try {
      state.typeChoices = await api.editableTypes();
    } catch {
      // the previous list stays
    }
    if (asked !== null && app.editor.text() !== asked) {
      // The file open before belongs to the folder that was open before.
      state.currentPath = null;
      state.label = null;
      state.savedText = '';
      updateSubtitle();
    } else if (!atStart || (!restored && app.editor.text() === '')) {
      giveUntitled(WELCOME_SCRIPT, { fresh: true });
      updateSubtitle();
    }
    await Promise.all([loadFiles(openFromFiles), loadModules(), loadHistory(putSource)]);
  }

  async function openFolder() {
    // The folder chooser switches the workspace as soon as a folder is
    // chosen, so unsaved work is asked about first. A browser can't open a
    // folder at all and says so at once.
    const n = requests.begin();
    try {
      if (insideWindow() && !(await mayReplace(n, { folder: true }))) return;
      const asked = app.editor.text();
      let info;
      try {
        info = await pickFolder((chooser) => whileAsked({ folder: true }, chooser));
      } catch (e) {
        showError(e);
        return;
      }
      if (!info) return;
      // Runs of the folder that was open show nothing once it is gone.
      requests.put(n);
      await loadWorkspace({ asked });
    } finally {
      requests.end(n);
    }
  }

  // The run the page this one replaces started and never saw end, shown
  // when it ends as a run of the text put back: unless a later request put
  // another text meanwhile, and once a question asked again is answered.
  function showCarriedRun(source) {
    const n = requests.begin();
    requests.put(n);
    return showRun(source, carriedRun(), n);
  }

  // The flow the page this one replaces was asking the user about when its
  // process ended, taken up again: it asks anew, the keys going to the
  // editor as they went there before.
  function askAgain(flow) {
    app.editor.view.focus();
    if (flow.open) openEntry(flow.open);
    else if (typeof flow.history === 'string') putSource(flow.history);
    else if (flow.new) newFile();
    else if (flow.folder) openFolder();
    else if (flow.save) saveScript();
  }

  // A page loaded in place of one whose process ended gets its editor back
  // and says so at once, with what the window last knew of the folder (its
  // name, files and modules) and of a run on its way: the workspace's
  // answer waits behind that run, and until it comes the status says the
  // run goes on. The last run the page before started shows when it ends,
  // and what it was asking is asked again.
  async function start() {
    const kept = insideWindow() ? await restoredEditor() : null;
    const restored = Boolean(kept && typeof kept.text === 'string');
    if (restored) putBack(kept);
    if (kept && kept.notice) showMessage(kept.notice, 'warning');
    if (kept && kept.workspace) showFolderName(kept.workspace);
    if (kept && kept.files) showFiles(kept.files, openFromFiles);
    if (kept && Array.isArray(kept.modules)) showModules(kept.modules);
    const carried = kept && typeof kept.carried_run === 'string' ? showCarriedRun(kept.carried_run) : null;
    if (kept && kept.again) askAgain(kept.again);
    const load = () => Promise.all([loadWorkspace({ atStart: true, restored }), carried]);
    if (kept && kept.running) await running('restored', load);
    else await load();
  }

  // The window's keys work wherever the focus is: Ctrl/⌘ N starts a new
  // file, Ctrl/⌘ S saves and Ctrl/⌘ Enter runs from a results button, the
  // grid, a filter or the sidebar as from the editor, whose own bindings
  // take the press there. A name dialog keeps its keys: its Return submits
  // it, and Save as is already a save.
  const WINDOW_KEYS = { n: () => newFile(), s: () => saveScript(), enter: () => runScript() };
  function wireKeys() {
    window.addEventListener('keydown', (e) => {
      if (e.key === 'Escape') app.ui.closeColumnMenu();
      if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
      const key = e.key.toLowerCase();
      const action = WINDOW_KEYS[key];
      if (!action || (key !== 'n' && e.shiftKey)) return;
      e.preventDefault();
      // The editor's own binding has acted on this press.
      if (app.editor.view.dom.contains(e.target)) return;
      if (key !== 'n' && nameDialogOpen()) return;
      action();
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
  keepKeysTypedBefore(app.editor);
  byId('run').addEventListener('click', runScript);
  byId('save').addEventListener('click', saveScript);
  byId('new-file').addEventListener('click', newFile);
  byId('add-file').addEventListener('click', newFile);
  byId('open-folder').addEventListener('click', openFolder);
  // A mouse press in Files leaves the keys with the editor, so keys still
  // on their way when a row is clicked land there, never on the row; only
  // the keyboard (Tab) takes the focus into Files.
  byId('files').addEventListener('mousedown', (e) => {
    e.preventDefault();
    app.editor.view.focus();
  });
  wireTabs();
  wireSplitter();
  wireKeys();
  start();
  return { app, runScript, openEntry, newFile, saveScript, loadWorkspace };
}
