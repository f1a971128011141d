// Markdown the editor has no node for — HTML blocks, inline HTML and comments, reference-link
// definitions — is held verbatim in atom nodes and written back byte for byte, so opening and
// saving a note never drops it. The tokenizers sit in front of the reader's own ones.
import { Node } from '@tiptap/core';
import type { MarkedExtension } from 'marked';
import { RAW_BREAK } from './escape';
import { IMG_LINE } from './images';

/** Tokenizers that turn raw HTML and link definitions into `rawBlock` / `rawInline` tokens. */
export function rawMarkdownTokenizers(): MarkedExtension {
  return {
    extensions: [
      {
        name: 'rawBlock',
        level: 'block',
        tokenizer(src, tokens) {
          const html = this.lexer.options.tokenizer?.html(src) ?? undefined;
          // A line holding only an img element is an image node.
          if (html && IMG_LINE.exec(html.raw)?.[0].trim() === html.raw.trim()) return undefined;
          if (html) return { type: 'rawBlock', raw: html.raw };
          const last = tokens.at(-1);
          // A definition cannot interrupt a paragraph; the reader folds it into that paragraph.
          if (last?.type === 'paragraph' || last?.type === 'text') return undefined;
          const def = this.lexer.options.tokenizer?.def(src);
          if (!def) return undefined;
          const links = this.lexer.tokens.links;
          if (!links[def.tag]) links[def.tag] = { href: def.href, title: def.title };
          return { type: 'rawBlock', raw: def.raw };
        },
      },
      {
        name: 'rawInline',
        level: 'inline',
        start: (src) => src.indexOf('<'),
        tokenizer(src) {
          const tag = this.lexer.options.tokenizer?.tag(src);
          if (!tag) return undefined;
          // Underline has its own reader; an img element inside text stays as written (images are blocks).
          if (/^<\/?u>$/i.test(tag.raw)) return undefined;
          return { type: 'rawInline', raw: tag.raw };
        },
      },
    ],
  };
}

const trimEnd = (raw: string): string => raw.replace(/\n+$/, '');

export const RawBlock = Node.create({
  name: 'rawBlock',
  group: 'block',
  atom: true,
  selectable: true,
  addAttributes() {
    return { raw: { default: '' } };
  },
  parseHTML() {
    return [{ tag: 'pre[data-raw-markdown]', getAttrs: (el) => ({ raw: el.textContent }) }];
  },
  renderHTML({ node }) {
    return ['pre', { 'data-raw-markdown': '', class: 'raw-markdown' }, String(node.attrs.raw)];
  },
  markdownTokenName: 'rawBlock',
  parseMarkdown: (token, h) => h.createNode('rawBlock', { raw: token.raw ?? '' }),
  renderMarkdown: (node) => trimEnd(String(node.attrs?.raw ?? '')),
});

export const RawInline = Node.create({
  name: 'rawInline',
  group: 'inline',
  inline: true,
  atom: true,
  addAttributes() {
    return { raw: { default: '' } };
  },
  parseHTML() {
    return [{ tag: 'code[data-raw-markdown]', getAttrs: (el) => ({ raw: el.textContent }) }];
  },
  renderHTML({ node }) {
    return ['code', { 'data-raw-markdown': '', class: 'raw-markdown-inline' }, String(node.attrs.raw)];
  },
  markdownTokenName: 'rawInline',
  parseMarkdown: (token, h) => h.createNode('rawInline', { raw: token.raw ?? '' }),
  // Its line breaks pass the line-start escaping of the text block untouched.
  renderMarkdown: (node) => String(node.attrs?.raw ?? '').replaceAll('\n', RAW_BREAK),
});

interface InlineToken {
  type: string;
  raw: string;
  text?: string;
  tokens?: InlineToken[];
}

const holds = (tokens: InlineToken[] | undefined, type: string): boolean =>
  (tokens ?? []).some((t) => t.type === type || holds(t.tokens, type));

const ATTRIBUTE = String.raw`\s+[A-Za-z_:][A-Za-z0-9_.:-]*(?:\s*=\s*(?:[^\s"'=<>\x60]+|'[^']*'|"[^"]*"))?`;
/** Inline HTML and autolinks, which bind tighter than a link's brackets. */
const TAG = new RegExp(
  [
    String.raw`<[A-Za-z][A-Za-z0-9-]*(?:${ATTRIBUTE})*\s*\/?>`,
    String.raw`<\/[A-Za-z][A-Za-z0-9-]*\s*>`,
    String.raw`<!-->|<!--->|<!--[\s\S]*?-->`,
    String.raw`<\?[\s\S]*?\?>`,
    String.raw`<![A-Za-z][^>]*>`,
    String.raw`<!\[CDATA\[[\s\S]*?\]\]>`,
    String.raw`<[A-Za-z][A-Za-z0-9+.-]{1,31}:[^\s<>]*>`,
    String.raw`<[A-Za-z0-9.!#$%&'*+/=?^_\x60{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*>`,
  ].join('|'),
  'y',
);

/** Whether a "<" in the link's text opens HTML or an autolink that runs past the text's end. */
function tagCrossesText(link: InlineToken, rest: string): boolean {
  const text = link.text ?? '';
  if (!text.includes('<')) return false;
  const source = link.raw + rest;
  const textStart = link.raw.indexOf(text);
  if (textStart < 0) return false;
  for (let at = text.indexOf('<'); at >= 0; at = text.indexOf('<', at + 1)) {
    TAG.lastIndex = textStart + at;
    const m = TAG.exec(source);
    if (m && at + m[0].length > text.length) return true;
  }
  return false;
}

/** Whether a token means something the document cannot hold as the reader has it. */
function unreadable(t: { type: string; raw: string; text?: string; tokens?: InlineToken[] }, rest: () => string): boolean {
  switch (t.type) {
    // One mark cannot hold another of its kind.
    case 'em':
    case 'strong':
    case 'del':
      return holds(t.tokens, t.type);
    // A link holds text and no other link; HTML inside its text ends it.
    case 'link':
      return !t.tokens?.length || holds(t.tokens, 'link') || tagCrossesText(t, rest());
    default:
      return false;
  }
}

/**
 * Inline tokens with every construct the document cannot hold as written (a mark inside a mark
 * of its kind, a link inside a link or without text, a link the reader took across inline HTML)
 * kept as its Markdown, so the note is written back as it was read.
 */
export function keepUnreadable<T extends { type: string; raw: string }>(tokens: T[]): T[] {
  if (!tokens.some((t) => t.type === 'em' || t.type === 'strong' || t.type === 'del' || t.type === 'link')) return tokens;
  return tokens.map((t, i) => {
    const rest = () => tokens.slice(i + 1).map((n) => n.raw).join('');
    return unreadable(t, rest) ? ({ type: 'rawInline', raw: t.raw } as unknown as T) : t;
  });
}
