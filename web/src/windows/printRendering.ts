// What the print view waits for after pictures and fonts: diagrams being drawn and code blocks
// whose colours are still coming. Both arrive a while after the note is put into the editor
// (the diagram module and each grammar load on first use), and a page printed before then
// would carry "Rendering diagram…" and uncoloured code. Each wait is bounded, so a diagram that
// never finishes or a grammar that never loads only delays the report, by at most 4 s each.
import type { Editor } from '@tiptap/core';

import { codeBlocksOf } from '../editor/code/highlight';
import { grammarOf, isMermaid } from '../editor/code/languages';

export interface Checks {
  tries: number;
  everyMs: number;
}

export const diagramChecks: Checks = { tries: 16, everyMs: 250 };
export const highlightChecks: Checks = { tries: 40, everyMs: 100 };

export type WaitEnd = 'ready' | 'stopped' | 'gave-up';

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** Checks `ready` up to `tries` times, `everyMs` apart, unless `stop` says the run is over. */
export async function waitUntil(ready: () => boolean, stop: () => boolean, { tries, everyMs }: Checks, pause = sleep): Promise<WaitEnd> {
  for (let i = 0; i < tries; i++) {
    if (stop()) return 'stopped';
    if (ready()) return 'ready';
    await pause(everyMs);
  }
  return stop() ? 'stopped' : 'gave-up';
}

/** Whether a diagram inside `root` is still being drawn. The placeholder of an empty diagram
 *  block shares the look of the drawing message but is never replaced, so it is not waited for. */
export const diagramsPending = (root: ParentNode): boolean => root.querySelector('.mermaid-preview .mermaid-rendering:not(.mermaid-empty)') !== null;

export interface CodeBlockState {
  language: string | null;
  text: string;
  /** Whether the block's element holds any coloured token yet. */
  coloured: boolean;
}

/** The blocks that will be coloured but are not yet: a grammar other than plain text, some
 *  text that is not blank, and no coloured token so far. Diagram blocks are drawn, not coloured. */
export function blocksAwaitingColours(blocks: readonly CodeBlockState[]): CodeBlockState[] {
  return blocks.filter((b) => !isMermaid(b.language) && grammarOf(b.language) !== null && b.text.trim() !== '' && !b.coloured);
}

function codeBlockStates(editor: Editor): CodeBlockState[] {
  return codeBlocksOf(editor.state.doc).map(({ node, pos }) => {
    const element = editor.view.nodeDOM(pos);
    return {
      language: (node.attrs.language as string | null) ?? null,
      text: node.textContent,
      coloured: element instanceof Element && element.querySelector('.shiki') !== null,
    };
  });
}

/** Waits until the editor's diagrams are drawn and its code is coloured, or until the checks
 *  run out: what is rendered by then is what gets printed. */
export async function waitForRendering(editor: Editor, cancelled: () => boolean): Promise<void> {
  const stop = () => cancelled() || editor.isDestroyed;
  if ((await waitUntil(() => !diagramsPending(editor.view.dom), stop, diagramChecks)) === 'stopped') return;
  await waitUntil(() => blocksAwaitingColours(codeBlockStates(editor)).length === 0, stop, highlightChecks);
}
