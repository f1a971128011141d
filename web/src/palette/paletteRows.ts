// The command palette's rows as plain data: the window's commands in their fixed order
// (some only in some states), and the rows for a query — note hits, the row that hands the
// query to the search panel, then the commands whose label holds it — or, without one, the
// commands and then the recent notes. The palette binds each row to what it runs.

import type { SearchHit } from '../api';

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
}

/** The commands in the order the palette lists them. */
export function paletteCommands(state: CommandState): PaletteCommand[] {
  return [
    { id: 'new-note', label: 'common.newNote', shortcut: '⌘N' },
    { id: 'reveal-templates', label: 'templates.reveal' },
    { id: 'link-graph', label: 'graph.title' },
    { id: 'library', label: 'library.title' },
    { id: 'projects', label: 'tasks.title' },
    { id: 'daily-note', label: 'daily.new', shortcut: '⌘J' },
    ...state.templates.map((name) => ({ id: `template-${name}`, label: 'templates.newFrom', params: { name } })),
    { id: 'open-markdown', label: 'palette.openMarkdown', shortcut: '⌘O' },
    { id: 'reveal-vault', label: 'palette.revealVault' },
    ...(state.split ? [{ id: 'close-split', label: 'split.close' }] : []),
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

/** The selection after a move of `step` rows, stopping at the ends. */
export function moveSelection(selected: number, step: number, count: number): number {
  if (count === 0) return 0;
  return Math.min(count - 1, Math.max(0, selected + step));
}
