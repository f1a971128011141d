// @vitest-environment happy-dom
// The Markdown forms the editor writes, and what it keeps verbatim.
import { describe, expect, it } from 'vitest';
import { writeMarkdown } from './markdown';
import { makeEditor, roundTrip } from './testEditor';
import { removeClosingStamps, setTaskChecked, stampTime } from './tasks';

const editor = makeEditor();

describe('written forms', () => {
  it.each([
    ['bullets with any marker become "- "', '* a\n* b', '- a\n- b'],
    ['a list with "+"', '+ a', '- a'],
    ['italic is written with "*"', '_a_ and *b*', '*a* and *b*'],
    ['bold, strike, underline', '__a__ ~~b~~ ++c++', '**a** ~~b~~ ++c++'],
    ['underline read from <u>', '<u>c</u>', '++c++'],
    ['a single line break becomes two spaces and a break', 'one\ntwo', 'one  \ntwo'],
    ['doing task', '- [/] write', '- [/] write'],
    ['canceled task', '* [-] drop', '- [-] drop'],
    ['done and open tasks', '- [x] a\n- [ ] b', '- [x] a\n- [ ] b'],
    ['done task with stamp', '- [x] ship ✓2025-01-02T09:30', '- [x] ship ✓2025-01-02T09:30'],
    ['callout stays a blockquote', '> [!warning] Careful\n> body', '> [!warning] Careful  \n> body'],
    ['footnote reference and definition', 'Text[^1]\n\n[^1]: The note', 'Text[^1]\n\n[^1]: The note'],
    ['footnote definition right under a line of text', 'Text[^1]\n[^1]: The note\n\nend', 'Text[^1]\n\n[^1]: The note\n\nend'],
    ['block math', '$$\nx^2\n$$', '$$\nx^2\n$$'],
    ['inline math', 'a $x+1$ b', 'a $x+1$ b'],
    ['ordered list from its start', '3. a\n4. b', '3. a\n4. b'],
    ['empty code block', '```\n```', '```\n\n```'],
    ['heading', '## Title', '## Title'],
    ['rule', '***', '---'],
    ['link with title', '[a](b.md "T")', '[a](b.md "T")'],
    ['a table padded to its widest cell, one blank line either side', 'p\n\n|a|b|\n|-|-:|\n|1|2222|\n\nq', 'p\n\n| a   | b    |\n| --- | ---: |\n| 1   | 2222 |\n\nq'],
    ['a note that starts with a table', '| a |\n| --- |\n| 1 |\n', '| a   |\n| --- |\n| 1   |\n'],
  ])('%s', (_name, input, expected) => {
    expect(roundTrip(editor, input)).toBe(expected);
  });
});

