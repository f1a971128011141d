import { describe, expect, it } from 'vitest';

import { cleanInline, previewBlocks, previewImageUrl } from './notePreview';

describe('inline text', () => {
  it.each([
    ['**bold** and __strong__ ~~gone~~ `code`', 'bold and strong gone code'],
    ['see [the docs](https://x.y/z) and [[Target|alias]] or [[Plain]]', 'see the docs and alias or Plain'],
    ['an ![img](a.png) image[^1] here', 'an  image here'],
    ['[^note]: the definition', 'the definition'],
    ['<b>tag</b> &amp;lt; &lt;x&gt; &quot;q&quot; it&#39;s', 'tag &lt; <x> "q" it\'s'],
    ['<script>alert(1)</script>', 'alert(1)'],
  ])('%s', (input, output) => {
    expect(cleanInline(input)).toBe(output);
  });
});

describe('preview blocks', () => {
  it('reads a note into its kinds of blocks', () => {
    const head = [
      '# Plan',
      '',
      'First line',
      'goes on.',
      '## Steps',
      '- [ ] todo',
      '  - [x] done',
      '\t\t\t\t- [/] doing',
      '- [-] canceled',
      '3) third',
      '  continued',
      '> [!note] A callout',
      '> more of it',
      '---',
      '| a | b |',
      '|---|:-:|',
      '| **1** | 2 |',
      '![pic](assets/p.png "t")',
      '<img src="x.png" width="30">',
      '```ts',
      'const a = 1;',
      '',
      '```',
      '# ',
      'tail',
    ].join('\r\n');
    expect(previewBlocks(head, 'Plan')).toEqual([
      { kind: 'text', text: 'First line goes on.' },
      { kind: 'heading', level: 2, text: 'Steps' },
      { kind: 'item', marker: 'todo', label: '', depth: 0, text: 'todo' },
      { kind: 'item', marker: 'done', label: '', depth: 1, text: 'done' },
      { kind: 'item', marker: 'doing', label: '', depth: 3, text: 'doing' },
      { kind: 'item', marker: 'canceled', label: '', depth: 0, text: 'canceled' },
      { kind: 'item', marker: 'number', label: '3', depth: 0, text: 'third continued' },
      { kind: 'quote', text: 'A callout more of it' },
      { kind: 'rule' },
      { kind: 'table', rows: [['a', 'b'], ['1', '2']] },
      { kind: 'image', source: 'assets/p.png' },
      { kind: 'image', source: 'x.png' },
      { kind: 'code', language: 'ts', lines: ['const a = 1;', ''] },
      { kind: 'text', text: 'tail' },
    ]);
  });

  it('repeats the title heading only when it is not the first block or not level 1', () => {
    expect(previewBlocks('# My note\ntext', 'My note')).toEqual([{ kind: 'text', text: 'text' }]);
    expect(previewBlocks('# Other\n', 'My note')).toEqual([{ kind: 'heading', level: 1, text: 'Other' }]);
    expect(previewBlocks('## My note\n', 'My note')).toEqual([{ kind: 'heading', level: 2, text: 'My note' }]);
  });

  it('stops at 26 blocks, 24 code lines and 7 table rows', () => {
    expect(previewBlocks(Array.from({ length: 40 }, (_, i) => `p${String(i)}\n`).join('\n'), 'x')).toHaveLength(26);
    const code = previewBlocks(['~~~', ...Array.from({ length: 30 }, () => 'l'), '~~~'].join('\n'), 'x');
    expect(code[0]).toMatchObject({ kind: 'code', language: '' });
    expect((code[0] as { lines: string[] }).lines).toHaveLength(24);
    const table = previewBlocks(Array.from({ length: 10 }, (_, i) => `| ${String(i)} |`).join('\n'), 'x');
    expect((table[0] as { rows: string[][] }).rows).toHaveLength(7);
  });
});

describe('preview images', () => {
  const toUrl = (path: string) => `asset:${path}`;
  it.each([
    ['assets/a%20b.png', '/v/', 'asset:/v/assets/a b.png'],
    ['.skeld/assets/x.png', '/v', 'asset:/v/.tamsel/assets/x.png'],
    ['https://example.com/x.png', '/v', null],
    ['http://example.com/x.png', '/v', null],
    ['data:image/png;base64,AAAA', '/v', null],
    ['/etc/x.png', '/v', null],
    ['#frag', '/v', null],
    ['a.png', '', null],
    ['bad%E0%A4%A.png', '/v', 'asset:/v/bad%E0%A4%A.png'],
  ])('%s under %s loads from %s', (source, root, url) => {
    expect(previewImageUrl(source, root, toUrl)).toBe(url);
  });
});
