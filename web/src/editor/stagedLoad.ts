// Loading a long body into the rich editor in stages: the first screenful is read and shown at
// once, the rest is read and appended in later tasks, a run of blocks at a time, outside the
// undo history and without counting as an edit. The writer finishes a load before it writes, so
// no save, flush or copy ever sees part of a note; text typed meanwhile stays where it was typed.
import type { Editor } from '@tiptap/core';
import type { Node as PmNode } from '@tiptap/pm/model';
import type { Transaction } from '@tiptap/pm/state';
import { appendSources } from './blockSources';
import { loadMarkdown, prepareBody, readDocument, sourcesOf, type MarkdownTextStorage, type ReadDocument } from './markdown';

/** Lines read for the first paint, and per later stage. */
export const firstStageLines = 100;
export const laterStageLines = 400;

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
/** Only lines starting like this can open or close a fence, a formula or an HTML block. */
const SPECIAL = /^ {0,3}[`~$<]/;
const LIST_OR_QUOTE = /^(?:[-+*]|\d{1,9}[.)])(?:[ \t]|$)|^[>|]/;
const HTML_OPEN: Array<[RegExp, RegExp]> = [
  [/^ {0,3}<!--/, /-->/],
  [/^ {0,3}<(?:script|pre|style|textarea)(?:[\s>]|$)/i, /<\/(?:script|pre|style|textarea)>/i],
  [/^ {0,3}<\?/, /\?>/],
  [/^ {0,3}<!\[CDATA\[/, /\]\]>/],
  [/^ {0,3}<![A-Za-z]/, />/],
];

/**
 * Offsets where the prepared Markdown can be cut into pieces that read alone as they read
 * together: the start of a line at the left edge after one empty line that opens no list item,
 * quote or table row, outside fenced code, formula blocks and the HTML blocks that run over
 * blank lines. A body that may hold link definitions ("]:") is never cut: a link may name one
 * further on.
 * The pieces hold about `first` lines, then about `later` lines each.
 */
export function stageCuts(text: string, first: number, later: number): number[] {
  if (text.includes(']:')) return [];
  const cuts: number[] = [];
  let fence: { char: string; length: number } | null = null;
  let closeHtml: RegExp | null = null;
  let math = false;
  // The line before is empty, and the one before that holds text.
  let afterOneBlank = false;
  let previous = '';
  let line = 0;
  let lastCutLine = 0;
  let at = 0;
  while (at < text.length) {
    const newline = text.indexOf('\n', at);
    const end = newline < 0 ? text.length : newline;
    const row = text.slice(at, end);
    const want = cuts.length === 0 ? first : later;
    if (
      afterOneBlank && !fence && !closeHtml && !math && line - lastCutLine >= want &&
      row !== '' && !/^\s/.test(row) && !LIST_OR_QUOTE.test(row)
    ) {
      cuts.push(at);
      lastCutLine = line;
    }
    const plain = !fence && !closeHtml && !math && !SPECIAL.test(row);
    if (plain) {
      // nothing opens or closes here
    } else if (fence) {
      const close = FENCE.exec(row);
      if (close?.[1]?.[0] === fence.char && close[1].length >= fence.length && row.slice(close[0].length).trim() === '') fence = null;
    } else if (closeHtml) {
      if (closeHtml.test(row)) closeHtml = null;
    } else if (math) {
      if (row.includes('$$')) math = false;
    } else {
      const open = FENCE.exec(row);
      if (open?.[1]) fence = { char: open[1][0] ?? '`', length: open[1].length };
      else if (/^ {0,3}\$\$/.test(row)) math = !row.trimStart().slice(2).includes('$$');
      else {
        const html = HTML_OPEN.find(([start]) => start.test(row));
        if (html && !html[1].test(row)) closeHtml = html[1];
      }
    }
    afterOneBlank = row === '' && previous.trim() !== '';
    previous = row;
    line += 1;
    at = end + 1;
  }
  return cuts;
}

interface Stage {
  finish(): void;
  cancel(): void;
}

function storageOf(editor: Editor): MarkdownTextStorage | undefined {
  return editor.storage.markdownText;
}

export interface StageOptions {
  first?: number;
  later?: number;
  /** Runs the next stage; after the next paint by default. */
  schedule?: (run: () => void) => void;
  /** A later stage failed to read: the load stops there and the document is not the note. */
  onFail?: (error: unknown) => void;
}

/**
 * Replaces the editor's document by the body like `loadMarkdown`, but a long body shows its
 * first piece now and gets the rest over the next tasks.
 */
