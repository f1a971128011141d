// The source text of every top-level block as the note had it, kept beside the document so the
// writer can put back, byte for byte, each block the user did not touch; only blocks that were
// edited (or are new) are written in the editor's own Markdown form. Blocks are recognised by the
// node objects the load made (unchanged nodes are shared by every later document) and, after an
// undo, by equal content at the place the block was.
import type { Editor, JSONContent } from '@tiptap/core';
import type { Node as PmNode } from '@tiptap/pm/model';

/** One top-level block of the note (or a few read from one source run), with its bytes. */
interface Unit {
  nodes: PmNode[];
  text: string;
}

export interface BlockSources {
  units: Unit[];
  owner: WeakMap<PmNode, number>;
}

/** What the reader gave for one top-level token: its prepared source and how many nodes it made. */
export interface ReadPart {
  raw: string;
  count: number;
}

interface Manager {
  parse(markdown: string): JSONContent;
  parseToken?: (token: { raw?: string }, implicit?: boolean) => unknown;
  createImplicitEmptyParagraphsFromSpace?: (token: { raw?: string }, ...rest: unknown[]) => unknown[];
}

/** How long reading one note may take before it is given up as unreadable. */
export const readBudgetMs = 8000;

const countOf = (parsed: unknown): number => (parsed == null ? 0 : Array.isArray(parsed) ? parsed.length : 1);

/**
 * Parses prepared Markdown and notes, for each top-level token, its source and how many
 * top-level nodes it gave. Null parts when the manager cannot be followed.
 */
export function parseWithParts(editor: Editor, prepared: string): { json: JSONContent; parts: ReadPart[] | null } {
  const manager = editor.markdown as unknown as Manager | undefined;
  if (!manager) return { json: { type: 'doc', content: [] }, parts: null };
  const token = manager.parseToken;
  const space = manager.createImplicitEmptyParagraphsFromSpace;
  if (!token || !space) return { json: manager.parse(prepared), parts: null };
  const ownToken = Object.hasOwn(manager, 'parseToken');
  const ownSpace = Object.hasOwn(manager, 'createImplicitEmptyParagraphsFromSpace');
  const parts: ReadPart[] = [];
  let depth = 0;
  const started = performance.now();
  manager.parseToken = function (this: Manager, t, implicit) {
    depth += 1;
    try {
      const parsed = token.call(this, t, implicit);
      if (depth === 1) {
        parts.push({ raw: t.raw ?? '', count: countOf(parsed) });
        // A reading that runs away is stopped between blocks, so the page stays alive.
        if (performance.now() - started > readBudgetMs) throw new Error('the note took too long to read');
      }
      return parsed;
    } finally {
      depth -= 1;
    }
  };
  manager.createImplicitEmptyParagraphsFromSpace = function (this: Manager, t, ...rest) {
    const made = space.call(this, t, ...rest);
    if (depth === 0) parts.push({ raw: t.raw ?? '', count: made.length });
    return made;
  };
  try {
    return { json: manager.parse(prepared), parts };
  } finally {
    // The wrappers shadow the class methods only for this parse.
    if (ownToken) manager.parseToken = token;
    else delete manager.parseToken;
    if (ownSpace) manager.createImplicitEmptyParagraphsFromSpace = space;
    else delete manager.createImplicitEmptyParagraphsFromSpace;
  }
}

const LINE = /\r\n|\r|\n/g;

/** Offsets of every line start of a text. */
function lineStarts(text: string): number[] {
  const starts = [0];
  for (const m of text.matchAll(LINE)) starts.push(m.index + m[0].length);
  return starts;
}

const lineCount = (text: string): number => text.match(LINE)?.length ?? 0;

/**
 * The source runs of the original text that the parts stand for. The reader sees the prepared
 * text (LF line ends, wiki links and statuses rewritten), which has the original's lines one for
 * one; a part boundary inside a line joins the parts on either side. Null when the lines do not
 * match (the whole text is then one run).
 */
