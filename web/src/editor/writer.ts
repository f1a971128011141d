// The writer's side of the text blocks and code blocks: their Markdown is escaped so that the
// note read back is the note written (a "# " typed at a line start stays text, code holding
// "```" gets a longer fence).
import Blockquote from '@tiptap/extension-blockquote';
import CodeBlock from '@tiptap/extension-code-block';
import Heading from '@tiptap/extension-heading';
import type { JSONContent, MarkdownRendererHelpers, MarkdownToken, RenderContext } from '@tiptap/core';
import { BulletList, ListItem, OrderedList } from '@tiptap/extension-list';
import Paragraph from '@tiptap/extension-paragraph';
import { CODE_TAB } from './codeLines';
import { codeFence, escapeBlockLines, escapeHeadingText } from './escape';

interface JsonNode { type?: string; text?: string; marks?: Array<{ type: string }>; content?: JsonNode[] }

const inCodeSpan = (node: JsonNode): boolean => (node.marks ?? []).some((m) => m.type === 'code');

/** Blanks at the start of a paragraph line are indentation, not text (the reader keeps them). */
function trimLineStarts(content: JsonNode[]): JsonNode[] {
  const out: JsonNode[] = [];
  let lineStart = true;
  for (const child of content) {
    if (lineStart && child.type === 'text' && typeof child.text === 'string' && !inCodeSpan(child)) {
      const text = child.text.replace(/^[ \t]+/, '');
      if (text === '') continue;
      out.push({ ...child, text });
    } else out.push(child);
    lineStart = child.type === 'hardBreak';
  }
  return out;
}

interface InlineToken { type: string; raw: string; tokens?: InlineToken[] }

const holdsImage = (t: InlineToken): boolean => t.type === 'image' || (t.tokens ?? []).some(holdsImage);

/**
 * Images are blocks: one standing alone in a paragraph becomes an image node; one inside text is
 * an inline image, and one inside a link is kept as written, so the paragraph is not split.
 */
function keepInlineImages(tokens: InlineToken[]): InlineToken[] {
  if (tokens.length === 1 && tokens[0]?.type === 'image') return tokens;
  return tokens.map((t) => (t.type === 'image' ? { ...t, type: 'inlineImage' } : holdsImage(t) ? { type: 'rawInline', raw: t.raw } : t));
}

/**
 * Blanks at the end of a paragraph line are no text either: before a line break they are part
 * of the break, at the paragraph's end nothing. The reader leaves one at times, which the writer
 * would put before its own break, and the note read again would have lost it.
 */
function trimLineEnds(content: JsonNode[]): JsonNode[] {
  const out: JsonNode[] = [];
  for (const [i, child] of content.entries()) {
    const next = content[i + 1];
    const lineEnd = next === undefined || next.type === 'hardBreak';
    if (lineEnd && child.type === 'text' && typeof child.text === 'string' && !inCodeSpan(child)) {
      const text = child.text.replace(/[ \t]+$/, '');
      if (text !== '') out.push({ ...child, text });
    } else out.push(child);
  }
  return out;
}

export const SafeParagraph = Paragraph.extend({
  parseMarkdown(token, h) {
    if (Array.isArray(token.tokens)) token.tokens = keepInlineImages(token.tokens as InlineToken[]);
    const parsed = this.parent?.(token, h);
    if (parsed && !Array.isArray(parsed) && 'type' in parsed && parsed.type === 'paragraph' && parsed.content) {
      return { ...parsed, content: trimLineEnds(trimLineStarts(parsed.content)) };
    }
    return parsed ?? [];
  },
  renderMarkdown(node, h, ctx) {
    return escapeBlockLines(this.parent?.(node, h, ctx) ?? '');
  },
});

export const SafeHeading = Heading.extend({
  // A heading holds text only: an image in it is kept as written.
  parseMarkdown(token, h) {
    if (Array.isArray(token.tokens)) token.tokens = (token.tokens as InlineToken[]).map((t) => (holdsImage(t) ? { type: 'rawInline', raw: t.raw } : t));
    return this.parent?.(token, h) ?? [];
  },
  renderMarkdown(node, h) {
    const level = Math.min(6, Math.max(1, Number(node.attrs?.level ?? 1) || 1));
    const marker = '#'.repeat(level);
    if (!node.content?.length) return marker;
    const inline = h.renderChildren(node.content);
    // A heading holding line breaks can only be written in the underlined form (levels 1 and 2).
    if (inline.includes('\n') && level <= 2) {
      const lines = escapeBlockLines(inline);
      return `${lines}\n${level === 1 ? '===' : '---'}`;
    }
    return `${marker} ${escapeHeadingText(inline)}`;
  },
});

