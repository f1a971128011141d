// The page's local storage, always through these guards: a web view whose storage is full,
// switched off or broken only loses what it would have remembered. Every key the page uses
// is named here, so that the list stays in one place.

/** The keys of this page's local storage. Per-vault keys end with the vault root exactly as
 *  the back end gives it. */
export const storageKeys = {
  theme: 'tamsel:theme',
  palettes: 'tamsel:palettes',
  language: 'tamsel:language',
  typography: 'tamsel:typography',
  noteZoom: 'tamsel:noteZoom',
  sidebarWidth: 'tamsel.sidebarWidth',
  shortcutBarHidden: 'tamsel.shortcutBarHidden',
  session: (root: string) => `tamsel:session:${root}`,
  /** The session key earlier versions wrote; read only when the current one is missing. */
  legacySession: (root: string) => `skeld:session:${root}`,
  tray: (root: string) => `tamsel:tray:${root}`,
  savedSearches: (root: string) => `tamsel:savedSearches:${root}`,
  review: (root: string) => `tamsel:review:${root}`,
  followAgents: 'tamsel:followAgents',
  projects: (root: string) => `tamsel.projects:${root}`,
  projectsMode: 'tamsel.projects.mode',
  lastSeenVersion: 'tamsel:lastSeenVersion',
  graphGroups: 'tamsel:graph-groups',
  localGraphOpen: 'tamsel:local-graph-open',
  localGraphDepth: 'tamsel:local-graph-depth',
  /** The web addresses of pictures the user allowed to load, per vault (or outside folder). */
  remoteImages: (root: string) => `tamsel:remote-images:${root}`,
} as const;

function storage(): Storage | undefined {
  // Reading the property itself throws in a web view that forbids storage.
  return (globalThis as { localStorage?: Storage }).localStorage;
}

/** The stored text of `key`, or null when there is none or the storage cannot be read. */
export function readStorage(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Stores `value` under `key`; a storage that refuses it keeps what it had. */
export function writeStorage(key: string, value: string): void {
  try {
    storage()?.setItem(key, value);
  } catch {
    // Full or forbidden storage: the value is simply not remembered.
  }
}

export function removeStorage(key: string): void {
  try {
    storage()?.removeItem(key);
  } catch {
    // As for writes: nothing to remember, nothing lost.
  }
}

/** The stored JSON value of `key`, or undefined when it is missing or does not parse. The
 *  caller checks the shape. */
export function readStoredJson(key: string): unknown {
  const text = readStorage(key);
  if (text === null) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

export function writeStoredJson(key: string, value: unknown): void {
  writeStorage(key, JSON.stringify(value));
}
