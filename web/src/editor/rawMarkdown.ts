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
