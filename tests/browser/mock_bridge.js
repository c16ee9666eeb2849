// Stands in for the window's script-message handlers: records every post
// (without the request number the page adds) and answers, as the window
// does, by calling the page's zelkAnswer with that number, whether it
// succeeded and the answer's JSON text or the rejecting text. What it
// answers comes from window.answer(name, message), which a test replaces;
// an answer that is a function's promise lets a test hold a reply back. A
// message without a number ("keep") waits for no answer and gets none.
window.posts = [];
window.answer = () => null;
const handler = (name) => ({
  postMessage(posted) {
    const { id, ...message } = posted;
    window.posts.push({ name, message: JSON.parse(JSON.stringify(message)) });
    if (id === undefined) return;
    Promise.resolve()
      .then(() => window.answer(name, message))
      .then((value) => window.zelkAnswer(id, 1, JSON.stringify(value ?? null)),
        (e) => window.zelkAnswer(id, 0, String(e)));
  },
});
window.webkit = {
  messageHandlers: {
    call: handler('call'),
    open_folder: handler('open_folder'),
    pick_folder: handler('pick_folder'),
    ask: handler('ask'),
    keep: handler('keep'),
    restore: handler('restore'),
    carried_run: handler('carried_run'),
  },
};
