// The name dialog for new and saved files, and the unsaved-changes question.
import { askDiscard, discardBox } from '../page_api.js';
import { byId } from './dom.js';
import { bufferName, isDirty } from './state.js';
import { withoutErrorPrefix } from './text.js';

const ZELK_EXTENSION = '.zelk';

// Whether a name dialog is open (it is modal: one flow at a time).
export function nameDialogOpen() {
  return byId('name-dialog').open;
}

// Resolves with action's answer, or null when the user cancels. A failing
// action leaves the dialog open with the failure in its error line. Asked
// while the dialog is open for another flow, it leaves that one alone and
// resolves null.
export function askName(title, submitLabel, initial, action) {
  const dialog = byId('name-dialog');
  if (dialog.open) return Promise.resolve(null);
  const form = dialog.querySelector('form');
  const input = byId('name-dialog-input');
  const error = byId('name-dialog-error');
  const cancel = dialog.querySelector('button[value="cancel"]');
  byId('name-dialog-title').textContent = title;
  byId('name-dialog-ok').textContent = submitLabel;
  input.value = initial;
  error.hidden = true;
  return new Promise((resolve) => {
    let busy = false;
    const close = (answer) => {
      form.removeEventListener('submit', submit);
      cancel.removeEventListener('click', onCancel);
      dialog.removeEventListener('cancel', onCancel);
      if (dialog.open) dialog.close();
      resolve(answer);
    };
    const submit = async (e) => {
      e.preventDefault();
      if (busy) return;
      busy = true;
      try {
        close(await action(input.value));
      } catch (failure) {
        error.textContent = withoutErrorPrefix(failure);
        error.hidden = false;
      } finally {
        busy = false;
      }
    };
    const onCancel = (e) => {
      e.preventDefault();
      close(null);
    };
    form.addEventListener('submit', submit);
    cancel.addEventListener('click', onCancel);
    dialog.addEventListener('cancel', onCancel);
    dialog.showModal();
    input.focus();
    const end = initial.endsWith(ZELK_EXTENSION) ? initial.length - ZELK_EXTENSION.length : initial.length;
    input.setSelectionRange(0, end);
  });
}

const DISCARD_TITLE = 'Unsaved changes';

// The question put before the editor's text may go, or null when nothing
// would be lost.
export function discardQuestion(state, text) {
  if (!isDirty(state, text)) return null;
  const name = bufferName(state, byId('subtitle').dataset.label);
  return `${name} has unsaved changes. Discard them?`;
}

// The ask box the window puts up when it is closed with that question.
export function closeBox(state, text) {
  const question = discardQuestion(state, text);
  return question === null ? null : discardBox(question, DISCARD_TITLE);
}

// True when the editor's text may be replaced.
export async function confirmDiscard(state, text) {
  const question = discardQuestion(state, text);
  if (question === null) return true;
  return askDiscard(question, DISCARD_TITLE);
}
