// The page script until the full shell lands: the title follows the
// workspace, the editor's checks show in the status bar, and the folder
// button switches folders.
import { api, insideWindow, pickFolder } from './page_api.js';
import { createEditor } from './editor.js';

function showWorkspace(info) {
  document.title = info && info.name ? `${info.name} — Zelk` : 'Zelk';
}

function showCheck(result) {
  const status = document.getElementById('status-left');
  if (result && result.error) {
    status.textContent = `${result.error.message} (line ${result.error.line}, column ${result.error.column})`;
    status.classList.add('error');
  } else {
    status.textContent = 'Ready';
    status.classList.remove('error');
  }
}

function start() {
  const editor = createEditor(document.getElementById('editor'), {});
  editor.onCheck(showCheck);
  const folder = document.getElementById('open-folder');
  if (!insideWindow()) folder.title = 'Opening a folder needs the desktop application; restart the development server on a folder instead.';
  folder.addEventListener('click', () => {
    pickFolder().then((info) => { if (info) showWorkspace(info); }, (text) => {
      const status = document.getElementById('status-left');
      status.textContent = String(text);
      status.classList.add('error');
    });
  });
  api.workspace().then(showWorkspace, () => {});
  editor.view.focus();
}

start();
