// Links that follow a note or folder to its new place. The back end has already rewritten the
// notes on disk; an open view rewrites its own text the same way, so that what it saves next
// is what the disk already holds: `rewriteMovedLinks` for a note's Markdown text (the source
// view), `rewriteHref` for one link of the rich view. A link's "./" or "/" prefix and its
// "#heading", "#^block" or "?query" suffix stay as written; only the path changes.
import type { Editor } from '@tiptap/core';

import type { PathChange } from '../api';
import { encodeRelPath } from '../editor/links';
import { splitFrontMatter } from './noteText';

const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:/;
const withoutMd = (s: string): string => s.replace(/\.md$/i, '');
const fileName = (rel: string): string => rel.slice(rel.lastIndexOf('/') + 1);

interface Moves {
  notes: PathChange[];
  folders: PathChange[];
}

function sortMoves(rewrites: readonly PathChange[]): Moves {
  const notes: PathChange[] = [];
  const folders: PathChange[] = [];
  for (const change of rewrites) {
    if (/\.md$/i.test(change.from)) notes.push(change);
    else folders.push({ from: change.from.replace(/\/+$/, ''), to: change.to.replace(/\/+$/, '') });
  }
  return { notes, folders };
}

/** The rel a note path leads to after the moves, or null when it did not move. */
function movedPath(path: string, moves: Moves): string | null {
  const lower = path.toLowerCase();
  const asNote = /\.md$/i.test(path) ? lower : `${lower}.md`;
  const note = moves.notes.find((m) => m.from.toLowerCase() === asNote);
  if (note) return note.to;
  const folder = moves.folders.find((m) => m.from !== '' && lower.startsWith(`${m.from.toLowerCase()}/`));
  if (folder) return `${folder.to}/${path.slice(folder.from.length + 1)}`;
  return null;
}

