// Keys typed into the editor stay the editor's when a mouse press takes the
// focus away before they reach the page. A busy page takes its keys one at
// a time, and a press may overtake the ones still on their way: a column
// name clicked just after a line was typed would give the rest of the line
// to the column menu's Name field, or to nothing. Every key and press
// carries the time it was made, so a key made before the last press that
// found the focus in the editor, arriving once the focus is elsewhere, is
// done in the editor instead.

export function keepKeysTypedBefore(editor) {
  const inEditor = (node) => node instanceof Node && editor.view.dom.contains(node);
  // When the last press that found the focus in the editor was made.
  let pressTime = null;
  const notePress = (event) => {
    if (inEditor(document.activeElement)) pressTime = event.timeStamp;
  };
  document.addEventListener('pointerdown', notePress, true);
  document.addEventListener('mousedown', notePress, true);
  window.addEventListener('keydown', (event) => {
    if (!event.isTrusted || event.isComposing) return;
    if (pressTime === null || event.timeStamp >= pressTime || inEditor(document.activeElement)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    editor.typeKey(event);
  }, true);
}
