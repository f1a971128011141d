// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { brokenLinksKey } from './decorations';
import { writeMarkdown } from './markdown';
import { makeEditor, roundTrip } from './testEditor';
import { convertWikiLinks, decodeNoteHref, encodeRelPath } from './links';

const notes = ['Projects/Plan.md', 'Inbox.md'];

describe('wiki links', () => {
  it.each([
    ['heading and alias', '[[Projects/Plan#Goals|the plan]]', '[the plan](Projects/Plan.md#Goals)'],
    ['by file name', '[[plan]]', '[Plan](Projects/Plan.md)'],
    ['missing note', '[[New Idea]]', '[New Idea](New%20Idea.md)'],
    ['heading without alias', '[[Inbox#To do]]', '[Inbox \u203A To do](Inbox.md#To%20do)'],
    ['".md" in the target', '[[Inbox.MD]]', '[Inbox](Inbox.md)'],
    ['a heading of the same note', '[[#Next steps]]', '[Next steps](#Next%20steps)'],
    ['a heading of the same note, with alias', '[[#Goals|see goals]]', '[see goals](#Goals)'],
    ['nothing named', '[[#]] and [[ # ]]', '[[#]] and [[ # ]]'],
    ['an image embed with a fragment', '![[icon.svg#icon]]', '![](icon.svg)'],
    ['an image embed with a size', '![[assets/x.jpg|100]]', '<img src="assets/x.jpg" width="100">'],
    ['an image embed with width and height', '![[x.png|120x80]]', '<img src="x.png" width="120">'],
    ['an image embed with a space and alt text', '![[my pic.png|A cat]]', '![A cat](<my pic.png>)'],
    ['an embed of a note', '![[Inbox]] and ![[Projects/Plan#Goals]]', '![[Inbox]] and ![[Projects/Plan#Goals]]'],
  ])('%s', (_n, input, expected) => {
    expect(convertWikiLinks(input, notes)).toBe(expected);
  });

  it.each([
    ['fenced code', '```sh\nif [[ -f x ]]; then\n```'],
    ['tilde fence', '~~~\n[[Inbox]]\n~~~'],
    ['indented code', 'text\n\n    [[ -f x ]]\n'],
    ['code span', 'run `[[ -f x ]]` now'],
    ['double-backtick span', 'run ``a ` [[Inbox]]`` now'],
  ])('not inside %s', (_n, input) => {
    expect(convertWikiLinks(input, notes)).toBe(input);
  });

  it('read into the editor: embeds are images with their width, heading links stay in the note', () => {
    const editor = makeEditor();
    const out = roundTrip(editor, '![[x.jpg|100]]\n\n![[icon.svg#icon]]\n\nSee [[#Heading]].\n', notes);
    editor.destroy();
    expect(out).toBe('<img src="x.jpg" width="100">\n\n![](icon.svg)\n\nSee [Heading](#Heading).\n');
    expect(out).not.toMatch(/\.md/);
  });

  it('converts after a code block and in list continuation lines', () => {
    expect(convertWikiLinks('```\n[[a]]\n```\n[[Inbox]]', notes)).toBe('```\n[[a]]\n```\n[Inbox](Inbox.md)');
    expect(convertWikiLinks('- a\n\n    [[Inbox]]', notes)).toBe('- a\n\n    [Inbox](Inbox.md)');
  });
});

describe('decodeNoteHref', () => {
  it.each([
    ['', null],
    ['https://x.org', null],
    ['mailto:a@b', null],
    ['#top', null],
    ['Projects/Plan.md#Goals', 'Projects/Plan.md'],
    ['New%20Idea.md', 'New Idea.md'],
    ['./a/b?x=1', 'a/b.md'],
    ['/root.MD', 'root.MD'],
    ['%E0%A4%A.md', '%E0%A4%A.md'],
    ['./', null],
  ])('%s', (href, rel) => {
    expect(decodeNoteHref(href)).toBe(rel);
  });
  it('encodeRelPath encodes each segment', () => {
    expect(encodeRelPath('a b/c#d.md')).toBe('a%20b/c%23d.md');
  });
});

describe('typing a wiki link', () => {
  it('"]]" turns it into a link resolved against the notes of that moment, then a space', () => {
    // The list the editor reads changes after the editor was made, as the tree does.
    let current: readonly string[] = [];
    const editor = makeEditor(() => current);
    current = notes;
    roundTrip(editor, '');
    const type = (text: string) => {
      for (const ch of text) {
        const view = editor.view;
        const { from, to } = view.state.selection;
        const handled = view.someProp('handleTextInput', (f) => f(view, from, to, ch, () => view.state.tr.insertText(ch, from, to)));
        if (!handled) view.dispatch(view.state.tr.insertText(ch, from, to));
      }
    };
    type('see [[plan]]');
    type('and [[Projects/Plan#Goals| goals ]]');
    type('x');
    expect(writeMarkdown(editor)).toBe('see [Plan](Projects/Plan.md) and [goals](Projects/Plan.md#Goals) x');
    editor.destroy();
  });
});

describe('pasting plain text', () => {
  it('converts wiki links and reads Markdown, merging into the paragraph; code stays text', () => {
    const editor = makeEditor(() => notes);
    roundTrip(editor, 'Start:');
    const paste = (text: string) => {
      const view = editor.view;
      const slice = view.someProp('clipboardTextParser', (f) => f(text, view.state.selection.$from, true, view));
      view.dispatch(slice ? view.state.tr.replaceSelection(slice) : view.state.tr.insertText(text));
    };
    editor.commands.setTextSelection(editor.state.doc.child(0).nodeSize - 1);
    paste('see [[plan]] and **bold**');
    expect(writeMarkdown(editor)).toBe('Start:see [Plan](Projects/Plan.md) and **bold**');
    roundTrip(editor, '```\n\n```');
    editor.commands.setTextSelection(1);
    paste('[[ -f x ]] **no**');
    expect(writeMarkdown(editor)).toBe('```\n[[ -f x ]] **no**\n```');
    editor.destroy();
  });
});

describe('broken note links', () => {
  it('marks links to missing notes and re-checks the blocks an edit touches', () => {
    const editor = makeEditor();
    roundTrip(editor, '[a](Inbox.md) [b](Gone.md)\n\nc [d](Gone.md) [web](https://x.org)');
    editor.view.dispatch(editor.state.tr.setMeta(brokenLinksKey, new Set(['inbox.md'])));
    const broken = () => [...editor.view.dom.querySelectorAll('.link-broken')].map((e) => e.textContent);
    expect(broken()).toEqual(['b', 'd']);
    // Retargeting a link in the first paragraph re-checks it; the second keeps its mark.
    let at = -1;
    editor.state.doc.descendants((n, p) => {
      if (n.isText && n.text === 'b') at = p;
    });
    const link = editor.schema.marks.link;
    if (!link) throw new Error('no link mark');
    editor.view.dispatch(editor.state.tr.addMark(at, at + 1, link.create({ href: 'Inbox.md' })));
    expect(broken()).toEqual(['d']);
    editor.commands.insertContentAt(1, 'x');
    expect(broken()).toEqual(['d']);
    editor.destroy();
  });
});
