// @vitest-environment jsdom
// Blocks the user did not edit are written back as they were read: a note opened and written
// without an edit is byte-identical, and a one-word edit changes only the edited block.
import type { Editor } from '@tiptap/core';
import { closeHistory } from '@tiptap/pm/history';
import { afterAll, describe, expect, it } from 'vitest';
import { calloutFixtures, commonMarkExamples, generatedOutline, outlineFixtures, outlineShape } from './corpus';
import { loadMarkdown, writeMarkdown } from './markdown';
import { loadMarkdownInStages } from './stagedLoad';
import { keptRoundTrip, makeEditor, roundTrip } from './testEditor';

const editor = makeEditor();
afterAll(() => {
  editor.destroy();
});

/** Appends " word" to the first text of the first top-level block holding `marker`. */
function editBlock(ed: Editor, marker: string): void {
  let at = -1;
  ed.state.doc.descendants((node, pos) => {
    if (at >= 0) return false;
    if (node.isText && node.text?.includes(marker)) at = pos + node.text.indexOf(marker) + marker.length;
    return true;
  });
  if (at < 0) throw new Error(`no ${marker}`);
  ed.commands.insertContentAt(at, ' word');
}

describe('a note opened and written without an edit', () => {
  it('is byte-identical for every CommonMark example and every fixture', { timeout: 120_000 }, () => {
    const notes = [...commonMarkExamples(), ...Object.entries({ ...outlineFixtures, ...calloutFixtures }).map(([name, text]) => ({ name, text }))];
    const differing = notes.filter((n) => keptRoundTrip(editor, n.text) !== n.text).map((n) => n.name);
    expect(differing).toEqual([]);
  });

  it('is byte-identical with CR LF line ends, wiki links and trailing blank lines', () => {
    for (const text of ['# T\r\n\r\nA [[Page]] here\r\nand more\r\n', 'a\n\n\n\nb\n\n\n', '\n\nlead\n', '- [/] doing\n- [-] gone\n']) {
      expect(keptRoundTrip(editor, text, ['Page.md'])).toBe(text);
    }
  });

  it('is byte-identical after a staged load of a long note', () => {
    const long = Array.from({ length: 300 }, (_, i) => `Line *${String(i)}*  \nnext\n\n- a\n\t- b ${String(i)}\n`).join('\n');
    loadMarkdownInStages(editor, long, [], { first: 20, later: 40, schedule: () => undefined });
    expect(writeMarkdown(editor)).toBe(long);
  });
});

describe('a one-word edit', () => {
  // Each construct stands before the edited paragraph and must come out exactly as it went in.
  it.each([
    ['bare URL and autolink', 'See https://example.org and <https://example.com>.'],
    ['escapes', 'Not \\*emphasis\\* and 1\\. no list'],
    ['bold inside a link', '[**bold** link](https://x.org)'],
    ['underline HTML', 'An <u>underlined</u> word'],
    ['star bullets', '* one\n* two'],
    ['odd task marker', '- [?] what\n- [ ] open'],
    ['wiki links', 'Go to [[Other note]] and [[#Heading]] and ![[icon.svg#icon]]'],
    ['tab outline', outlineFixtures['tab outline'] ?? ''],
    ['table in a deep item', outlineFixtures['table in a deep item'] ?? ''],
    ['quoted example fence', outlineFixtures['quoted example fence'] ?? ''],
    ['soft line breaks', 'line one\nline two'],
    ['setext heading', 'Title\n====='],
  ])('keeps %s', (_name, construct) => {
    const body = `${construct.replace(/\n$/, '')}\n\nEdit this.\n`;
    loadMarkdown(editor, body, []);
    editBlock(editor, 'Edit this.');
    expect(writeMarkdown(editor)).toBe(`${construct.replace(/\n$/, '')}\n\nEdit this. word\n`);
  });

  it('above a construct keeps it too, and the edited block takes the writer form', () => {
    const body = 'Soft\nbreak\n\n```\n\tcode\n> - [-] x\n```\n\n* [ ] task\n';
    loadMarkdown(editor, body, []);
    editBlock(editor, 'Soft');
    expect(writeMarkdown(editor)).toBe('Soft word  \nbreak\n\n```\n\tcode\n> - [-] x\n```\n\n* [ ] task\n');
  });

  it('undone gives the note back byte for byte', () => {
    const body = '* a\n* b\n\nSome  text\nhere\n';
    loadMarkdown(editor, body, []);
    editor.view.dispatch(closeHistory(editor.state.tr));
    editBlock(editor, 'text');
    editor.commands.undo();
    expect(writeMarkdown(editor)).toBe(body);
  });

  it('kept blocks put in another order are set off by blank lines, the last one of the note included', () => {
    for (const [body, order, out] of [
      ['# A\n\nfirst\n\nsecond\n', [0, 2, 1], '# A\n\nsecond\n\nfirst\n'],
      ['# A\n\nfirst\n\nsecond', [0, 2, 1], '# A\n\nsecond\n\nfirst'],
      ['# A\nfirst\n\nsecond\n', [1, 0, 2], 'first\n\n# A\n\nsecond\n'],
    ] as const) {
      loadMarkdown(editor, body, []);
      const children = order.map((k) => editor.state.doc.child(k));
      editor.view.dispatch(editor.state.tr.replaceWith(0, editor.state.doc.content.size, children));
      const written = writeMarkdown(editor);
      expect(written).toBe(out);
      loadMarkdown(editor, written, []);
      expect(editor.state.doc.childCount).toBe(3);
    }
  });

  it('a new block between kept ones is set off by blank lines', () => {
    const body = '# Head\npara\n';
    loadMarkdown(editor, body, []);
    editor.commands.insertContentAt(editor.state.doc.child(0).nodeSize, { type: 'paragraph', content: [{ type: 'text', text: 'new' }] });
    expect(writeMarkdown(editor)).toBe('# Head\n\nnew\n\npara\n');
  });
});

