// What a save says when the name it writes no longer leads to the file the
// editor last saw there (the back end refused it, saying what the name is
// now): the question to ask before the editor's text goes over that, with
// its two buttons, and the status when the user keeps what is on disk. A
// folder can't be written over, nor a file reached by another way than the
// editor's (another folder, a link on the way or behind the name that
// leads elsewhere now, the project folder moved): that is only said.
import {
  BEHIND_LINK, CHANGED_ON_DISK, DELETED_ON_DISK, FOLDER_ON_DISK, LINK_ON_DISK, PROJECT_MOVED, REPLACED_ON_DISK,
  WAY_CHANGED,
} from '../page_api.js';

const OVERWRITE = "Overwrite it with the editor's text?";

// The file a rejection of `kind` is said of: the name saved (`path`), or
// the file behind the link the editor saw there; null for another kind.
function saidOf(rejection, kind, path) {
  if (rejection === kind) return path;
  if (typeof rejection === 'string' && rejection.startsWith(kind + BEHIND_LINK)) {
    return rejection.slice(kind.length + BEHIND_LINK.length);
  }
  return null;
}

// The question for a save of `path` refused with `rejection`, or null when
// the refusal is of another kind. {message, title, ok, cancel, kept}, or
// {said, kept} when nothing can be asked.
export function onDiskQuestion(path, rejection) {
  let file = saidOf(rejection, CHANGED_ON_DISK, path);
  if (file !== null) {
    return {
      message: `${file} was changed on disk since it was opened or saved. ${OVERWRITE}`,
      title: 'File changed on disk', ok: 'Overwrite', cancel: 'Keep the file',
      kept: `Not saved: ${file} was changed on disk.`,
    };
  }
  file = saidOf(rejection, REPLACED_ON_DISK, path);
  if (file !== null) {
    return {
      message: `${file} was replaced by another file since it was opened or saved. ${OVERWRITE}`,
      title: 'File replaced on disk', ok: 'Overwrite', cancel: 'Keep the file',
      kept: `Not saved: ${file} was replaced by another file.`,
    };
  }
  file = saidOf(rejection, DELETED_ON_DISK, path);
  if (file !== null) {
    return {
      message: `${file} was deleted since it was opened or saved. Save the editor's text as ${file} again?`,
      title: 'File deleted', ok: 'Save', cancel: "Don't save",
      kept: `Not saved: ${file} was deleted.`,
    };
  }
  file = saidOf(rejection, FOLDER_ON_DISK, path);
  if (file !== null) {
    return {
      said: `${file} is now a folder, so the editor's text was not saved there.`,
      kept: `Not saved: ${file} is now a folder.`,
    };
  }
  if (typeof rejection !== 'string') return null;
  if (rejection.startsWith(LINK_ON_DISK)) {
    const target = rejection.slice(LINK_ON_DISK.length);
    return {
      message: `${path} is now a link to ${target}, not the file that was opened or saved. ` +
        `Overwrite puts the editor's text in place of the link; ${target} is left as it is.`,
      title: 'File replaced by a link', ok: 'Overwrite', cancel: 'Keep the link',
      kept: `Not saved: ${path} is now a link to ${target}.`,
    };
  }
  if (rejection === PROJECT_MOVED) {
    return {
      said: "The project folder was moved or replaced; the editor's text was not saved.",
      kept: 'Not saved: the project folder was moved or replaced.',
    };
  }
  if (rejection.startsWith(WAY_CHANGED)) {
    const change = rejection.slice(WAY_CHANGED.length);
    return {
      said: `${change}, so ${path} is no longer the file that was opened or saved; the editor's text was not saved.`,
      kept: `Not saved: ${change}.`,
    };
  }
  return null;
}
