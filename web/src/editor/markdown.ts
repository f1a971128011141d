// Loading a note body into the rich editor and writing it back as Markdown. The reader is
// marked (GFM, single line breaks as hard breaks) behind the editor's Markdown extension; wiki
// links become Markdown links and task statuses a private mark before it reads.
import { Extension, type Editor, type JSONContent } from '@tiptap/core';
import { Marked, type Token } from 'marked';
import type { Node as PmNode } from '@tiptap/pm/model';
import { blockRuleGuards } from './blockScope';
import { CODE_TAB, guardCodeTabs, outsideCode } from './codeLines';
import { bindSources, parseWithParts, sourceRuns, writeWithSources, type BlockSources } from './blockSources';
import { escapeText, RAW_BREAK } from './escape';
import { convertWikiLinks, linkBracketRules } from './links';
import { keepUnreadable, rawMarkdownTokenizers } from './rawMarkdown';
import { markTaskStatuses } from './tasks';

const ENTITY = /&(?:#\d{1,7}|#[xX][0-9a-fA-F]{1,6}|[A-Za-z][A-Za-z0-9]{1,31});/g;

/** One character reference as the character it names (kept as written when it names none). */
function decodeEntity(ref: string): string {
  if (ref[1] === '#') {
    const hex = ref[2] === 'x' || ref[2] === 'X';
    const code = Number.parseInt(ref.slice(hex ? 3 : 2, -1), hex ? 16 : 10);
    // No character, a surrogate or past the last code point: the replacement character.
    return code === 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) ? '\uFFFD' : String.fromCodePoint(code);
  }
  // The page knows every named reference of HTML.
  const el = document.createElement('span');
  el.innerHTML = ref;
  const text = el.textContent;
  return text === '' ? ref : text;
}

/**
 * Text tokens with every character reference decoded ("&copy;" is "©" in the document). The
 * editor's own reading decodes numeric references and "&amp;" once more, so a literal "&" goes on
 * as "&amp;".
 */
const KEPT = new Set(['&amp;', '&lt;', '&gt;', '&quot;']);

/** Set on a decoded token: a token read twice must not be decoded twice ("&amp;copy;" stays). */
const DECODED = Symbol('decoded');

function decodeTextEntities(token: Token): void {
  const t = token as { type: string; href?: unknown; title?: unknown; text?: unknown; tokens?: unknown[]; [DECODED]?: true };
  if (t[DECODED]) return;
  t[DECODED] = true;
  if (t.type === 'link' || t.type === 'image') {
    if (typeof t.href === 'string') t.href = t.href.replace(ENTITY, decodeEntity);
    if (typeof t.title === 'string') t.title = t.title.replace(ENTITY, decodeEntity);
    return;
  }
  if (t.type !== 'text' || t.tokens?.length || typeof t.text !== 'string' || !t.text.includes('&')) return;
  const plain = t.text.replace(ENTITY, (ref: string) => (KEPT.has(ref) ? ref : decodeEntity(ref)));
  t.text = plain.replace(/&(?!amp;|lt;|gt;|quot;)/g, '&amp;');
}

/**
 * A "[/]" or "[-]" line the reader took for text (a lazy line of a paragraph, not an item) is
 * given back its box as written: the status mark only means something at the start of a task.
 */
function restoreStatusBoxes(token: Token): void {
  const t = token as { type: string; text?: unknown };
  // A tab stood in for where the reader did not read code after all is a tab again.
  if ((t.type === 'text' || t.type === 'codespan') && typeof t.text === 'string' && t.text.includes(CODE_TAB)) t.text = t.text.replaceAll(CODE_TAB, '\t');
  if (t.type !== 'text' || typeof t.text !== 'string' || !t.text.includes('\uE000')) return;
  t.text = t.text.replace(/\[ \]([ \t])\uE000([dc])/g, (_m, sp: string, c: string) => `[${c === 'c' ? '-' : '/'}]${sp}`);
}

/** A reader of its own per editor, so tokenizers never pile up in a shared instance. */
export function createReader(): Marked {
  const reader = new Marked({ gfm: true, breaks: true });
  reader.use(blockRuleGuards());
  reader.use(rawMarkdownTokenizers());
  reader.use(linkBracketRules());
  return reader;
}

/** The Markdown the reader is given for a body: wiki links converted, statuses marked. */
export function prepareBody(body: string, notes: readonly string[]): string {
  return markTaskStatuses(outsideCode(guardCodeTabs(body), (text) => convertWikiLinks(text, notes)));
}

declare module '@tiptap/core' {
  interface Storage {
    markdownText: MarkdownTextStorage;
  }
}

export interface MarkdownTextStorage {
  /** The line breaks the loaded body ended with, written again after the last block. */
  trailingBreaks: string;
  /** A load still appending its later pieces (see stagedLoad.ts). */
  pendingLoad: { finish(): void; cancel(): void } | null;
  /** The source of every loaded top-level block, or null when the document was not read from a note. */
  sources: BlockSources | null;
}

