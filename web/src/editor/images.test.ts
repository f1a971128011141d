// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api } from '../api';
import { draggedWidth } from './imageGrip';
import { forgetRemoteImages } from './imageRemote';
import { imageMarkdown, imageUrlCandidates, parseImageSource, parseTypedImage, resolveImageSource, resolveVaultImagePath } from './images';
import { imageExtrasKey } from './imageExtras';
import { freshDecorations, keptDecorations, makeEditor, roundTrip } from './testEditor';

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
    expect(parseImageSource(' https://x.org/a b.png ')).toEqual({ source: 'https://x.org/a b.png', title: null });
  });

  it.each([
    ['what the popup wrote comes back', { src: 'my pic.png', alt: 'a [b]', title: 'say "hi"' }],
    ['an empty alt text and no title', { src: '.tamsel/assets/1.png', alt: '', title: null }],
  ])('a typed image: %s', (_n, attrs) => {
    expect(parseTypedImage(imageMarkdown(attrs, false))).toEqual({ alt: attrs.alt, source: attrs.src, title: attrs.title });
  });

  it('text that is not a Markdown image changes nothing', () => {
    expect(parseTypedImage('[a](b.png)')).toBeNull();
    expect(parseTypedImage('![a](b.png) more')).toBeNull();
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

describe('the resize grip', () => {
  it.each([
    [300, 0.4, 900, 300],
    [300, -400, 900, 80],
    [300, 900, 700, 700],
    [300, 50, 40, 80],
  ])('from %d px moved by %d in an editor %d px wide gives %d px', (start, moved, editor, want) => {
    expect(draggedWidth(start, moved, editor)).toBe(want);
  });
});

describe('pictures from the web', () => {
  afterEach(() => {
    localStorage.clear();
    forgetRemoteImages();
    vi.restoreAllMocks();
  });

  it('are not loaded until the user allows them, then only through the back end', async () => {
    const read = vi.spyOn(api, 'readImage').mockResolvedValue({ data: 'data:image/png;base64,iVBORw0KGgo=', extension: 'png' });
    const editor = makeEditor();
    roundTrip(editor, '![chart](https://example.org/c.png)\n\nsee ![dot](http://127.0.0.1:9/d.png) here');
    const imgs = [...editor.view.dom.querySelectorAll('img')];
    expect(imgs).toHaveLength(2);
    for (const img of imgs) {
      expect(img.hasAttribute('src')).toBe(false);
      expect(img.getAttribute('referrerpolicy')).toBe('no-referrer');
    }
    const buttons = editor.view.dom.querySelectorAll<HTMLButtonElement>('.image-remote-load');
    expect(buttons).toHaveLength(2);
    await Promise.resolve();
    expect(read).not.toHaveBeenCalled();

    buttons[0]?.click();
    await vi.waitFor(() => {
      expect(editor.view.dom.querySelectorAll('img[src^="data:image/png"]')).toHaveLength(2);
    });
    expect(read.mock.calls.map((c) => c[0]).sort()).toEqual(['http://127.0.0.1:9/d.png', 'https://example.org/c.png']);
    expect(editor.view.dom.querySelector('.image-remote')).toBeNull();
    // The note is written as it was read.
    expect(editor.getMarkdown()).toContain('![chart](https://example.org/c.png)');

    // The web view's address of a local file is no web address.
    roundTrip(editor, '![](http://asset.localhost/%2Fv%2Fa.png)');
    expect(editor.view.dom.querySelector('img')?.getAttribute('src')).toBe('http://asset.localhost/%2Fv%2Fa.png');

    // Another note naming a new address still asks.
    roundTrip(editor, '![](https://example.org/other.png)');
    expect(editor.view.dom.querySelector('.image-remote-load')).not.toBeNull();
    editor.destroy();
  });
});

describe('captions and web pictures through edits', () => {
  it('keeps the decorations a fresh reading gives, whether or not an edit touches a picture', () => {
    const editor = makeEditor();
    roundTrip(editor, 'before\n\n![A](a.png "The caption")\n\nmiddle ![w](https://example.org/w.png) text\n\nafter');
    const textEnd = (index: number) => {
      let at = 0;
      editor.state.doc.forEach((node, offset, i) => { if (i === index) at = offset + node.nodeSize - 1; });
      return at;
    };
    const edits: Array<[string, () => void]> = [
      ['typing before the pictures', () => { editor.view.dispatch(editor.state.tr.insertText('x', 1)); }],
      ['typing beside a web picture', () => { editor.view.dispatch(editor.state.tr.insertText('y', textEnd(2))); }],
      ['a picture deleted', () => { editor.view.dispatch(editor.state.tr.delete(textEnd(0) + 1, textEnd(1) + 1)); }],
      ['a picture pasted', () => { editor.commands.insertContentAt(1, { type: 'image', attrs: { src: 'b.png', title: 'Second' } }); }],
      ['its title changed', () => {
        let at = -1;
        editor.state.doc.descendants((node, pos) => { if (node.type.name === 'image') at = pos; });
        editor.view.dispatch(editor.state.tr.setNodeAttribute(at, 'title', 'Renamed'));
      }],
    ];
    for (const [name, edit] of edits) {
      edit();
      expect({ name, kept: keptDecorations(editor, imageExtrasKey) }).toEqual({ name, kept: freshDecorations(editor, imageExtrasKey) });
    }
    expect(keptDecorations(editor, imageExtrasKey).length).toBeGreaterThan(0);
    editor.destroy();
  });
});
