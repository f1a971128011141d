// Block and inline formulas: "$$\nformula\n$$" and "$formula$" in Markdown, drawn with KaTeX
// (errors in the text colour, never thrown, untrusted commands off). Clicking a formula in an
// editable editor swaps it for a text area; Enter commits, Escape restores, leaving commits.
import { InputRule, Node, type Editor } from '@tiptap/core';
import katex from 'katex';
// Its style sheet lays the formula out and hides the MathML copy kept for screen readers.
import 'katex/dist/katex.min.css';
import { startInParagraph } from './blockScope';

function renderFormula(el: HTMLElement, latex: string, display: boolean): void {
  try {
    katex.render(latex, el, { displayMode: display, throwOnError: true, trust: false, errorColor: 'currentColor' });
    el.classList.remove(display ? 'block-math-error' : 'inline-math-error');
  } catch {
    el.textContent = latex;
    el.classList.add(display ? 'block-math-error' : 'inline-math-error');
  }
}

function mathView(display: boolean) {
  return ({ node, editor, getPos }: { node: { attrs: Record<string, unknown> }; editor: Editor; getPos: () => number | undefined }) => {
    const dom = document.createElement(display ? 'div' : 'span');
    dom.className = display ? 'block-math' : 'inline-math';
    let latex = typeof node.attrs.latex === 'string' ? node.attrs.latex : '';
    const show = () => { renderFormula(dom, latex, display); };
    const edit = () => {
      if (!editor.isEditable || dom.querySelector('textarea')) return;
      const area = document.createElement('textarea');
      area.rows = display ? 3 : 1;
      area.spellcheck = false;
      area.value = latex;
      dom.replaceChildren(area);
      let done = false;
      const finish = (commit: boolean) => {
        if (done) return;
        done = true;
        const pos = getPos();
        const next = area.value.trim();
        if (commit && typeof pos === 'number' && next !== latex) {
          editor.view.dispatch(editor.state.tr.setNodeMarkup(pos, undefined, { latex: next }));
        } else show();
        editor.commands.focus();
      };
      area.addEventListener('keydown', (e) => {
        if (e.key === 'Escape') {
          e.preventDefault();
          finish(false);
        } else if (e.key === 'Enter' && (display || !e.shiftKey)) {
          e.preventDefault();
          finish(true);
        }
      });
      area.addEventListener('blur', () => { finish(true); });
      area.focus();
      area.setSelectionRange(area.value.length, area.value.length);
    };
    dom.addEventListener('click', edit);
    show();
    if (latex === '') queueMicrotask(edit);
    return {
      dom,
      update: (next: { type: unknown; attrs: Record<string, unknown> }) => {
        if (next.type !== (node as unknown as { type: unknown }).type) return false;
        latex = typeof next.attrs.latex === 'string' ? next.attrs.latex : '';
        if (!dom.querySelector('textarea')) show();
        return true;
      },
      stopEvent: (e: Event) => e.target instanceof HTMLTextAreaElement,
      ignoreMutation: () => true,
    };
  };
}

export const BlockMath = Node.create({
  name: 'blockMath',
  group: 'block',
  atom: true,
  addAttributes() {
    return { latex: { default: '' } };
  },
  parseHTML() {
    return [{ tag: 'div[data-latex]', getAttrs: (el) => ({ latex: (el).getAttribute('data-latex') ?? '' }) }];
  },
  renderHTML({ node }) {
    return ['div', { 'data-latex': String(node.attrs.latex), class: 'block-math' }];
  },
  addNodeView() {
    return mathView(true) as never;
  },
  markdownTokenName: 'blockMath',
  markdownTokenizer: {
    name: 'blockMath',
    level: 'block',
    // Where a later line starts with "$$", so one inside a paragraph never cuts it.
    start: (src: string) => {
      const at = startInParagraph(src, /\n {0,3}\$\$/);
      return at < 0 ? -1 : src.indexOf('$', at);
    },
    tokenize(src) {
      const m = /^ {0,3}\$\$[ \t]*\n?([^$]*?)\n?[ \t]*\$\$[ \t]*(?:\n|$)/.exec(src);
      if (!m) return undefined;
      return { type: 'blockMath', raw: m[0], text: (m[1] ?? '').trim() };
    },
  },
  parseMarkdown: (token, h) => h.createNode('blockMath', { latex: token.text ?? '' }),
  renderMarkdown: (node) => `$$\n${String(node.attrs?.latex ?? '')}\n$$`,
  addInputRules() {
    return [
      new InputRule({
        find: /^\$\$([^$]+)\$\$$/,
        handler: ({ range, match, chain }) => {
          chain().deleteRange(range).insertContent({ type: 'blockMath', attrs: { latex: (match[1] ?? '').trim() } }).run();
        },
      }),
    ];
  },
});

export const InlineMath = Node.create({
  name: 'inlineMath',
  group: 'inline',
  inline: true,
  atom: true,
  addAttributes() {
    return { latex: { default: '' } };
  },
  parseHTML() {
    return [{ tag: 'span[data-latex]', getAttrs: (el) => ({ latex: (el).getAttribute('data-latex') ?? '' }) }];
  },
  renderHTML({ node }) {
    return ['span', { 'data-latex': String(node.attrs.latex), class: 'inline-math' }];
  },
  addNodeView() {
    return mathView(false) as never;
  },
  markdownTokenName: 'inlineMath',
  markdownTokenizer: {
    name: 'inlineMath',
    level: 'inline',
    start: (src: string) => src.indexOf('$'),
    tokenize(src) {
      const m = /^\$(?!\$)([^$\n]+?)\$(?!\$)/.exec(src);
      if (!m) return undefined;
      return { type: 'inlineMath', raw: m[0], text: m[1] ?? '' };
    },
  },
  parseMarkdown: (token, h) => h.createNode('inlineMath', { latex: token.text ?? '' }),
  renderMarkdown: (node) => `$${String(node.attrs?.latex ?? '')}$`,
  addInputRules() {
    return [
      new InputRule({
        find: /(?<![\\$])\$([^$]+)\$$/,
        handler: ({ range, match, chain }) => {
          chain().deleteRange(range).insertContent({ type: 'inlineMath', attrs: { latex: (match[1] ?? '').trim() } }).run();
        },
      }),
    ];
  },
});