export function sourceRuns(original: string, parts: readonly ReadPart[]): Array<{ count: number; text: string }> | null {
  const prepared = parts.map((p) => p.raw).join('');
  const starts = lineStarts(original);
  if (lineCount(prepared) !== starts.length - 1) return null;
  const runs: Array<{ count: number; text: string }> = [];
  let line = 0;
  let from = 0;
  let count = 0;
  let pending = false;
  for (const part of parts) {
    count += part.count;
    pending = true;
    line += lineCount(part.raw);
    // A part that does not end a line runs on into the next one.
    if (!/\n$/.test(part.raw)) continue;
    const to = starts[line] ?? original.length;
    runs.push({ count, text: original.slice(from, to) });
    from = to;
    count = 0;
    pending = false;
  }
  if (pending || from < original.length) runs.push({ count, text: original.slice(from) });
  return runs;
}

/**
 * Ties the top-level nodes of the loaded document to their source runs. Runs that made no node
 * (the blank lines between two blocks) go with the block before them, or the one after at the
 * start. Null when the document does not hold the nodes the runs count.
 */
export function bindSources(nodes: readonly PmNode[], runs: ReadonlyArray<{ count: number; text: string }>): BlockSources | null {
  const total = runs.reduce((n, r) => n + r.count, 0);
  if (total > nodes.length) return null;
  const units: Unit[] = [];
  const owner = new WeakMap<PmNode, number>();
  let lead = '';
  let at = 0;
  for (const run of runs) {
    if (run.count === 0) {
      const last = units.at(-1);
      if (last) last.text += run.text;
      else lead += run.text;
      continue;
    }
    const mine = nodes.slice(at, at + run.count);
    at += run.count;
    units.push({ nodes: mine, text: lead + run.text });
    lead = '';
    for (const node of mine) owner.set(node, units.length - 1);
  }
  if (lead !== '' && units.length === 0) return null;
  return { units, owner };
}

/** Appends the units of a later piece of a staged load. */
export function appendSources(sources: BlockSources, more: BlockSources): void {
  for (const unit of more.units) {
    sources.units.push(unit);
    for (const node of unit.nodes) sources.owner.set(node, sources.units.length - 1);
  }
}

/** Whether the document holds the unit's nodes, unchanged, from child `at` on. */
function holdsUnit(doc: PmNode, at: number, unit: Unit): boolean {
  if (at + unit.nodes.length > doc.childCount) return false;
  return unit.nodes.every((node, k) => {
    const child = doc.child(at + k);
    return child === node || child.eq(node);
  });
}

/**
 * The body: kept source for every unchanged block, `fresh` (the editor's own form) for each run
 * of changed or new blocks, set off from its neighbours by a blank line.
 */
export function writeWithSources(doc: PmNode, sources: BlockSources, fresh: (nodes: PmNode[]) => string): string {
  const crlf = sources.units.some((u) => u.text.includes('\r\n'));
  const nl = crlf ? '\r\n' : '\n';
  let out = '';
  let run: PmNode[] = [];
  const flush = () => {
    if (!run.length) return;
    const text = fresh(run).replace(/^\n+|\n+$/g, '');
    run = [];
    if (text === '') return;
    if (out !== '' && !/\n[ \t]*\r?\n$/.test(out)) out += out.endsWith('\n') ? nl : nl + nl;
    out += (crlf ? text.replace(/\r?\n/g, '\r\n') : text) + nl + nl;
  };
  let expected = 0;
  let i = 0;
  while (i < doc.childCount) {
    const child = doc.child(i);
    const owned = sources.owner.get(child);
    const index = owned !== undefined && sources.units[owned]?.nodes[0] === child ? owned : expected;
    const unit = sources.units[index];
    if (unit && holdsUnit(doc, i, unit)) {
      flush();
      // A kept block that no longer follows the one it followed in the note (moved, or its
      // neighbour deleted) may have been the last, with no blank line after it: it is set off
      // from what now stands before it, or the two would read as one block.
      if (index !== expected && out !== '' && !/\n[ \t]*\r?\n$/.test(out)) out += out.endsWith('\n') ? nl : nl + nl;
      out += unit.text;
      i += unit.nodes.length;
      expected = index + 1;
      continue;
    }
    run.push(child);
    i += 1;
  }
  flush();
  return out;
}
