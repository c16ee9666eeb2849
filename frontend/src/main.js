// The page script: the shell starts the editor and the grid and loads the
// workspace.
import { startShell } from './shell/shell.js';

startShell();
