// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { imageMarkdown, imageUrlCandidates, parseImageSource, resolveImageSource, resolveVaultImagePath } from './images';
import { makeEditor, roundTrip } from './testEditor';

describe('image Markdown form', () => {
  it.each([
    ['plain', { src: 'a.png', alt: 'A' }, '![A](a.png)'],
    ['a source with a space goes in angle brackets', { src: 'my pic.png', alt: '' }, '![](<my pic.png>)'],
    ['a parenthesis too', { src: 'a(1).png', alt: '' }, '![](<a(1).png>)'],
    ['a title, its quotes escaped', { src: 'a.png', alt: 'A', title: ' say "hi" ' }, '![A](a.png "say \\"hi\\"")'],
    ['a blank title is left out', { src: 'a.png', alt: 'A', title: '  ' }, '![A](a.png)'],
    ['vaultSrc wins over src', { src: 'asset://x', vaultSrc: '.tamsel/assets/1.png', alt: '' }, '![](.tamsel/assets/1.png)'],
    ['a width gives an img element', { src: 'a.png', alt: 'x "y" & <z>', width: 299.6 }, '<img src="a.png" alt="x &quot;y&quot; &amp; &lt;z>" width="300">'],
    ['title in the element', { src: 'a.png', title: 'T', width: 80 }, '<img src="a.png" title="T" width="80">'],
  ])('%s', (_n, attrs, md) => {
    expect(imageMarkdown(attrs)).toBe(md);
  });

  it('the source popup form leaves the width out', () => {
    expect(imageMarkdown({ src: 'a.png', alt: 'A', width: 300 }, false)).toBe('![A](a.png)');
  });

  it('parses what the popup shows', () => {
    expect(parseImageSource('<my pic.png> "a \\"b\\""')).toEqual({ source: 'my pic.png', title: 'a "b"' });
    expect(parseImageSource('a.png')).toEqual({ source: 'a.png', title: null });
  });
});

describe('image sources', () => {
  it.each([
    [{ src: 'https://x.org/a.png' }, { src: 'https://x.org/a.png', kind: 'remote' }],
    [{ src: 'data:image/png;base64,AA' }, { src: 'data:image/png;base64,AA', kind: 'data' }],
    [{ src: '/abs/a.png' }, { src: '/abs/a.png', kind: 'local' }],
    [{ src: '.skeld/assets/a.png' }, { src: '/v/.tamsel/assets/a.png', kind: 'local' }],
    [{ src: 'mailto:x' }, null],
    [{ src: '#top' }, null],
    [{ src: '' }, null],
  ])('%j', (attrs, want) => {
    const got = resolveImageSource(attrs, '/v/');
    expect(got && { src: got.src, kind: got.kind }).toEqual(want);
  });
  it('needs a root for a relative source', () => {
    expect(resolveImageSource({ src: 'a.png' }, '')).toBeNull();
    expect(resolveVaultImagePath('/v//', 'a.png')).toBe('/v/a.png');
  });
});

describe('images in notes', () => {
  const editor = makeEditor();
  it.each([
    ['an img element with a width is an image and written back', '<img src="a.png" alt="x" width="300">', '<img src="a.png" alt="x" width="300">'],
    ['an img element without one becomes a Markdown image', '<img src="a.png" alt="x">', '![x](a.png)'],
    ['an image inside text is kept as written', 'see ![a](b.png) here', 'see ![a](b.png) here'],
    ['an inline img element too', 'see <img src="b.png" width="10"> here', 'see <img src="b.png" width="10"> here'],
  ])('%s', (_n, input, out) => {
    expect(roundTrip(editor, input)).toBe(out);
  });

  it('shows a vault image through the asset protocol and keeps its source', () => {
    roundTrip(editor, '![a](.tamsel/assets/1.png)');
    const img = editor.view.dom.querySelector('img');
    expect(img?.getAttribute('data-vault-src')).toBe('.tamsel/assets/1.png');
    expect(img?.getAttribute('src')).toBe(`asset://localhost/${encodeURIComponent('/vault/.tamsel/assets/1.png')}`);
  });

  it('resizing writes an img element, resetting a Markdown image again', () => {
    roundTrip(editor, '![a](b.png)');
    let pos = -1;
    editor.state.doc.descendants((n, p) => {
      if (n.type.name === 'image') pos = p;
    });
    editor.commands.command(({ tr }) => { tr.setNodeAttribute(pos, 'width', 300); return true; });
    expect(editor.getMarkdown().trim()).toBe('<img src="b.png" alt="a" width="300">');
    editor.commands.command(({ tr }) => { tr.setNodeAttribute(pos, 'width', null); return true; });
    expect(editor.getMarkdown().trim()).toBe('![a](b.png)');
  });
});

describe('images inside text', () => {
  it.each([
    ['a paragraph', 'see ![d](pic.png) here'],
    ['a list item', '- an ![icon](i.svg) item'],
    ['a callout', '> [!note]  \n> with ![x](a.png) inside'],
  ])('in %s are drawn as images and written back', (_n, md) => {
    const editor = makeEditor();
    expect(roundTrip(editor, md)).toBe(md);
    const img = editor.view.dom.querySelector('img.inline-image');
    expect(img?.getAttribute('src')).toMatch(/^asset:\/\/localhost\//);
    expect(editor.view.dom.querySelector('.raw-markdown-inline')).toBeNull();
    editor.destroy();
  });

  it('a relative image is looked for beside the note, then from the vault root, then in the assets', () => {
    const urls = imageUrlCandidates('img/pic%20one.png', '/v', 'Projects/Plan');
    expect(urls.map((u) => decodeURIComponent(u.replace('asset://localhost/', '')))).toEqual([
      '/v/Projects/Plan/img/pic one.png',
      '/v/img/pic one.png',
      '/v/.tamsel/assets/pic one.png',
    ]);
    expect(imageUrlCandidates('https://x.org/a.png', '/v', 'P')).toEqual(['https://x.org/a.png']);
  });
});
