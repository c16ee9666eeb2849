// What the page script uses of the transport, in one place.
export {
  api, askDiscard, askOverwrite, BEHIND_LINK, callBackend, CHANGED_ON_DISK, DELETED_ON_DISK, discardBox, FOLDER_ON_DISK,
  LINK_ON_DISK, pickFolder, PROJECT_MOVED, REPLACED, REPLACED_ON_DISK, WAY_CHANGED,
} from './api.js';
export { carriedRun, insideWindow, keepEditor, restoredEditor } from './native.js';
