// The command palette, loaded on first use and mounted in every state of the main window;
// the full palette replaces this one.
export function CommandPalette() {
  return null;
}
