// Underline is written "++text++" (read also from <u>…</u>, the form other editors write).
import Underline from '@tiptap/extension-underline';

export const PlusUnderline = Underline.extend({
  renderMarkdown: (node, h) => `++${h.renderChildren(node)}++`,
  markdownTokenizer: {
    name: 'underline',
    level: 'inline',
    start: (src: string) => {
      const plus = src.indexOf('++');
      const tag = src.toLowerCase().indexOf('<u>');
      if (plus < 0) return tag;
      return tag < 0 ? plus : Math.min(plus, tag);
    },
    tokenize(src, _tokens, lexer) {
      const m = /^\+\+(?=\S)([\s\S]*?\S)\+\+/.exec(src) ?? /^<u>([\s\S]*?)<\/u>/i.exec(src);
      if (!m) return undefined;
      const inner = m[1] ?? '';
      return { type: 'underline', raw: m[0], text: inner, tokens: lexer.inlineTokens(inner) };
    },
  },
});
