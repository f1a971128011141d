// Loading a note body into the rich editor and writing it back as Markdown. The reader is
// marked (GFM, single line breaks as hard breaks) behind the editor's Markdown extension; wiki
// links become Markdown links and task statuses a private mark before it reads.
import { Extension, type Editor, type JSONContent } from '@tiptap/core';
import { Marked, type Token } from 'marked';
import { blockRuleGuards } from './blockScope';
import { escapeText, RAW_BREAK } from './escape';
import { convertWikiLinks } from './links';
import { rawMarkdownTokenizers } from './rawMarkdown';
import { markTaskStatuses } from './tasks';

const ENTITY = /&(?:#\d{1,7}|#[xX][0-9a-fA-F]{1,6}|[A-Za-z][A-Za-z0-9]{1,31});/g;

/** One character reference as the character it names (kept as written when it names none). */
function decodeEntity(ref: string): string {
  const el = document.createElement('span');
  el.innerHTML = ref;
  const text = el.textContent;
  return text === '' ? ref : text;
}

/**
 * Text tokens with every character reference decoded ("&copy;" is "©" in the document). The
 * editor's own reading decodes "&amp;" once more, so a literal "&" goes on as "&amp;".
 */
const KEPT = new Set(['&amp;', '&lt;', '&gt;', '&quot;']);

function decodeTextEntities(token: Token): void {
  const t = token as { type: string; href?: unknown; title?: unknown; text?: unknown; tokens?: unknown[] };
  if (t.type === 'link' || t.type === 'image') {
    if (typeof t.href === 'string') t.href = t.href.replace(ENTITY, decodeEntity);
    if (typeof t.title === 'string') t.title = t.title.replace(ENTITY, decodeEntity);
    return;
  }
  if (t.type !== 'text' || t.tokens?.length || typeof t.text !== 'string' || !t.text.includes('&')) return;
  const plain = t.text.replace(ENTITY, (ref: string) => (KEPT.has(ref) ? ref : decodeEntity(ref)));
  t.text = plain.replace(/&(?!amp;|lt;|gt;|quot;)/g, '&amp;');
}

/** A reader of its own per editor, so tokenizers never pile up in a shared instance. */
export function createReader(): Marked {
  const reader = new Marked({ gfm: true, breaks: true });
  reader.use(blockRuleGuards());
  reader.use(rawMarkdownTokenizers());
  reader.use({ walkTokens: decodeTextEntities });
  return reader;
}

/** The Markdown the reader is given for a body: wiki links converted, statuses marked. */
export function prepareBody(body: string, notes: readonly string[]): string {
  return markTaskStatuses(convertWikiLinks(body, notes));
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
}

/**
 * Replaces the editor's document by the body (no save is triggered by this); `shown` is the
 * document shown now when only the first piece of the body is.
 */
export function loadMarkdown(editor: Editor, body: string, notes: readonly string[], shown?: JSONContent): void {
  const storage = editor.storage.markdownText as MarkdownTextStorage | undefined;
  storage?.pendingLoad?.cancel();
  editor.commands.setContent(shown ?? prepareBody(body, notes), { contentType: 'markdown', emitUpdate: false });
  if (storage) storage.trailingBreaks = trailingBreaks(body);
}

/** The run of line breaks (LF or CR LF) the text ends with. */
export function trailingBreaks(text: string): string {
  let start = text.length;
  while (start > 0 && (text[start - 1] === '\n' || (text[start - 1] === '\r' && text[start] === '\n'))) start--;
  return text.slice(start);
}

/** The editor's document as the body's Markdown, ending with the line breaks the body ended with. */
export function writeMarkdown(editor: Editor): string {
  (editor.storage.markdownText as MarkdownTextStorage | undefined)?.pendingLoad?.finish();
  // The trailing empty paragraph the editor keeps for typing is no block of the note.
  const text = editor.getMarkdown().replaceAll(RAW_BREAK, '\n').replace(/\n+$/, '');
  const storage = editor.storage.markdownText as MarkdownTextStorage | undefined;
  return text + (storage?.trailingBreaks ?? '');
}

/** Callout markers "[!type]" and footnote markers "[^id]" are written as they are, unescaped. */
export function unescapeMarkers(text: string): string {
  return text.replace(/\\\[([!^][^\s\\\]^]+)\\\]/g, '[$1]');
}

interface TextEncoder {
  codeTypes?: Set<string>;
  encodeTextForMarkdown?: (text: string, node: { marks?: Array<string | { type: string }> }, parent?: { type?: string }) => string;
}

/** Text escaping of the writer: backslashes where syntax would start, the markers other programs read left readable. */
export const MarkdownText = Extension.create<unknown, MarkdownTextStorage>({
  name: 'markdownText',
  addStorage() {
    return { trailingBreaks: '', pendingLoad: null };
  },
  onBeforeCreate() {
    const manager = this.editor.markdown as unknown as TextEncoder | undefined;
    if (!manager?.encodeTextForMarkdown) return;
    manager.encodeTextForMarkdown = (text, node, parent) => {
      const code = manager.codeTypes ?? new Set<string>();
      const inCode =
        (parent?.type != null && code.has(parent.type)) ||
        (node.marks ?? []).some((m) => code.has(typeof m === 'string' ? m : m.type));
      return inCode ? text : unescapeMarkers(escapeText(text));
    };
  },
});
