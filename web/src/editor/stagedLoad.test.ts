// @vitest-environment happy-dom
import { createRequire } from 'node:module';
import type { Editor } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import { loadMarkdown, prepareBody, writeMarkdown } from './markdown';
import { loadMarkdownInStages, stageCuts } from './stagedLoad';
import { makeEditor as makeTestEditor } from './testEditor';

// Every editor made here is destroyed after its test, so that no view's timer runs after the
// test DOM is gone.
const made: Editor[] = [];
function makeEditor(): Editor {
  const editor = makeTestEditor();
  made.push(editor);
  return editor;
}
afterEach(() => {
  for (const editor of made.splice(0)) editor.destroy();
});

const require = createRequire(import.meta.url);
const examples = (require('commonmark-spec') as { tests: Array<{ markdown: string; number: number }> }).tests;

/** A staged load whose later stages run when the test says so. */
function staged(body: string, first = 1, later = 1) {
  const editor = makeEditor();
  const queue: Array<() => void> = [];
  loadMarkdownInStages(editor, body, [], { first, later, schedule: (run) => queue.push(run) });
  const runAll = () => {
    while (queue.length) queue.shift()?.();
  };
  return { editor, queue, runAll };
}

function whole(body: string) {
  const editor = makeEditor();
  loadMarkdown(editor, body, []);
  return editor;
}

const mixed = [
  '# Title\n\nfirst paragraph\n\n```\ncode\n\nstill code\n```\n\nafter code\n\n$$\nx\n\ny\n$$\n\nafter math',
  '- one\n\n- two\n\nnot a list\n\n> quote\n\n> another\n\n<!--\ncomment\n\nstill comment\n-->\n\nlast',
  'text\n\n## Heading at a cut\n\n| a | b |\n| - | - |\n| 1 | 2 |\n\n- [ ] task\n\nend [link][ref]\n\n[ref]: https://example.org\n',
  `${Array.from({ length: 40 }, (_, i) => `Line ${String(i + 1)} with [[Wiki]] and **bold**.`).join('\n\n')}\n\n# Last heading\n`,
];

describe('staged loading', () => {
  it('cuts only where the pieces read as the whole', () => {
    expect(stageCuts('a\n\nb\n\n- c\n\n  d\n\ne\n', 1, 1)).toEqual([3, 16]);
    expect(stageCuts('```\na\n\nb\n```\n\nc', 1, 1)).toEqual([14]);
    expect(stageCuts('a\n\nb [x]\n\n[x]: /u', 1, 1)).toEqual([]);
  });

  it('ends with the document a whole load gives, for every CommonMark example and longer bodies', () => {
    // Only bodies with a cut are loaded in stages at all.
    const bodies = [...examples.map((e) => e.markdown), ...mixed].filter((body) => stageCuts(prepareBody(body, []), 1, 1).length > 0);
    expect(bodies.length).toBeGreaterThan(30);
    const reference = makeEditor();
    const differing = bodies.filter((body) => {
      const { editor, runAll } = staged(body);
      runAll();
      loadMarkdown(reference, body, []);
      return JSON.stringify(editor.getJSON()) !== JSON.stringify(reference.getJSON());
    });
    expect(differing).toEqual([]);
  });

  it('shows the first piece at once; the writer finishes the load before it writes', () => {
    const body = mixed[3] ?? '';
    const { editor, queue } = staged(body, 5, 5);
    expect(editor.state.doc.childCount).toBeLessThan(10);
    expect(queue.length).toBe(1);
    expect(writeMarkdown(editor)).toBe(writeMarkdown(whole(body)));
    expect(editor.getJSON()).toEqual(whole(body).getJSON());
  });

  it('keeps what is typed between the stages, and a new load drops the old one', () => {
    const body = mixed[3] ?? '';
    const { editor, queue, runAll } = staged(body, 5, 5);
    queue.shift()?.();
    const first = editor.state.doc.firstChild;
    editor.view.dispatch(editor.state.tr.insertText(' typed', 1 + (first?.content.size ?? 0)));
    const end = editor.state.doc.content.size - 1;
    editor.view.dispatch(editor.state.tr.insertText(' at the end', end));
    runAll();
    const text = writeMarkdown(editor);
    expect(text).toContain('Line 1 with [Wiki](Wiki.md) and **bold**. typed\n');
    expect(text).toContain('Line 40 with');
    expect(text).toMatch(/Line \d+ with .* at the end\n\nLine \d+ with/);

    const again = staged(body, 5, 5);
    loadMarkdown(again.editor, 'other', []);
    again.runAll();
    expect(writeMarkdown(again.editor)).toBe('other');
  });
});
