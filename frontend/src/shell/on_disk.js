// What a save says when the name it writes no longer leads to the file the
// editor last saw there (the back end refused it, saying what the name is
// now): the question to ask before the editor's text goes over that, with
// its two buttons, and the status when the user keeps what is on disk. A
// folder can't be written over: that is only said.
import { CHANGED_ON_DISK, DELETED_ON_DISK, FOLDER_ON_DISK, LINK_ON_DISK, REPLACED_ON_DISK } from '../page_api.js';

const OVERWRITE = "Overwrite it with the editor's text?";

// The question for a save of `path` refused with `rejection`, or null when
// the refusal is of another kind. {message, title, ok, cancel, kept}, or
// {said, kept} when nothing can be asked.
export function onDiskQuestion(path, rejection) {
  if (rejection === CHANGED_ON_DISK) {
    return {
      message: `${path} was changed on disk since it was opened or saved. ${OVERWRITE}`,
      title: 'File changed on disk', ok: 'Overwrite', cancel: 'Keep the file',
      kept: `Not saved: ${path} was changed on disk.`,
    };
  }
  if (rejection === REPLACED_ON_DISK) {
    return {
      message: `${path} was replaced by another file since it was opened or saved. ${OVERWRITE}`,
      title: 'File replaced on disk', ok: 'Overwrite', cancel: 'Keep the file',
      kept: `Not saved: ${path} was replaced by another file.`,
    };
  }
  if (rejection === DELETED_ON_DISK) {
    return {
      message: `${path} was deleted since it was opened or saved. Save the editor's text as ${path} again?`,
      title: 'File deleted', ok: 'Save', cancel: "Don't save",
      kept: `Not saved: ${path} was deleted.`,
    };
  }
  if (rejection === FOLDER_ON_DISK) {
    return {
      said: `${path} is now a folder, so the editor's text was not saved there.`,
      kept: `Not saved: ${path} is now a folder.`,
    };
  }
  if (typeof rejection === 'string' && rejection.startsWith(LINK_ON_DISK)) {
    const target = rejection.slice(LINK_ON_DISK.length);
    return {
      message: `${path} is now a link to ${target}, not the file that was opened or saved. ` +
        `Overwrite puts the editor's text in place of the link; ${target} is left as it is.`,
      title: 'File replaced by a link', ok: 'Overwrite', cancel: 'Keep the link',
      kept: `Not saved: ${path} is now a link to ${target}.`,
    };
  }
  return null;
}
