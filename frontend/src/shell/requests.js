// Requests to put another text into the editor (a file clicked, New, a
// history item, another folder), numbered as they come: the last one wins.
// A request is open from its click until it has put its text or ended
// without it (the user kept editing, a dialog was cancelled, the file could
// not be read, something was typed meanwhile); one that ends so counts as
// never made. An open request's text goes in only while no later request
// came; its run shows only when no later request put another text, and a
// run that answers while a later request is still open waits for that one
// to end, so a run the user kept by "Keep editing" shows when it ends.
export function createRequests() {
  let last = 0;
  // The latest request that put its text, and the text a run of it runs
  // (null where no earlier run may stand for it: New, a history item,
  // another folder).
  let putBy = 0;
  let putRuns = null;
  const open = new Set();
  let waiters = [];

  const wake = () => {
    const woken = waiters;
    waiters = [];
    for (const resume of woken) resume();
  };
  const openAfter = (n) => {
    for (const m of open) if (m > n) return true;
    return false;
  };

  return {
    // The number of a new request, open until end().
    begin() {
      last += 1;
      open.add(last);
      return last;
    },
    // Whether no request came after request n.
    isLast: (n) => n === last,
    // Request n put its text; `runs`: the text a run of it runs, or null.
    put(n, runs = null) {
      if (n > putBy) {
        putBy = n;
        putRuns = runs;
      }
      if (open.delete(n)) wake();
    },
    // Request n is over, with its text put or not.
    end(n) {
      if (open.delete(n)) wake();
    },
    // Whether request n's run of `source` shows, once no request after it
    // is open: no later request put a text, or the last one that did put
    // that same text (the same file clicked again, whose run this is too).
    async shows(n, source) {
      while (openAfter(n)) await new Promise((resume) => { waiters.push(resume); });
      return putBy <= n || putRuns === source;
    },
  };
}