describe('code in an edited block', () => {
  // The edit goes into the same top-level block, so the block is written in the writer's form.
  it.each([
    ['a canceled-task example in a fence in a callout', '> [!example] Edit\n> ```md\n> - [-] Eggs\n> - [/] Milk\n> ```\n', '- [-] Eggs\n- [/] Milk'],
    ['tabs in a fence in a list item', '- Edit\n\n  ```sh\n  \tindented\twith tabs\n  ```\n', '\tindented\twith tabs'],
    ['a wiki link in a fence in a list item', '- Edit\n  ```\n  [[Not a link]] - [-] x\n  ```\n', '[[Not a link]] - [-] x'],
  ])('keeps %s', (_name, body, code) => {
    loadMarkdown(editor, body, ['Not a link.md']);
    editBlock(editor, 'Edit');
    const out = writeMarkdown(editor);
    expect(out).toContain('Edit word');
    const kept = out.split('\n').filter((l) => /Eggs|Milk|tabs|Not a link/.test(l)).map((l) => l.replace(/^[> ]*(?: {2})?/, '').replace(/^ {2}/, ''));
    expect(kept.join('\n')).toBe(code);
  });

  it('no private-use character reaches a note written from any input', { timeout: 120_000 }, () => {
    const notes = [...commonMarkExamples().map((n) => n.text), ...Object.values(outlineFixtures), ...Object.values(calloutFixtures)];
    const leaking = notes.filter((text) => {
      // Every block edited: the whole note in the writer's form.
      const out = roundTrip(editor, text, ['Wiki Page.md']);
      return /[\uE000-\uF8FF]/u.test(out) && !/[\uE000-\uF8FF]/u.test(text);
    });
    expect(leaking).toEqual([]);
  });
});

describe('generated outline pages', () => {
  // Each page is read whole without a failure, written back unchanged, and its writer form holds
  // no private mark.
  it('read, keep their bytes and write no private mark', { timeout: 300_000 }, () => {
    const faults: string[] = [];
    for (let seed = 1; seed <= 40; seed += 1) {
      const text = generatedOutline(seed * 7919, 9000);
      try {
        if (keptRoundTrip(editor, text) !== text) faults.push(`${String(seed)}: reopened differs`);
        if (/[\uE000-\uF8FF]/u.test(roundTrip(editor, text))) faults.push(`${String(seed)}: private mark written`);
      } catch (error) {
        faults.push(`${String(seed)}: ${String(error)}`);
      }
    }
    expect(faults).toEqual([]);
  });

  it('a status box on a line that is no item stays as written', () => {
    expect(roundTrip(editor, '- item\n[-] not a task\n[/] nor this')).toBe('- item  \n  \\[-\\] not a task  \n  \\[/\\] nor this');
  });
});

