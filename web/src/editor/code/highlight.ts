// Colours for code blocks. The work never runs inside a keystroke's transaction: after a change
// the plugin's view schedules a pass for the next task, which tokenises the blocks that changed
// (results are kept per block node, and an unchanged block keeps its node) and hands the new
// decorations over in a transaction of its own. Until then the old colours are mapped through
// the edit. The highlighter and each grammar are loaded on first need; a block whose grammar is
// still loading shows plain, and one whose grammar fails to load stays plain.
import type { Node as PmNode } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { Decoration, DecorationSet, type EditorView } from '@tiptap/pm/view';
import { grammarOf } from './languages';
import type { CodeHighlighter, Highlighted } from './shiki';

export const codeHighlightKey = new PluginKey<DecorationSet>('codeHighlight');

/** The code blocks of a document with their positions, without entering other text blocks. */
export function codeBlocksOf(doc: PmNode): Array<{ node: PmNode; pos: number }> {
  const out: Array<{ node: PmNode; pos: number }> = [];
  doc.descendants((node, pos) => {
    if (node.type.name === 'codeBlock') out.push({ node, pos });
    return !node.isTextblock && !node.isAtom;
  });
  return out;
}

/** The decorations of one highlighted block at `pos`. */
export function blockDecorations(node: PmNode, pos: number, result: Highlighted): Decoration[] {
  const start = pos + 1;
  const decos = result.tokens.map((t) => Decoration.inline(start + t.from, start + t.to, { class: 'shiki', style: t.style }));
  if (result.blockStyle) decos.push(Decoration.node(pos, pos + node.nodeSize, { style: result.blockStyle }));
  return decos;
}

let shared: Promise<CodeHighlighter> | null = null;
/** The one highlighter of the page, made when the first block needs it. */
function highlighter(): Promise<CodeHighlighter> {
  shared ??= import('./shiki').then((m) => m.createCodeHighlighter());
  shared.catch(() => {
    shared = null;
  });
  return shared;
}

/** A slice of work at a time, so a note with many blocks never holds a frame long. */
const sliceMs = 8;

class HighlightPass {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private readonly results = new WeakMap<PmNode, Highlighted | null>();
  private readonly failed = new Set<string>();
  private tool: CodeHighlighter | null = null;
  private pendingLoads = 0;

  constructor(private readonly view: EditorView) {
    this.schedule();
  }

  schedule(): void {
    if (this.timer !== null || this.pendingLoads > 0) return;
    this.timer = setTimeout(() => {
      this.timer = null;
      this.run();
    }, 0);
  }

  private needs(grammar: string): void {
    if (this.failed.has(grammar)) return;
    this.pendingLoads += 1;
    const done = () => {
      this.pendingLoads -= 1;
      // Once every load asked for is in, the whole document is coloured in one pass.
      if (this.pendingLoads === 0) this.schedule();
    };
    const load = this.tool ? this.tool.load(grammar) : highlighter().then((tool) => {
      this.tool = tool;
      return tool.load(grammar);
    });
    load.then(done, (error: unknown) => {
      console.warn('code highlighting unavailable for', grammar, error);
      this.failed.add(grammar);
      done();
    });
  }

  private run(): void {
    if (this.destroyed) return;
    const state = this.view.state;
    const started = performance.now();
    const decos: Decoration[] = [];
    const wanted = new Set<string>();
    let unfinished = false;
    for (const { node, pos } of codeBlocksOf(state.doc)) {
      const grammar = grammarOf(node.attrs.language as string | null);
      if (!grammar || this.failed.has(grammar)) continue;
      let result = this.results.get(node);
      if (result === undefined) {
        if (!this.tool?.loaded(grammar)) {
          wanted.add(grammar);
          continue;
        }
        if (performance.now() - started > sliceMs) {
          unfinished = true;
          continue;
        }
        try {
          result = this.tool.highlight(node.textContent, grammar);
        } catch (error) {
          console.warn('code highlighting failed', error);
          result = null;
        }
        this.results.set(node, result);
      }
      if (result) decos.push(...blockDecorations(node, pos, result));
    }
    for (const grammar of wanted) this.needs(grammar);
    const current = codeHighlightKey.getState(state);
    if (decos.length > 0 || (current !== undefined && current !== DecorationSet.empty)) {
      this.view.dispatch(state.tr.setMeta(codeHighlightKey, DecorationSet.create(state.doc, decos)).setMeta('addToHistory', false));
    }
    if (unfinished) this.schedule();
  }

  private destroyed = false;
  destroy(): void {
    this.destroyed = true;
    if (this.timer !== null) clearTimeout(this.timer);
  }
}

export function codeHighlightPlugin(): Plugin<DecorationSet> {
  return new Plugin<DecorationSet>({
    key: codeHighlightKey,
    state: {
      init: () => DecorationSet.empty,
      apply: (tr, old) => {
        const given = tr.getMeta(codeHighlightKey) as DecorationSet | undefined;
        if (given) return given;
        return tr.docChanged ? old.map(tr.mapping, tr.doc) : old;
      },
    },
    props: { decorations: (state) => codeHighlightKey.getState(state) ?? null },
    view: (view) => {
      const pass = new HighlightPass(view);
      return {
        update: (v, prev) => {
          if (v.state.doc !== prev.doc) pass.schedule();
        },
        destroy: () => {
          pass.destroy();
        },
      };
    },
  });
}
