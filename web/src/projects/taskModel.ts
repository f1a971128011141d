// What the tasks view computes from the loaded task lines, kept free of React so that it can
// be checked on its own: the parts a title is drawn from, the next status of a click, the
// board's columns and what a drop onto a card or a column does, the sub-task counts, claims
// of agents that went away, keyboard moves between rows and columns, and the task line that
// a captured editor selection becomes.
import type { Issue, IssueStatus, Priority, ProjectSummary, TreeNode } from '../api';
import { decodeNoteHref, encodeRelPath } from '../editor/links';

export const statuses: readonly IssueStatus[] = ['todo', 'doing', 'done', 'canceled'];
export const priorities: readonly Priority[] = ['urgent', 'high', 'medium', 'low'];

export const issueKey = (issue: Pick<Issue, 'rel' | 'line'>): string => `${issue.rel}:${String(issue.line)}`;

export function priorityRank(priority: Priority | null): number {
  return priority === null ? 4 : priorities.indexOf(priority);
}

/** The status a click on the status icon (or X) gives: todo → doing → done → todo; canceled → todo. */
export function nextStatus(status: IssueStatus): IssueStatus {
  return status === 'todo' ? 'doing' : status === 'doing' ? 'done' : 'todo';
}

export const isOpen = (issue: Pick<Issue, 'status'>): boolean => issue.status === 'todo' || issue.status === 'doing';

// ---- Titles ----------------------------------------------------------------------------

export interface TitlePart {
  kind: 'text' | 'link';
  text: string;
}

const collapse = (text: string): string => text.replace(/\s+/g, ' ');
const noteName = (rel: string): string => {
  const last = rel.slice(rel.lastIndexOf('/') + 1);
  return last.replace(/\.md$/i, '');
};

// Images, wiki links and Markdown links, in that order of preference at one place.
const inlinePattern = /!\[([^\]]*)\]\([^)]*\)|\[\[([^\]|]+)(?:\|([^\]]*))?\]\]|\[([^\]]*)\]\(([^)\s]*)(?:\s+"[^"]*")?\)/g;