/** The code of the document: every code block's text and every code span's text, in order. */
function codeTexts(ed: Editor): string[] {
  const out: string[] = [];
  ed.state.doc.descendants((node) => {
    if (node.type.name === 'codeBlock') {
      out.push(node.textContent);
      return false;
    }
    if (node.isText && node.marks.some((m) => m.type.name === 'code')) out.push(node.text ?? '');
    return true;
  });
  return out;
}

describe('code inside list items, in a block written in the writer form', () => {
  // The edit goes into the same list, so the list is written anew; its code must come out as
  // the note had it, and read back the same.
  it.each([
    ['indented code with tabs in an item', '- Edit\n\n      \tcode\twith tab\n', '\tcode\twith tab'],
    ['indented code with tabs in a nested item', '- Edit\n  - inner\n\n        \tcode\t\ttabs\n', '\tcode\t\ttabs'],
    ['indented code with tabs in an ordered item', '1. Edit\n\n       x\t= 1;\ty\n', 'x\t= 1;\ty'],
    ['indented code with tabs in a quoted item', '> - Edit\n>\n>       \tcode\ttab\n', '\tcode\ttab'],
    // The inner item's text stands at column 6, its code at column 10: two columns of the third tab are code.
    ['indented code under tab-indented items', '- Edit\n\t- inner\n\n\t\t\tcode\tx\n', '  code\tx'],
    ['a status box in indented code', '- Edit\n\n      list:\n      - [-] not a task\n      - [/] nor this\n', 'list:\n- [-] not a task\n- [/] nor this'],
    ['a code span with a tab on a later line', '- Edit\n  and `a\tb`\n', 'a\tb'],
    ['fenced code with tabs in an item', '- Edit\n  ```\n  \tcode\ttab\n  ```\n', '\tcode\ttab'],
  ])('keeps %s', (_name, body, code) => {
    loadMarkdown(editor, body, []);
    editBlock(editor, 'Edit');
    const out = writeMarkdown(editor);
    expect(out).toContain('Edit word');
    expect(out).toContain(code.split('\n')[0]);
    loadMarkdown(editor, out, []);
    expect(codeTexts(editor)).toEqual([code]);
    editor.storage.markdownText.sources = null;
    expect(writeMarkdown(editor)).toBe(out);
  });
});

describe('an edited outline', () => {
  /** Appends " word" to the first text outside code of top-level block `index`; false when it has none. */
  function editTopBlock(ed: Editor, index: number): boolean {
    let at = -1;
    let offset = 0;
    for (let i = 0; i < index; i += 1) offset += ed.state.doc.child(i).nodeSize;
    ed.state.doc.child(index).descendants((node, pos) => {
      if (at >= 0 || node.type.spec.code) return false;
      if (node.isText && !node.marks.some((m) => m.type.spec.code)) at = offset + 1 + pos + node.nodeSize;
      return true;
    });
    if (at < 0) return false;
    ed.view.dispatch(ed.state.tr.insertText(' word', at));
    return true;
  }

  // Outlines of every indentation style, depth up to eight, tables beside uneven siblings,
  // properties lines, block references and code with tabs: after a one-word edit in one block
  // the note read back is the edited document, and its writer form reads back as itself.
  it('reads back as the edited document, and its writer form is stable', { timeout: 300_000 }, () => {
    const pages = [
      ...Object.entries(outlineFixtures).map(([name, text]) => ({ name, text })),
      ...Array.from({ length: 150 }, (_, i) => ({ name: `shape ${String(i + 1)}`, text: outlineShape((i + 1) * 104729, 60) })),
      ...Array.from({ length: 10 }, (_, i) => ({ name: `page ${String(i + 1)}`, text: generatedOutline((i + 1) * 7919, 3000) })),
    ];
    const faults: string[] = [];
    for (const [n, page] of pages.entries()) {
      loadMarkdown(editor, page.text, []);
      if (!editTopBlock(editor, n % editor.state.doc.childCount) && !editTopBlock(editor, 0)) continue;
      const edited = JSON.stringify(editor.getJSON());
      const out = writeMarkdown(editor);
      loadMarkdown(editor, out, []);
      if (JSON.stringify(editor.getJSON()) !== edited) faults.push(`${page.name}: read back differs`);
      editor.storage.markdownText.sources = null;
      const fresh = writeMarkdown(editor);
      if (roundTrip(editor, fresh) !== fresh) faults.push(`${page.name}: writer form not stable`);
    }
    expect(faults).toEqual([]);
  });
});
