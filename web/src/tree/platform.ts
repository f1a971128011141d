// Small facts the tree needs about where it runs and what it names things.

/** Whether the page runs on a Mac, where Cmd takes the place of Ctrl and Delete is not a
 *  delete key. */
export function isMacPlatform(): boolean {
  // The platform name is what tells a Mac here; the web views this runs in still report it.
  // eslint-disable-next-line @typescript-eslint/no-deprecated
  return typeof navigator !== 'undefined' && navigator.platform.toLowerCase().includes('mac');
}

/** The file name of a folder made from the tree; the back end makes it unique. */
export const newFolderName = 'Untitled';