/** A document read from prepared Markdown, with the source runs of its top-level blocks. */
export interface ReadDocument {
  json: JSONContent;
  runs: Array<{ count: number; text: string }>;
}

/** Reads a body (or a piece of one, `original` being that piece as the note has it). */
export function readDocument(editor: Editor, prepared: string, original: string): ReadDocument {
  const { json, parts } = parseWithParts(editor, prepared);
  const count = json.content?.length ?? 0;
  const runs = (parts && sourceRuns(original, parts)) ?? [{ count, text: original }];
  return { json, runs };
}

/** Ties the first `count` top-level nodes of the document to the runs (one run for all when they do not fit). */
export function sourcesOf(nodes: readonly PmNode[], read: ReadDocument, original: string): BlockSources | null {
  return bindSources(nodes, read.runs) ?? bindSources(nodes, [{ count: Math.min(nodes.length, read.json.content?.length ?? 0), text: original }]);
}

const topNodes = (doc: PmNode, count: number): PmNode[] => {
  const out: PmNode[] = [];
  for (let i = 0; i < Math.min(count, doc.childCount); i += 1) out.push(doc.child(i));
  return out;
}

/**
 * Replaces the editor's document by the body (no save is triggered by this); `shown` is the
 * document shown now when only the first piece of the body is.
 */
export function loadMarkdown(editor: Editor, body: string, notes: readonly string[], shown?: { read: ReadDocument; original: string }): void {
  const storage = editor.storage.markdownText as MarkdownTextStorage | undefined;
  storage?.pendingLoad?.cancel();
  const original = shown?.original ?? body;
  const read = shown?.read ?? readDocument(editor, prepareBody(body, notes), body);
  editor.commands.setContent(read.json, { emitUpdate: false });
  if (!storage) return;
  storage.trailingBreaks = trailingBreaks(body);
  storage.sources = sourcesOf(topNodes(editor.state.doc, read.json.content?.length ?? 0), read, original);
}

/** The run of line breaks (LF or CR LF) the text ends with. */
export function trailingBreaks(text: string): string {
  let start = text.length;
  while (start > 0 && (text[start - 1] === '\n' || (text[start - 1] === '\r' && text[start] === '\n'))) start--;
  return text.slice(start);
}

/** The editor's document as the body's Markdown, ending with the line breaks the body ended with. */
export function writeMarkdown(editor: Editor): string {
  const storage = editor.storage.markdownText as MarkdownTextStorage | undefined;
  storage?.pendingLoad?.finish();
  const sources = storage?.sources;
  const text = sources
    ? writeWithSources(editor.state.doc, sources, (nodes) => freshMarkdown(editor, nodes))
    : freshMarkdown(editor, null);
  // The trailing empty paragraph the editor keeps for typing is no block of the note.
  return text.slice(0, text.length - trailingBreaks(text).length) + (storage?.trailingBreaks ?? '');
}

/** The reader's private marks, which must never reach a note. */
const PRIVATE_MARKS = /\uE000[dc]?|\uE002[\uE100-\uF0FF]?/g;

/** Blocks (the whole document when null) in the editor's own Markdown form. */
function freshMarkdown(editor: Editor, nodes: PmNode[] | null): string {
  const text = nodes && editor.markdown
    ? editor.markdown.serialize({ type: 'doc', content: nodes.map((n) => n.toJSON() as JSONContent) })
    : editor.getMarkdown();
  return text.replaceAll(RAW_BREAK, '\n').replaceAll(CODE_TAB, '\t').replace(PRIVATE_MARKS, '');
}

/** Callout markers "[!type]" and footnote markers "[^id]" are written as they are, unescaped. */
export function unescapeMarkers(text: string): string {
  return text.replace(/\\\[([!^][^\s\\\]^]+)\\\]/g, '[$1]');
}

type JsonMark = string | { type: string; attrs?: unknown };

interface JsonInline {
  type?: string;
  text?: string;
  marks?: JsonMark[];
  content?: JsonInline[];
}

/** The private parts of the editor's Markdown manager that the reading and writing below hook into. */
interface Manager {
  codeTypes?: Set<string>;
  encodeTextForMarkdown?: (text: string, node: { marks?: JsonMark[] }, parent?: { type?: string }) => string;
  parseInlineTokens?: (tokens: Token[]) => JsonInline[];
  applyMarkToContent?: (type: string, content: JsonInline[], attrs?: unknown) => JsonInline[];
  renderNodesWithMarkBoundaries?: (nodes: JsonInline[], parent?: JsonInline, separator?: string, level?: number) => string;
  renderNodeToMarkdown?: (node: JsonInline, parent?: JsonInline, index?: number, level?: number) => string;
}

