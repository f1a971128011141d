// The writer's side of the text blocks and code blocks: their Markdown is escaped so that the
// note read back is the note written (a "# " typed at a line start stays text, code holding
// "```" gets a longer fence).
import CodeBlock from '@tiptap/extension-code-block';
import Heading from '@tiptap/extension-heading';
import Paragraph from '@tiptap/extension-paragraph';
import { codeFence, escapeBlockLines, escapeHeadingText } from './escape';

export const SafeParagraph = Paragraph.extend({
  renderMarkdown(node, h, ctx) {
    return escapeBlockLines(this.parent?.(node, h, ctx) ?? '');
  },
});

export const SafeHeading = Heading.extend({
  renderMarkdown(node, h) {
    const level = Math.min(6, Math.max(1, Number(node.attrs?.level ?? 1) || 1));
    if (!node.content) return '';
    const text = escapeHeadingText(h.renderChildren(node.content));
    return `${'#'.repeat(level)} ${text}`;
  },
});

export const SafeCodeBlock = CodeBlock.extend({
  renderMarkdown(node, h) {
    const language = typeof node.attrs?.language === 'string' ? node.attrs.language : '';
    const code = node.content ? h.renderChildren(node.content) : '';
    const fence = codeFence(code, language);
    return `${fence}${language}\n${code}\n${fence}`;
  },
});
