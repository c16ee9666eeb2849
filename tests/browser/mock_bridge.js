// Stands in for the window's script-message handlers: records every post
// and answers through window.answer(name, message), which a test replaces.
// An answer that is a function's promise lets a test hold a reply back.
window.posts = [];
window.answer = () => null;
const handler = (name) => ({
  postMessage(message) {
    window.posts.push({ name, message: JSON.parse(JSON.stringify(message)) });
    return Promise.resolve().then(() => window.answer(name, message));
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
  },
};