const markName = (m: JsonMark): string => (typeof m === 'string' ? m : m.type);

/** Inline atoms that carry the marks around them, so a mark spans them in the note as in the document. */
const MARKED_ATOMS = new Set(['hardBreak', 'rawInline']);

/** A code span holding exactly this text: a fence longer than any backtick run, padded where the reader would strip. */
export function codeSpan(text: string): string {
  let longest = 0;
  for (const m of text.matchAll(/`+/g)) longest = Math.max(longest, m[0].length);
  const fence = '`'.repeat(longest + 1);
  const pad = text.startsWith('`') || text.endsWith('`') || (/^ [\s\S]* $/.test(text) && /[^ ]/.test(text)) ? ' ' : '';
  return `${fence}${pad}${text}${pad}${fence}`;
}

const PIECE = '\uE002';
const PIECE_BASE = 0xe100;

/**
 * Inline content written with code spans and marked atoms taken out first: each becomes a
 * stand-in character carrying the marks around it, so the writer keeps a mark open across a line
 * break or kept HTML, and a code span's text is written exactly (its edge spaces included).
 */
function renderInline(manager: Manager, render: NonNullable<Manager['renderNodesWithMarkBoundaries']>) {
  return (nodes: JsonInline[], parent?: JsonInline, separator?: string, level?: number): string => {
    const code = manager.codeTypes ?? new Set<string>();
    const pieces: string[] = [];
    const stand = (piece: string, marks: JsonMark[]): JsonInline => {
      pieces.push(piece);
      const text = PIECE + String.fromCharCode(PIECE_BASE + pieces.length - 1);
      return marks.length ? { type: 'text', text, marks } : { type: 'text', text };
    };
    const mapped = nodes.map((node, i): JsonInline => {
      if (pieces.length >= 0x1000) return node;
      if (node.type === 'text' && node.marks?.some((m) => code.has(markName(m)))) {
        return stand(codeSpan(node.text ?? ''), node.marks.filter((m) => !code.has(markName(m))));
      }
      if (!node.type || !MARKED_ATOMS.has(node.type) || !node.marks?.length) return node;
      let marks = node.marks;
      if (node.type === 'hardBreak') {
        // A break only stays inside the marks that go on after it.
        const around = (n?: JsonInline) => new Set((n?.marks ?? []).map(markName));
        const before = around(nodes[i - 1]);
        const after = around(nodes[i + 1]);
        marks = marks.filter((m) => before.has(markName(m)) && after.has(markName(m)));
        if (!marks.length) return { type: node.type };
      }
      return stand(manager.renderNodeToMarkdown?.({ ...node, marks: [] }, parent, i, level) ?? '', marks);
    });
    const out = render(mapped, parent, separator, level);
    if (!pieces.length) return out;
    return out.replace(/\uE002([\uE100-\uF0FF])/g, (m, c: string) => pieces[c.charCodeAt(0) - PIECE_BASE] ?? m);
  };
}

/** Text escaping of the writer: backslashes where syntax would start, the markers other programs read left readable. */
export const MarkdownText = Extension.create<unknown, MarkdownTextStorage>({
  name: 'markdownText',
  addStorage() {
    return { trailingBreaks: '', pendingLoad: null, sources: null };
  },
  onBeforeCreate() {
    const manager = this.editor.markdown as unknown as Manager | undefined;
    if (!manager?.encodeTextForMarkdown) return;
    manager.encodeTextForMarkdown = (text, node, parent) => {
      const code = manager.codeTypes ?? new Set<string>();
      const inCode =
        (parent?.type != null && code.has(parent.type)) ||
        (node.marks ?? []).some((m) => code.has(markName(m)));
      return inCode ? text : unescapeMarkers(escapeText(text));
    };
    const parseInline = manager.parseInlineTokens?.bind(manager);
    // Every inline run passes here (marks read their children through it too): the place where
    // references are decoded, as the editor reads tokens without the reader's token walk.
    if (parseInline) {
      manager.parseInlineTokens = (tokens) => {
        tokens.forEach(restoreStatusBoxes);
        tokens.forEach(decodeTextEntities);
        return parseInline(keepUnreadable(tokens));
      };
    }
    const applyMark = manager.applyMarkToContent?.bind(manager);
    if (applyMark) {
      manager.applyMarkToContent = (type, content, attrs) =>
        applyMark(type, content, attrs).map((node, i) => {
          const atom = content[i];
          if (!atom?.type || !MARKED_ATOMS.has(atom.type)) return node;
          const mark = attrs ? { type, attrs } : { type };
          return { ...atom, marks: [...(atom.marks ?? []), mark] };
        });
    }
    const render = manager.renderNodesWithMarkBoundaries?.bind(manager);
    if (render) manager.renderNodesWithMarkBoundaries = renderInline(manager, render);
  },
});
