// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';

import { blocksAwaitingColours, diagramsPending, waitUntil } from './printRendering';

const noPause = () => Promise.resolve();

describe('waitUntil', () => {
  it('goes on as soon as the check passes, gives up after the last check, and stops when the run ends', async () => {
    let checks = 0;
    expect(await waitUntil(() => ++checks === 3, () => false, { tries: 5, everyMs: 1 }, noPause)).toBe('ready');
    expect(checks).toBe(3);

    checks = 0;
    expect(await waitUntil(() => (checks++, false), () => false, { tries: 4, everyMs: 1 }, noPause)).toBe('gave-up');
    expect(checks).toBe(4);

    let cancelled = false;
    const pause = () => {
      cancelled = true;
      return Promise.resolve();
    };
    expect(await waitUntil(() => false, () => cancelled, { tries: 10, everyMs: 1 }, pause)).toBe('stopped');
  });
});

describe('diagramsPending', () => {
  it.each([
    ['<div class="mermaid-preview"><div class="mermaid-rendering">Rendering diagram…</div></div>', true],
    ['<div class="mermaid-preview"><div class="mermaid-diagram"><svg></svg></div></div>', false],
    ['<div class="mermaid-preview"><div class="mermaid-error" role="status">x</div></div>', false],
    // An empty diagram block keeps its placeholder for good.
    ['<div class="mermaid-preview"><div class="mermaid-empty mermaid-rendering">Click</div></div>', false],
    ['<p class="mermaid-rendering">not a preview</p>', false],
  ])('%s → %s', (html, pending) => {
    const root = document.createElement('div');
    root.innerHTML = html;
    expect(diagramsPending(root)).toBe(pending);
  });
});

describe('blocksAwaitingColours', () => {
  it('waits only for uncoloured blocks of a grammar with some text', () => {
    const blocks = [
      { language: 'py', text: 'print(1)', coloured: false },
      { language: 'py', text: 'print(2)', coloured: true },
      { language: 'text', text: 'plain', coloured: false },
      { language: null, text: 'no language', coloured: false },
      { language: 'klingon', text: 'unknown', coloured: false },
      { language: 'rust', text: '  \n ', coloured: false },
      { language: 'mermaid', text: 'graph TD; A-->B', coloured: false },
      { language: ' TS ', text: 'let a = 1', coloured: false },
    ];
    expect(blocksAwaitingColours(blocks).map((b) => b.text)).toEqual(['print(1)', 'let a = 1']);
  });
});
