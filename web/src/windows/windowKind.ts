// Which root a window's page mounts, by the label of its window: "settings" and "print"
// have their own; every other label, and a label that cannot be read, is the main window.

export type WindowKind = 'main' | 'settings' | 'print';

export function windowKind(readLabel: () => string): WindowKind {
  try {
    const label = readLabel();
    return label === 'settings' || label === 'print' ? label : 'main';
  } catch {
    return 'main';
  }
}