/** A raw link path (no title, no brackets) after the moves, or null when it stays. */
function movedDestination(raw: string, moves: Moves): string | null {
  if (raw === '' || SCHEME.test(raw) || raw.startsWith('#')) return null;
  const prefix = raw.startsWith('./') ? './' : raw.startsWith('/') ? '/' : '';
  let rest = raw.slice(prefix.length);
  const cut = rest.search(/[?#]/);
  const suffix = cut >= 0 ? rest.slice(cut) : '';
  if (cut >= 0) rest = rest.slice(0, cut);
  let path: string;
  try {
    path = decodeURIComponent(rest);
  } catch {
    return null;
  }
  path = path.replace(/^\.?\//, '');
  if (path === '') return null;
  const next = movedPath(path, moves);
  if (next === null || next === path) return null;
  return prefix + encodeRelPath(next) + suffix;
}

/** A rich-view link's href after the moves, or null when it stays. */
export function rewriteHref(href: string, rewrites: readonly PathChange[]): string | null {
  return movedDestination(href.trim(), sortMoves(rewrites));
}

/** A Markdown destination (the text between "](" and its ")") after the moves, or null. */
function rewriteDestination(destination: string, moves: Moves): string | null {
  const lead = /^\s*/.exec(destination)?.[0] ?? '';
  const body = destination.slice(lead.length);
  // Angle brackets around the path, and a title after it, stay where they are.
  const angled = body.startsWith('<');
  const end = angled ? body.indexOf('>') : body.search(/\s|$/);
  if (angled && end < 0) return null;
  const path = angled ? body.slice(1, end) : body.slice(0, end);
  const next = movedDestination(path, moves);
  if (next === null) return null;
  return lead + (angled ? `<${next}>` : next) + body.slice(angled ? end + 1 : end);
}

interface Edit {
  start: number;
  end: number;
  text: string;
}

function markdownEdits(line: string, offset: number, moves: Moves, edits: Edit[]): void {
  for (let at = line.indexOf(']('); at >= 0; at = line.indexOf('](', at + 2)) {
    const start = at + 2;
    let depth = 1;
    let close = -1;
    for (let i = start; i < line.length; i += 1) {
      const c = line[i];
      if (c === '\\') i += 1;
      else if (c === '(') depth += 1;
      else if (c === ')' && --depth === 0) {
        close = i;
        break;
      }
    }
    if (close < 0) continue;
    const next = rewriteDestination(line.slice(start, close), moves);
    if (next !== null) edits.push({ start: offset + start, end: offset + close, text: next });
  }
}

function wikiTarget(raw: string, moves: Moves, notes: readonly string[]): string | null {
  const lead = /^\s*/.exec(raw)?.[0] ?? '';
  const trail = /\s*$/.exec(raw)?.[0] ?? '';
  let target = raw.trim();
  const hash = target.indexOf('#');
  const suffix = hash >= 0 ? target.slice(hash) : '';
  if (hash >= 0) target = target.slice(0, hash);
  target = target.trim();
  const md = /\.md$/i.test(target) ? target.slice(-3) : '';
  target = withoutMd(target);
  if (target === '') return null;
  const lower = target.toLowerCase();
  let next: string | null = null;
  const note = moves.notes.find((m) => withoutMd(m.from).toLowerCase() === lower);
  if (note) next = withoutMd(note.to);
  else {
    const folder = moves.folders.find((m) => m.from !== '' && lower.startsWith(`${m.from.toLowerCase()}/`));
    if (folder) next = `${folder.to}/${target.slice(folder.from.length + 1)}`;
  }
  if (next === null && !target.includes('/')) {
    // A bare name follows a renamed note while no other note answers to the old name.
    const named = moves.notes.find((m) => withoutMd(fileName(m.from)).toLowerCase() === lower);
    const taken = notes.some((rel) => withoutMd(fileName(rel)).toLowerCase() === lower);
    if (named && !taken) next = withoutMd(fileName(named.to));
  }
  if (next === null || next === target) return null;
  return lead + next + md + suffix + trail;
}

function wikiEdits(line: string, offset: number, moves: Moves, notes: readonly string[], edits: Edit[]): void {
  for (let at = line.indexOf('[['); at >= 0; at = line.indexOf('[[', at + 2)) {
    const start = at + 2;
    const close = line.indexOf(']]', start);
    if (close < 0) return;
    const bar = line.indexOf('|', start);
    const end = bar >= 0 && bar < close ? bar : close;
    const inner = line.slice(start, end);
    // "[[x [[Plan]]": the inner link is the one read.
    if (inner.includes('[[')) continue;
    const next = wikiTarget(inner, moves, notes);
    if (next !== null) edits.push({ start: offset + start, end: offset + end, text: next });
  }
}

/**
 * The note's text with the links of its body that led to a moved note or into a moved
 * folder pointed at the new place; the front matter is kept as it is.
 */
export function rewriteMovedLinks(text: string, rewrites: readonly PathChange[], notes: readonly string[]): string {
  const moves = sortMoves(rewrites);
  if (moves.notes.length === 0 && moves.folders.length === 0) return text;
  const { frontmatter, body } = splitFrontMatter(text);
  const edits: Edit[] = [];
  let offset = 0;
  for (const line of body.split('\n')) {
    markdownEdits(line, offset, moves, edits);
    wikiEdits(line, offset, moves, notes, edits);
    offset += line.length + 1;
  }
  if (edits.length === 0) return text;
  let out = body;
  for (const edit of [...edits].sort((a, b) => b.start - a.start)) out = out.slice(0, edit.start) + edit.text + out.slice(edit.end);
  return frontmatter + out;
}

/**
 * Points the rich view's links that led to a moved note at its new place, as one edit (a
 * save follows). False when no link moved.
 */
export function rewriteEditorLinks(editor: Editor, rewrites: readonly PathChange[]): boolean {
  const moves = sortMoves(rewrites);
  const type = editor.schema.marks.link;
  if (!type) return false;
  const { tr } = editor.state;
  editor.state.doc.descendants((node, pos) => {
    if (!node.isText) return true;
    for (const mark of node.marks) {
      const href: unknown = mark.attrs.href;
      if (mark.type !== type || typeof href !== 'string') continue;
      const next = movedDestination(href.trim(), moves);
      if (next === null) continue;
      const end = pos + node.nodeSize;
      tr.removeMark(pos, end, mark).addMark(pos, end, type.create({ ...mark.attrs, href: next }));
    }
    return false;
  });
  if (!tr.docChanged) return false;
  editor.view.dispatch(tr);
  return true;
}