export function loadMarkdownInStages(editor: Editor, body: string, notes: readonly string[], options: StageOptions = {}): void {
  const schedule = options.schedule ?? afterPaint;
  const prepared = prepareBody(body, notes);
  const cuts = stageCuts(prepared, options.first ?? firstStageLines, options.later ?? laterStageLines);
  if (cuts.length === 0) {
    loadMarkdown(editor, body, notes);
    return;
  }
  // The same cuts in the note as written: the prepared text has the note's lines one for one.
  const originalCuts = originalOffsets(prepared, body, cuts);
  if (!originalCuts) {
    loadMarkdown(editor, body, notes);
    return;
  }
  const bounds = [0, ...cuts, prepared.length];
  const originalBounds = [0, ...originalCuts, body.length];
  const pieceAt = (i: number) => ({
    prepared: prepared.slice(bounds[i], bounds[i + 1]),
    original: body.slice(originalBounds[i], originalBounds[i + 1]),
  });
  const pieces = cuts.map((_cut, i) => pieceAt(i + 1));
  const storage = storageOf(editor);
  if (!storage || !editor.markdown) {
    loadMarkdown(editor, body, notes);
    return;
  }
  const read = (piece: { prepared: string; original: string }, last: boolean): ReadDocument => {
    const doc = readDocument(editor, piece.prepared, piece.original);
    // A blank line at the end of a text is read as one more empty paragraph than between two
    // blocks; every piece but the last ends with one.
    const tail = doc.json.content?.at(-1);
    if (!last && tail?.type === 'paragraph' && !tail.content?.length) {
      doc.json.content?.pop();
      const run = [...doc.runs].reverse().find((r) => r.count > 0);
      if (run) run.count -= 1;
    }
    return doc;
  };
  const firstPiece = pieceAt(0);
  const first = read(firstPiece, false);
  // The whole body's trailing breaks are what the writer adds after the last block.
  loadMarkdown(editor, body, notes, { read: first, original: firstPiece.original });
  // The end of the blocks read so far; it moves with every change, typed ones included, and
  // stays before the empty paragraph the editor keeps at the end for typing.
  let end = editor.schema.nodeFromJSON(first.json).content.size;
  let next = 0;
  let done = false;
  let own: Transaction | null = null;
  const follow = ({ transaction, appendedTransactions }: { transaction: Transaction; appendedTransactions: Transaction[] }) => {
    // A piece of this load goes before the end; anything else inserted at the end goes after it.
    end = transaction.mapping.map(end, transaction === own ? 1 : -1);
    for (const tr of appendedTransactions) end = tr.mapping.map(end, -1);
  };
  const stop = () => {
    done = true;
    editor.off('transaction', follow);
    if (storage.pendingLoad === stage) storage.pendingLoad = null;
  };
  const appendNext = () => {
    const piece = pieces[next];
    next += 1;
    if (piece === undefined) return;
    const pieceRead = read(piece, next >= pieces.length);
    const doc = editor.schema.nodeFromJSON(pieceRead.json);
    own = editor.state.tr.insert(end, doc.content).setMeta('addToHistory', false).setMeta('preventUpdate', true);
    editor.view.dispatch(own);
    const nodes: PmNode[] = [];
    doc.content.forEach((n) => nodes.push(n));
    const more = sourcesOf(nodes, pieceRead, piece.original);
    if (storage.sources && more) appendSources(storage.sources, more);
    else storage.sources = null;
    own = null;
  };
  const finishTail = () => {
    // The empty paragraph kept for typing after an earlier piece goes if the whole note
    // would have none (the editor adds it again where the last block needs one).
    const { doc } = editor.state;
    const tail = doc.lastChild;
    if (end < doc.content.size && end + (tail?.nodeSize ?? 0) === doc.content.size && tail?.type.name === 'paragraph' && tail.content.size === 0) {
      editor.view.dispatch(editor.state.tr.delete(end, doc.content.size).setMeta('addToHistory', false).setMeta('preventUpdate', true));
    }
  };
  const step = () => {
    if (done || editor.isDestroyed) {
      stop();
      return;
    }
    try {
      appendNext();
    } catch (error) {
      stop();
      storage.sources = null;
      options.onFail?.(error);
      return;
    }
    if (next < pieces.length) schedule(step);
    else {
      finishTail();
      stop();
    }
  };
  const stage: Stage = {
    finish: () => {
      if (done || editor.isDestroyed) return;
      while (next < pieces.length) appendNext();
      finishTail();
      stop();
    },
    cancel: stop,
  };
  storage.pendingLoad = stage;
  editor.on('transaction', follow);
  schedule(step);
}

/** The offsets in the note of cuts made at line starts of the prepared text; null when the lines differ. */
function originalOffsets(prepared: string, original: string, cuts: readonly number[]): number[] | null {
  const starts = [0];
  for (const m of original.matchAll(/\r\n|\r|\n/g)) starts.push(m.index + m[0].length);
  const preparedLines = (prepared.match(/\r\n|\r|\n/g) ?? []).length;
  if (preparedLines !== starts.length - 1) return null;
  const out: number[] = [];
  let line = 0;
  let at = 0;
  for (const cut of cuts) {
    for (const m of prepared.slice(at, cut).matchAll(/\r\n|\r|\n/g)) line += m[0] ? 1 : 0;
    at = cut;
    const offset = starts[line];
    if (offset === undefined) return null;
    out.push(offset);
  }
  return out;
}

/** Completes a staged load at once (before the whole document is read). */
export function finishLoading(editor: Editor): void {
  storageOf(editor)?.pendingLoad?.finish();
}

function afterPaint(run: () => void): void {
  if (typeof requestAnimationFrame === 'undefined') {
    setTimeout(run, 0);
    return;
  }
  requestAnimationFrame(() => {
    setTimeout(run, 0);
  });
}
