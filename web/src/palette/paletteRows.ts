// The command palette's rows as plain data: the window's commands in their fixed order
// (some only in some states), and the rows for a query — note hits, the row that hands the
// query to the search panel, then the commands whose label holds it — or, without one, the
// commands and then the recent notes. The palette binds each row to what it runs.

import type { SearchHit, TreeNode } from '../api';

/** How many note hits one query asks for. */
export const paletteHitLimit = 12;
/** How long typing may pause before the notes are searched. */
export const paletteTypingDelayMs = 120;
/** Recent notes listed without a query. */
export const paletteRecentCount = 6;

export interface PaletteCommand {
  id: string;
  /** Text key of the label, and its parameters. */
  label: string;
  params?: Record<string, string>;
  shortcut?: string;
}

export interface CommandState {
  split: boolean;
  templates: readonly string[];
  /** A note is shown (it can be saved as a template). */
  note?: boolean;
}

/** The commands in the order the palette lists them. */
export function paletteCommands(state: CommandState): PaletteCommand[] {
  return [
    { id: 'new-note', label: 'common.newNote', shortcut: '⌘N' },
    ...(state.note ? [{ id: 'save-template', label: 'templates.save' }] : []),
    { id: 'reveal-templates', label: 'templates.reveal' },
    { id: 'link-graph', label: 'graph.title' },
    { id: 'library', label: 'library.title' },
    { id: 'projects', label: 'tasks.title' },
    { id: 'agent-activity', label: 'activity.title' },
    { id: 'follow-agents', label: 'activity.follow' },
    { id: 'whats-new', label: 'whatsNew.title' },
    { id: 'import', label: 'palette.import' },
    { id: 'cleanup-assets', label: 'assets.cleanup' },
    { id: 'daily-note', label: 'daily.new', shortcut: '⌘J' },
    ...state.templates.map((name) => ({ id: `template-${name}`, label: 'templates.newFrom', params: { name } })),
    { id: 'open-markdown', label: 'palette.openMarkdown', shortcut: '⌘O' },
    { id: 'reveal-vault', label: 'palette.revealVault' },
    ...(state.split ? [{ id: 'close-split', label: 'split.close' }] : []),
    { id: 'open-mcp', label: 'palette.openMcp' },
    { id: 'toggle-focus-mode', label: 'palette.toggleFocus', shortcut: '⌘⇧F' },
    { id: 'toggle-paragraph-focus', label: 'palette.paragraphFocus', shortcut: '⌘⇧P' },
    { id: 'toggle-shortcut-bar', label: 'palette.toggleShortcutBar' },
    { id: 'settings', label: 'common.settings', shortcut: '⌘,' },
  ];
}

export type PaletteRow =
  | { kind: 'note'; id: string; rel: string; label: string; path: string; hint?: string; reveal?: string }
  | { kind: 'search-all'; id: 'search-all'; query: string; shortcut: string }
  | { kind: 'command'; id: string; label: string; shortcut?: string };

/** The recent rels that are still notes of the tree, with their names, in the order given.
 *  Each is found by walking down its own path, so a vault of many notes costs nothing more
 *  each time the palette opens. */
export function recentNotes(tree: readonly TreeNode[], rels: readonly string[]): { rel: string; name: string }[] {
  return rels.flatMap((rel) => {
    let level: readonly TreeNode[] = tree;
    let at = rel.indexOf('/');
    while (at >= 0) {
      const folder = rel.slice(0, at);
      const found = level.find((node) => node.kind === 'folder' && node.rel === folder);
      if (!found) return [];
      level = found.children ?? [];
      at = rel.indexOf('/', at + 1);
    }
    const note = level.find((node) => node.kind === 'note' && node.rel === rel);
    return note ? [{ rel, name: note.name }] : [];
  });
}

export interface RowInput {
  query: string;
  hits: readonly SearchHit[];
  /** The commands with their labels in the current language. */
  commands: readonly { command: PaletteCommand; label: string }[];
  /** Recent notes still in the tree, most recent first: rel and name. */
  recent: readonly { rel: string; name: string }[];
  aside: boolean;
}

/** The folder part of a rel, its "/" shown as " / ". */
export function notePath(rel: string): string {
  const at = rel.lastIndexOf('/');
  return at < 0 ? '' : rel.slice(0, at).split('/').join(' / ');
}

function hitRow(hit: SearchHit): PaletteRow {
  const row: PaletteRow = { kind: 'note', id: `note-${hit.rel}`, rel: hit.rel, label: hit.title, path: notePath(hit.rel) };
  if (!hit.titleMatch) {
    row.hint = hit.snippet;
    if (hit.term !== '') row.reveal = hit.term;
  }
  return row;
}

export interface Rows {
  rows: PaletteRow[];
  /** Where the "Recent" heading stands, or -1. */
  recentAt: number;
}

export function paletteRows({ query, hits, commands, recent, aside }: RowInput): Rows {
  const q = query.trim().toLowerCase();
  if (q !== '') {
    const notes = hits.map(hitRow);
    if (aside) return { rows: notes, recentAt: -1 };
    const matching = commands.filter((c) => c.label.toLowerCase().includes(q)).map(commandRow);
    return { rows: [...notes, { kind: 'search-all', id: 'search-all', query: query.trim(), shortcut: '⌘⇧K' }, ...matching], recentAt: -1 };
  }
  const recentRows: PaletteRow[] = recent
    .slice(0, paletteRecentCount)
    .map((note) => ({ kind: 'note', id: `note-${note.rel}`, rel: note.rel, label: note.name, path: notePath(note.rel) }));
  const commandRows = aside ? [] : commands.map(commandRow);
  return { rows: [...commandRows, ...recentRows], recentAt: recentRows.length > 0 ? commandRows.length : -1 };
}

function commandRow({ command, label }: { command: PaletteCommand; label: string }): PaletteRow {
  return command.shortcut === undefined ? { kind: 'command', id: command.id, label } : { kind: 'command', id: command.id, label, shortcut: command.shortcut };
}

/** Two rows show and run the same thing (rows are made anew for every list). */
export function samePaletteRow(a: PaletteRow, b: PaletteRow): boolean {
  if (a.kind !== b.kind || a.id !== b.id) return false;
  if (a.kind === 'note' && b.kind === 'note') return a.rel === b.rel && a.label === b.label && a.path === b.path && a.hint === b.hint && a.reveal === b.reveal;
  if (a.kind === 'search-all' && b.kind === 'search-all') return a.query === b.query && a.shortcut === b.shortcut;
  if (a.kind === 'command' && b.kind === 'command') return a.label === b.label && a.shortcut === b.shortcut;
  return false;
}

/** The selection after a move of `step` rows, stopping at the ends. */
export function moveSelection(selected: number, step: number, count: number): number {
  if (count === 0) return 0;
  return Math.min(count - 1, Math.max(0, selected + step));
}
