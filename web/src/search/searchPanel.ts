// The search panel's decisions as plain functions: which filter words to offer for the
// query being typed and how choosing one changes it, the folders a search can be narrowed
// to, the rows of a result (notes, their lines, the "more" rows), the entry Enter opens,
// and the label of a kept search.

import type { TreeNode, VaultSearchLine, VaultSearchResult } from '../api';
import type { SavedSearch } from '../stores/searchStore';

export interface FilterWord {
  text: string;
  /** Text key of its explanation. */
  explain: string;
}

export const filterWords: readonly FilterWord[] = [
  { text: '$updated:7d', explain: 'search.syntax.updated' },
  { text: '$updated:today', explain: 'search.syntax.today' },
  { text: '$updated:>30d', explain: 'search.syntax.stale' },
  { text: '$task', explain: 'search.syntax.task' },
  { text: '$task:done', explain: 'search.syntax.taskDone' },
  { text: '$words:>500', explain: 'search.syntax.words' },
];

/** Lines of a note shown before it is expanded. */
export const linesShown = 5;

/** The text after the query's last whitespace. */
export function lastWord(query: string): string {
  const match = /\S*$/u.exec(query);
  return match ? match[0] : '';
}

/** The filter words that continue the last word, when it begins with "$". */
export function suggestionsFor(query: string): FilterWord[] {
  const word = lastWord(query).toLowerCase();
  if (!word.startsWith('$')) return [];
  return filterWords.filter((f) => f.text.startsWith(word) && f.text !== word);
}

/** The query with its last word replaced by the filter word and a space. */
export function applySuggestion(query: string, word: string): string {
  return `${query.slice(0, query.length - lastWord(query).length)}${word} `;
}

/** Every folder of the tree, depth first in tree order. */
export function folderRels(nodes: readonly TreeNode[]): string[] {
  const out: string[] = [];
  const walk = (list: readonly TreeNode[]) => {
    for (const node of list) {
      if (node.kind !== 'folder') continue;
      out.push(node.rel);
      walk(node.children ?? []);
    }
  };
  walk(nodes);
  return out;
}

export type ResultRow =
  | { kind: 'note'; rel: string; title: string; folder: string; count: number }
  | { kind: 'line'; rel: string; line: VaultSearchLine }
  | { kind: 'more'; rel: string; count: number; expands: boolean };

/** The folder part of a rel, up to and without its last "/". */
export function folderOf(rel: string): string {
  const at = rel.lastIndexOf('/');
  return at < 0 ? '' : rel.slice(0, at);
}

/** The rows of a result: per note its entry, its first lines (all when expanded) and,
 *  while lines are hidden or were not sent, a row saying how many. */
export function resultRows(result: VaultSearchResult, expanded: ReadonlySet<string>): ResultRow[] {
  const rows: ResultRow[] = [];
  for (const note of result.notes) {
    rows.push({ kind: 'note', rel: note.rel, title: note.title, folder: folderOf(note.rel), count: note.lines.length + note.more });
    const shown = expanded.has(note.rel) ? note.lines : note.lines.slice(0, linesShown);
    for (const line of shown) rows.push({ kind: 'line', rel: note.rel, line });
    const hidden = note.lines.length - shown.length;
    if (hidden + note.more > 0) rows.push({ kind: 'more', rel: note.rel, count: hidden + note.more, expands: hidden > 0 });
  }
  return rows;
}

export type EntryRow = Extract<ResultRow, { kind: 'note' | 'line' }>;

/** The rows the arrow keys move through: notes and lines, in screen order. */
export function entryRows(rows: readonly ResultRow[]): EntryRow[] {
  return rows.filter((row): row is EntryRow => row.kind !== 'more');
}

/** What Enter opens: the selected entry, else the first line, else the first entry. */
export function enterTarget(entries: readonly EntryRow[], selected: number): EntryRow | null {
  return entries[selected] ?? entries.find((row) => row.kind === 'line') ?? entries[0] ?? null;
}

/** A kept search as its row shows it. */
export function savedLabel(search: SavedSearch): string {
  let text = search.query === '' ? '—' : search.query;
  if (search.folder !== null) text += ` · ${search.folder}`;
  if (search.tag !== null) text += ` · #${search.tag}`;
  return text;
}