/** The parts a title is drawn from: text, and the links in it by their labels. */
export function titleParts(title: string): TitlePart[] {
  const source = title.trim().replace(/^(?:[-*+]\s+)?(?:\[[ xX/-]\]\s+)?/, '');
  const parts: TitlePart[] = [];
  let text = '';
  const pushText = () => {
    const cleaned = collapse(text.replace(/\*\*|__|~~|`/g, ''));
    if (cleaned !== '') parts.push({ kind: 'text', text: cleaned });
    text = '';
  };
  let last = 0;
  for (const match of source.matchAll(inlinePattern)) {
    text += source.slice(last, match.index);
    last = match.index + match[0].length;
    const [, alt, wikiTarget, wikiAlias, label, target] = match;
    if (alt !== undefined) {
      text += alt;
      continue;
    }
    pushText();
    let shown: string;
    if (wikiTarget !== undefined) {
      const alias = wikiAlias?.trim() ?? '';
      const bare = wikiTarget.split('#')[0] ?? wikiTarget;
      shown = alias !== '' ? alias : bare.slice(bare.lastIndexOf('/') + 1);
    } else {
      const rel = decodeNoteHref(target ?? '');
      shown = (label ?? '').trim() !== '' ? (label ?? '') : rel ? noteName(rel) : (target ?? '');
    }
    shown = collapse(shown).trim();
    if (shown !== '') parts.push({ kind: 'link', text: shown });
  }
  text += source.slice(last);
  pushText();
  // The outer ends of the title carry no space.
  const first = parts[0];
  if (first?.kind === 'text') first.text = first.text.trimStart();
  const end = parts.at(-1);
  if (end?.kind === 'text') end.text = end.text.trimEnd();
  return parts.filter((part) => part.text !== '');
}

/** The title as plain words: its parts joined, brackets as spaces, whitespace collapsed. */
export function plainTitle(title: string): string {
  return collapse(
    titleParts(title)
      .map((part) => part.text)
      .join('')
      .replace(/[[\]]/g, ' '),
  ).trim();
}

const markdownLink = /\[([^\]]*)\]\(([^)\s]*)\)/;

/** The note a title is exactly one Markdown link to (nothing else around it), or null. */
export function onlyNoteLink(title: string): string | null {
  const match = /^\s*\[([^\]]*)\]\(([^)\s]*)\)\s*$/.exec(title);
  return match ? decodeNoteHref(match[2] ?? '') : null;
}

/** The note named by the first Markdown link inside the title, or null. */
export function firstLinkedNote(title: string): string | null {
  const match = markdownLink.exec(title);
  return match ? decodeNoteHref(match[2] ?? '') : null;
}

// ---- Projects --------------------------------------------------------------------------

/** The deepest project folder that holds the note, or null. */
export function projectOf(rel: string, projects: readonly ProjectSummary[]): ProjectSummary | null {
  let best: ProjectSummary | null = null;
  for (const project of projects) {
    if (rel.startsWith(`${project.rel}/`) && (!best || project.rel.length > best.rel.length)) best = project;
  }
  return best;
}

/** The project a task's actions work in: the scope's, else the deepest one holding its note. */
export function projectFor(issue: Pick<Issue, 'rel'>, scope: string, projects: readonly ProjectSummary[]): ProjectSummary | null {
  if (scope !== '') return projects.find((p) => p.rel === scope) ?? null;
  return projectOf(issue.rel, projects);
}

/** Every folder of the tree, depth first, that is not yet a project. */
export function foldersNotProjects(tree: readonly TreeNode[], projects: readonly ProjectSummary[]): string[] {
  const taken = new Set(projects.map((p) => p.rel));
  const out: string[] = [];
  const walk = (nodes: readonly TreeNode[]) => {
    for (const node of nodes) {
      if (node.kind !== 'folder') continue;
      if (!taken.has(node.rel)) out.push(node.rel);
      walk(node.children ?? []);
    }
  };
  walk(tree);
  return out;
}

/** The task line a captured selection becomes in a project, or null for empty text. */
export function captureLine(selected: string, rel: string): string | null {
  const text = collapse(selected)
    .replace(/^\s*(?:(?:[-*+]|\d+[.)])\s+)?(?:\[[ xX/-]\]\s+)?/, '')
    .trim();
  if (text === '') return null;
  const name = noteName(rel).replace(/[[\]]/g, ' ');
  return `${text} [${name}](${encodeRelPath(rel)})`;
}

// ---- Groups, columns, progress ---------------------------------------------------------

export interface Group {
  rel: string;
  issues: Issue[];
}

/** Consecutive issues of one note; with the filter "open" only todo and doing are kept. */
export function listGroups(issues: readonly Issue[], filter: 'open' | 'all'): Group[] {
  const groups: Group[] = [];
  for (const issue of issues) {
    if (filter === 'open' && !isOpen(issue)) continue;
    const last = groups.at(-1);
    if (last?.rel === issue.rel) last.issues.push(issue);
    else groups.push({ rel: issue.rel, issues: [issue] });
  }
  return groups;
}

export type Columns = Record<IssueStatus, Issue[]>;

/** The four columns in received order, except doing, which is ordered by priority. */
export function boardColumns(issues: readonly Issue[]): Columns {
  const columns: Columns = { todo: [], doing: [], done: [], canceled: [] };
  for (const issue of issues) columns[issue.status].push(issue);
  // Array sort is stable: ties keep the received order.
  columns.doing.sort((a, b) => priorityRank(a.priority) - priorityRank(b.priority));
  return columns;
}

export type DropTarget = { kind: 'column'; status: IssueStatus } | { kind: 'card'; issue: Issue };

export type DropAction =
  | { kind: 'none' }
  | { kind: 'status'; status: IssueStatus }
  | { kind: 'move'; targetLine: number; targetText: string; after: boolean };

/** What dropping the dragged card onto a target does. */
export function dropAction(dragged: Issue, target: DropTarget, columns: Columns): DropAction {
  if (target.kind === 'column') return target.status === dragged.status ? { kind: 'none' } : { kind: 'status', status: target.status };
  const onto = target.issue;
  if (onto.status !== dragged.status) return { kind: 'status', status: onto.status };
  if (issueKey(onto) === issueKey(dragged) || onto.rel !== dragged.rel || onto.depth !== dragged.depth) return { kind: 'none' };
  if (dragged.status === 'doing' && priorityRank(onto.priority) !== priorityRank(dragged.priority)) return { kind: 'none' };
  const column = columns[dragged.status];
  const from = column.findIndex((i) => issueKey(i) === issueKey(dragged));
  const to = column.findIndex((i) => issueKey(i) === issueKey(onto));
  return { kind: 'move', targetLine: onto.line, targetText: onto.text, after: from < to };
}

export interface Progress {
  done: number;
  total: number;
}

/** Done and total of the loaded issues that are not canceled. */
export function overallProgress(issues: readonly Issue[]): Progress {
  let done = 0;
  let total = 0;
  for (const issue of issues) {
    if (issue.status === 'canceled') continue;
    total += 1;
    if (issue.status === 'done') done += 1;
  }
  return { done, total };
}

/** Per issue key, the sub-tasks nested below it in its note (canceled ones not counted). */
export function subtaskProgress(issues: readonly Issue[]): Map<string, Progress> {
  const out = new Map<string, Progress>();
  for (let i = 0; i < issues.length; i++) {
    const issue = issues[i];
    if (!issue) continue;
    let done = 0;
    let total = 0;
    for (let j = i + 1; j < issues.length; j++) {
      const below = issues[j];
      if (!below || below.rel !== issue.rel || below.depth <= issue.depth) break;
      if (below.status === 'canceled') continue;
      total += 1;
      if (below.status === 'done') done += 1;
    }
    if (total > 0) out.set(issueKey(issue), { done, total });
  }
  return out;
}

// ---- Claims ----------------------------------------------------------------------------

export const staleAfterMs = 3_600_000;

export interface OnlineAnswer {
  agents: readonly string[];
  at: number;
}

const sameAgent = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

/** A claim of an agent that is gone, on a note untouched for an hour since the last check. */
export function isStale(issue: Issue, online: OnlineAnswer | null, modifiedMs: number | undefined): boolean {
  if (issue.status !== 'doing' || issue.agent === null || online === null || modifiedMs === undefined) return false;
  const agent = issue.agent;
  if (online.agents.some((name) => sameAgent(name, agent))) return false;
  return online.at - modifiedMs >= staleAfterMs;
}

/** The modification times of the tree's notes by rel. */
export function modifiedTimes(tree: readonly TreeNode[]): Map<string, number> {
  const out = new Map<string, number>();
  const walk = (nodes: readonly TreeNode[]) => {
    for (const node of nodes) {
      if (node.kind === 'note') out.set(node.rel, node.modifiedMs);
      else walk(node.children ?? []);
    }
  };
  walk(tree);
  return out;
}

// ---- Keyboard moves --------------------------------------------------------------------

/** The key J/K (or Down/Up) selects: within its column, stopping at the ends; with nothing
 *  selected, the first issue of the first column that has one. */
export function moveVertical(columns: readonly (readonly string[])[], selected: string | null, delta: 1 | -1): string | null {
  const at = selected === null ? null : locate(columns, selected);
  if (!at) return columns.find((c) => c.length > 0)?.[0] ?? null;
  const column = columns[at.column] ?? [];
  return column[Math.max(0, Math.min(column.length - 1, at.row + delta))] ?? selected;
}

/** The key H/L (or Left/Right) selects on the board: the nearest column that way with issues,
 *  at the same position or its last issue; none leaves the selection where it is. */
export function moveHorizontal(columns: readonly (readonly string[])[], selected: string | null, delta: 1 | -1): string | null {
  const at = selected === null ? null : locate(columns, selected);
  if (!at) return moveVertical(columns, selected, 1);
  for (let c = at.column + delta; c >= 0 && c < columns.length; c += delta) {
    const column = columns[c] ?? [];
    if (column.length > 0) return column[Math.min(at.row, column.length - 1)] ?? selected;
  }
  return selected;
}

function locate(columns: readonly (readonly string[])[], key: string): { column: number; row: number } | null {
  for (let c = 0; c < columns.length; c++) {
    const row = columns[c]?.indexOf(key) ?? -1;
    if (row >= 0) return { column: c, row };
  }
  return null;
}