/**
 * The code of a fence indented by one to three spaces: that many spaces (or fewer, where a line
 * has fewer) come off every line. Null for any other block, whose text the reader has right.
 */
export function fencedText(raw: string): string | null {
  const open = /^( {1,3})(`{3,}|~{3,})/.exec(raw);
  if (!open) return null;
  const fence = open[2] ?? '';
  const lines = raw.split('\n').slice(1);
  if (lines.at(-1) === '') lines.pop();
  const close = new RegExp(`^ {0,3}${fence[0] === '`' ? '`' : '~'}{${String(fence.length)},}[ \\t]*$`);
  const last = lines.at(-1);
  if (last !== undefined && close.test(last)) lines.pop();
  const indent = new RegExp(`^ {0,${String(open[1]?.length ?? 0)}}`);
  return lines.map((line) => line.replace(indent, '')).join('\n');
}

/**
 * Code as the note has it. Tabs stood in for while reading are tabs again, and a "[/]" or "[-]"
 * box the status marking took for a task (it does not know indented code) is written as it was.
 */
function asWrittenInCode(code: string): string {
  return code
    .replaceAll(CODE_TAB, '\t')
    .replace(/\[ \]([ \t])\uE000([dc])/g, (_m, sp: string, c: string) => `[${c === 'c' ? '-' : '/'}]${sp}`);
}

export const SafeCodeBlock = CodeBlock.extend({
  // Every block code token is a code block, fences indented by one to three spaces included.
  parseMarkdown: (token, h) => {
    const language = typeof token.lang === 'string' && token.lang !== '' ? token.lang : null;
    const read = typeof token.raw === 'string' ? (fencedText(token.raw) ?? token.text) : token.text;
    const text = typeof read === 'string' ? asWrittenInCode(read) : read;
    return h.createNode('codeBlock', { language }, text ? [h.createTextNode(text)] : []);
  },
  renderMarkdown(node, h) {
    const language = typeof node.attrs?.language === 'string' ? node.attrs.language : '';
    const code = node.content ? h.renderChildren(node.content) : '';
    const fence = codeFence(code, language);
    return `${fence}${language}\n${code}\n${fence}`;
  },
});

type RenderFn = (node: JSONContent, h: MarkdownRendererHelpers, ctx: RenderContext) => string;

/**
 * A list item with every line of its first block indented to the item's content, so a code block
 * or a quote there stays inside the item, and kept Markdown after a paragraph set off by a blank
 * line (a definition cannot interrupt a paragraph).
 */
function indentedListItem(render: RenderFn): RenderFn {
  return (whole, h, ctx) => {
    const node = withoutLeadingEmptyParagraph(whole);
    const blocks = node.content ?? [];
    const first = blocks[0];
    const start = Number((ctx.meta?.parentAttrs as { start?: unknown } | undefined)?.start);
    // The marker is the list's start plus the item's index (a list from 0 included), then ". ".
    const number = (Number.isFinite(start) ? start : 1) + ctx.index;
    const width = ctx.parentType === 'orderedList' ? String(number).length + 2 : 2;
    const pad = ' '.repeat(width);
    const helpers: MarkdownRendererHelpers = {
      ...h,
      renderChildren: (nodes, separator) => {
        const out = h.renderChildren(nodes, separator);
        if (!Array.isArray(nodes) || nodes.length !== 1 || nodes[0] !== first) return out;
        return out.split('\n').map((line, i) => (i === 0 || line === '' ? line : pad + line)).join('\n');
      },
    };
    const renderChild = h.renderChild;
    if (renderChild) {
      helpers.renderChild = (child, index) => {
        const out = renderChild(child, index);
        const prev = blocks[index - 1];
        return child.type === 'rawBlock' && prev?.type === 'paragraph' && prev.content?.length ? `\n${out}` : out;
      };
    }
    return render(node, helpers, ctx);
  };
}

/**
 * An item that opens with another block (a list, a code block, a heading) holds an empty
 * paragraph before it, as every item starts with a paragraph: that block is written on the
 * marker's line, which reads back as the same item. A rule stays on the next line: on the
 * marker's line ("- ---") it would be read as a rule across the list.
 */
function withoutLeadingEmptyParagraph(node: JSONContent): JSONContent {
  const [first, second] = node.content ?? [];
  if (first?.type !== 'paragraph' || first.content?.length || !second) return node;
  if (second.type === 'paragraph' || second.type === 'horizontalRule') return node;
  return { ...node, content: node.content?.slice(1) };
}

/**
 * The blocks of a list item, the lines of a tight item as paragraphs like any other block. A task
 * box the task list did not take (an ordered item's "[ ] ") has no node here: it is kept as written
 * at the start of the item's text.
 */
function itemBlocks(tokens: MarkdownToken[]): MarkdownToken[] {
  const blocks = tokens.map((t) => (t.type === 'text' && Array.isArray(t.tokens) ? { ...t, type: 'paragraph' } : t));
  const box = blocks[0];
  if (box?.type !== 'checkbox') return blocks;
  const kept = { type: 'rawInline', raw: box.raw ?? '' };
  const next = blocks[1];
  if (next?.type !== 'paragraph') return [{ type: 'paragraph', raw: kept.raw, tokens: [kept] }, ...blocks.slice(1)];
  return [{ ...next, tokens: [kept, ...(next.tokens ?? [])] }, ...blocks.slice(2)];
}

const RESTORED = Symbol('restored');

interface CodeToken { type: string; raw?: string; codeBlockStyle?: string; text?: string; tokens?: CodeToken[]; items?: CodeToken[]; nestedTokens?: CodeToken[]; [RESTORED]?: true }

/**
 * One line of indented code as the note has it: `line` is the source line, `read` what the reader
 * made of it (every tab of an item's later lines widened to four spaces, then the indentation
 * cut). Null when `read` is not what is left of the line after cutting container indentation.
 */
function codeLineAsWritten(line: string, read: string): string | null {
  const wide = line.replaceAll('\t', '    ');
  if (!wide.endsWith(read)) return null;
  const cut = wide.length - read.length;
  let at = 0;
  let col = 0;
  while (col < cut && at < line.length) {
    const c = line[at];
    // Only indentation and quote markers stand before the code.
    if (c !== ' ' && c !== '\t' && c !== '>') return null;
    col += c === '\t' ? 4 : 1;
    at += 1;
  }
  // A tab half inside the indentation leaves its other half as spaces, as in the code read.
  return ' '.repeat(col - cut) + line.slice(at);
}

/**
 * The reader widens every tab on an item's later lines to four spaces, code included: each
 * indented code block inside the item gets its tabs back from the item's source lines (blocks
 * in source order, each found after the one before). A block whose lines cannot be found is left
 * as read.
 */
export function restoreItemCodeTabs(raw: string, tokens: readonly CodeToken[]): void {
  if (!raw.includes('\t')) return;
  const lines = raw.split('\n');
  let from = 0;
  const restore = (code: CodeToken) => {
    const read = (code.text ?? '').split('\n');
    for (let start = from; start + read.length <= lines.length; start += 1) {
      const kept: string[] = [];
      for (const [j, r] of read.entries()) {
        const line = codeLineAsWritten(lines[start + j] ?? '', r);
        if (line === null) break;
        kept.push(line);
      }
      if (kept.length !== read.length) continue;
      code.text = kept.join('\n');
      code[RESTORED] = true;
      from = start + read.length;
      return;
    }
  };
  let spanFrom = 0;
  const restoreSpan = (span: CodeToken) => {
    const read = span.raw ?? '';
    if (read.includes('\n') || !read.includes('    ')) return;
    // The span as written: each run of blanks may hold tabs, and widens to the run read.
    const pattern = new RegExp(read.split(/ +/).map((piece) => piece.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('[ \\t]+'), 'g');
    pattern.lastIndex = spanFrom;
    for (let m = pattern.exec(raw); m; m = pattern.exec(raw)) {
      if (m[0].replaceAll('\t', '    ') !== read) continue;
      const fence = /^`+/.exec(m[0])?.[0].length ?? 1;
      let text = m[0].slice(fence, -fence);
      if (/[^ ]/.test(text) && text.startsWith(' ') && text.endsWith(' ')) text = text.slice(1, -1);
      span.text = text;
      span[RESTORED] = true;
      spanFrom = m.index + m[0].length;
      return;
    }
  };
  const visit = (list: readonly CodeToken[]) => {
    for (const t of list) {
      if (t.type === 'code' && t.codeBlockStyle === 'indented') {
        if (!t[RESTORED]) restore(t);
      } else if (t.type === 'codespan') {
        if (!t[RESTORED]) restoreSpan(t);
      } else {
        if (t.items) visit(t.items);
        if (t.tokens) visit(t.tokens);
        // A task item read by the task list's own rule keeps the blocks under it here.
        if (t.nestedTokens) visit(t.nestedTokens);
      }
    }
  };
  visit(tokens);
}