describe('text that would change meaning is escaped', () => {
  it.each([
    ['a code block holding a fence gets a longer one', '````\n```\ninner\n```\n````', '````\n```\ninner\n```\n````'],
    ['a fence indented by a space is still code', ' ```\n aaa\n```', '```\naaa\n```'],
    ['an indented fence takes its indent off each line', '  ```\n   a\n b\n  ```', '```\n a\nb\n```'],
    ['an item\'s first block stays inside the item', '1. ```\n   x\n   ```\n\n   y', '1. ```\n   x\n   ```\n\n   y'],
    ['a "#" at a line start', '\\# not a heading', '\\# not a heading'],
    ['a dash after a break', 'a  \n\\- b', 'a  \n\\- b'],
    ['an ordered marker', '1\\. not a list', '1\\. not a list'],
    ['a quote marker and an underline row', '\\> no  \n\\===', '\\> no  \n\\==='],
    ['a closing "#" of a heading', '# foo \\#', '# foo \\#'],
    ['math and underline markers', '\\$x\\$ and C\\+\\+', '\\$x\\$ and C\\+\\+'],
    ['a literal character reference', '\\&amp; and a & b', '\\&amp; and a & b'],
    ['a tag-like text', '\\<div> but 1 < 2', '\\<div> but 1 < 2'],
    ['an empty heading', '## ', '##'],
    ['two bullet lists stay two', '- a\n- b\n+ c', '- a\n- b\n\n* c'],
    ['two ordered lists stay two', '1. a\n2) b', '1. a\n\n2) b'],
    ['an ordered list from 0', '0. a\n1. b', '0. a\n1. b'],
    ['an empty item keeps its place', '1. foo\n2.\n3. bar', '1. foo\n2. \n3. bar'],
    ['a heading, a list or a code block opening an item stays on its line', '- # Foo\n- - a\n  - b\n- ```\n  c\n  ```', '- # Foo\n- - a\n  - b\n- ```\n  c\n  ```'],
    ['a rule opening an item goes under the marker', '- * * *', '- \n  ---'],
    ['a list opening an item on its line', '1. - 2. foo', '1. - 2. foo'],
    ['a tenth item\'s block is indented to its wider marker', '9. a\n10. ```\n    x\n    ```', '9. a\n10. ```\n    x\n    ```'],
    ['an empty quote', '>', '>'],
    ['a link destination with a space', '[a](<my file.md>)', '[a](<my file.md>)'],
    ['link text with brackets nested two deep', '[a [b [c]]](/u)\n\n![d [e [f]]](/i.png)', '[a \\[b \\[c\\]\\]](/u)\n\n![d \\[e \\[f\\]\\]](/i.png)'],
    ['a reference matched by case folding', '[Straße]\n\n[STRASSE]: /s', '[Straße](/s)\n\n[STRASSE]: /s'],
    ['character references as their characters, in a link too', '&#xE4; [a](/f&#246; "&#233;")', 'ä [a](/fö "é")'],
    ['a link title with quotes', '[a](b "say \\"hi\\"")', '[a](b "say \\"hi\\"")'],
    ['a mark across a line break stays one mark', '*a\nb* and **c  \nd**', '*a  \nb* and **c  \nd**'],
    ['two marks around a break stay two', '*a*  \n*b*', '*a*  \n*b*'],
    ['a code span keeps its edge spaces', '` a` and `  b  ` and `` `x` ``', '` a` and `  b  ` and `` `x` ``'],
    ['a code span of spaces', '` `', '` `'],
    ['marks around kept HTML', '**a <span>b</span> c**', '**a <span>b</span> c**'],
  ])('%s', (_name, input, expected) => {
    expect(roundTrip(editor, input)).toBe(expected);
  });
});

describe('kept verbatim', () => {
  it.each([
    ['an HTML block', '<div class="x">\n  <p>hi</p>\n</div>'],
    ['an HTML comment', '<!-- keep me -->'],
    ['inline HTML', 'a <span style="color:red">b</span> c'],
    ['a reference definition', '[x]: https://example.com "T"'],
    ['a duplicate definition', '[x]: /a\n\n[x]: /b'],
    ['an italic inside an italic', '*a *b* c*'],
    ['a link inside a link', '[a [b](/u) c](/v)'],
    ['a link without text', '[](/u)'],
    ['a link whose text opens HTML', '[a <b c="](/u)">'],
    ['a task box in an ordered list', '1. [ ] a\n2. [x] b'],
  ])('%s', (_name, input) => {
    expect(roundTrip(editor, input)).toBe(input);
  });
});

describe('task ticks', () => {
  it('ticking appends a stamp and unticking removes it', () => {
    roundTrip(editor, '- [/] write');
    let pos = -1;
    editor.state.doc.descendants((n, p) => {
      if (n.type.name === 'taskItem') pos = p;
    });
    const now = new Date(2025, 0, 2, 9, 5);
    setTaskChecked(editor, pos, true, now);
    expect(writeMarkdown(editor)).toBe(`- [x] write ✓${stampTime(now)}`);
    setTaskChecked(editor, pos, false, now);
    expect(writeMarkdown(editor)).toBe('- [ ] write');
  });
  it('closing stamps go with their leading space; others stay', () => {
    expect(removeClosingStamps('a ✓2025-01-02T09:30 b ✗2025-01-02')).toBe('a b');
    expect(removeClosingStamps('a x✓2025-01-02')).toBe('a x✓2025-01-02');
  });
});

describe('the end of the written body', () => {
  it.each([
    ['one line break', 'text\n'],
    ['none', 'text'],
    ['CR LF', 'text\r\n'],
    ['two line breaks', 'text\n\n'],
    ['after a list', '- a\n- b\n'],
    ['after a code block', '```\ncode\n```\n'],
    ['an empty body', ''],
  ])('ends as the loaded body did: %s', (_name, body) => {
    expect(roundTrip(editor, body)).toBe(body);
  });

  it('keeps the final line break through an edit and follows the body loaded last', () => {
    roundTrip(editor, '# Title\n\nsome text\n');
    editor.commands.setTextSelection(editor.state.doc.content.size - 1);
    editor.commands.insertContent(' more');
    expect(writeMarkdown(editor)).toBe('# Title\n\nsome text more\n');
    expect(roundTrip(editor, 'no break')).toBe('no break');
  });
});