/**
 * A list item is read block by block through the block rules: an empty item holds an empty
 * paragraph, a list opening on the item's line ("- 2. foo") is a list, and a heading that opens
 * the item stays a heading, after the empty paragraph every item starts with.
 */
export const SafeListItem = ListItem.extend({
  parseMarkdown(token, h) {
    if (token.type !== 'list_item') return [];
    restoreItemCodeTabs(token.raw ?? '', (token.tokens ?? []) as CodeToken[]);
    const blocks = itemBlocks(token.tokens ?? []);
    const content = (h.parseBlockChildren ?? h.parseChildren)(blocks);
    const lead = content[0]?.type === 'paragraph' ? [] : [{ type: 'paragraph', content: [] }];
    return { type: 'listItem', content: [...lead, ...content] };
  },
  renderMarkdown(node, h, ctx) {
    const render = this.parent;
    return render ? indentedListItem(render)(node, h, ctx) : '';
  },
});

/**
 * Ordered lists are read by the reader's own list rules (the same as for bullet lists), which
 * follow item indentation, code inside items and lazy lines.
 */
export const SafeOrderedList = OrderedList.extend({
  markdownTokenizer: { name: 'orderedList', level: 'block', start: () => -1, tokenize: () => undefined },
  // Its items are read by the list item's own rule, as those of a bullet list; a list may start at 0.
  parseMarkdown(token, h) {
    if (token.type !== 'list' || !token.ordered) return [];
    const start = typeof token.start === 'number' ? token.start : 1;
    const content = h.parseChildren(token.items ?? []);
    return start === 1 ? { type: 'orderedList', content } : { type: 'orderedList', attrs: { start }, content };
  },
  // Right after another ordered list it takes ")" markers, or the two would be read as one list.
  renderMarkdown(node, h, ctx) {
    let out = this.parent?.(node, h, ctx) ?? '';
    if (Number(node.attrs?.start) === 0) out = out.replace(/^(\d+)\. /gm, (_m, n: string) => `${String(Number(n) - 1)}. `);
    // A list from another number than 1 cannot interrupt a paragraph: after an item's paragraph
    // it is set off by a blank line, or it would be read as more of that paragraph.
    const start = Number(node.attrs?.start ?? 1);
    const inItem = ctx.parentType === 'listItem' || ctx.parentType === 'taskItem';
    if (start !== 1 && inItem && ctx.previousNode?.type === 'paragraph') out = `\n${out}`;
    return ctx.previousNode?.type === 'orderedList' ? out.replace(/^(\d+)\. /gm, '$1) ') : out;
  },
});

/** Right after another bullet list a bullet list takes "*" markers, or the two would be read as one. */
export const SafeBulletList = BulletList.extend({
  renderMarkdown(node, h, ctx) {
    const out = this.parent?.(node, h, ctx) ?? '';
    const prev = ctx.previousNode?.type;
    return prev === 'bulletList' || prev === 'taskList' ? out.replace(/^- /gm, '* ') : out;
  },
});

/** An empty quote (">" alone) is a quote holding an empty paragraph, not nothing. */
export const SafeBlockquote = Blockquote.extend({
  parseMarkdown(token, h) {
    const parsed = this.parent?.(token, h);
    if (parsed && !Array.isArray(parsed) && 'type' in parsed && parsed.type === 'blockquote' && !parsed.content?.length) {
      return { ...parsed, content: [{ type: 'paragraph' }] };
    }
    return parsed ?? [];
  },
});
