// Images of the rich editor: block nodes whose source may be vault-relative. Their Markdown is a
// Markdown image, or an HTML img element once the image has a width; relative sources are shown
// through the shell's asset protocol from the vault root (or an outside note's folder).
import { Extension, Node } from '@tiptap/core';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import Image, { type ImageOptions } from '@tiptap/extension-image';
import { startInParagraph } from './blockScope';
import { linkDestination } from './escape';
import { isRemoteSource } from './imageRemote';

export interface ImageAttrs {
  src?: string | null;
  alt?: string | null;
  title?: string | null;
  width?: number | string | null;
  height?: number | string | null;
  vaultSrc?: string | null;
}

const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:/;

/** The source an image stands for: the vault-relative one when it came in as HTML. */
export function imageSource(attrs: ImageAttrs): string {
  return attrs.vaultSrc || attrs.src || '';
}

/** A vault-relative image path as a full path (notes from before the app folder's rename included). */
export function resolveVaultImagePath(root: string, path: string): string {
  const rel = path.startsWith('.skeld/') ? `.tamsel/${path.slice('.skeld/'.length)}` : path;
  return `${root.replace(/\/+$/, '')}/${rel}`;
}

/** The URL the web view loads a local file from (the shell's asset protocol). */
export function assetUrl(path: string): string {
  return `asset://localhost/${encodeURIComponent(path)}`;
}

const isRelative = (source: string): boolean => !SCHEME.test(source) && !source.startsWith('#') && !source.startsWith('/');

/** The URL an image is shown from. */
export function displayedImageUrl(source: string, root: string): string {
  return root && source && isRelative(source) ? assetUrl(resolveVaultImagePath(root, source)) : source;
}

/**
 * The URLs a relative image is looked for at, in order: beside the note (its folder in the
 * vault), from the vault root, then in the vault's assets by its file name.
 */
export function imageUrlCandidates(source: string, root: string, folder: string): string[] {
  if (!root || !source || !isRelative(source)) return [source];
  let path = source;
  try {
    path = decodeURI(source);
  } catch {
    // kept as written
  }
  const paths = [folder ? `${folder.replace(/\/+$/, '')}/${path}` : '', path, `.tamsel/assets/${path.slice(path.lastIndexOf('/') + 1)}`];
  return [...new Set(paths.filter((p) => p !== '').map((p) => displayedImageUrl(p, root)))];
}

/**
 * The attributes that show an image from its first candidate, the others kept for a failed
 * load. A picture on the web gets no address to load at all: it is shown only once the user
 * allows it (imageExtras), read by the back end. No picture sends the page's address along.
 */
function shownSource(source: string, root: string, folder: string): Record<string, string> {
  if (isRemoteSource(source)) return { 'data-remote-src': source.trim(), referrerpolicy: 'no-referrer' };
  const [first = source, ...rest] = imageUrlCandidates(source, root, folder);
  const shown: Record<string, string> = { src: first, referrerpolicy: 'no-referrer' };
  if (rest.length) shown['data-fallback'] = rest.join('\n');
  return shown;
}

/** An image that failed to load tries its next candidate. */
function tryNextSource(event: Event): void {
  const img = event.target;
  if (!(img instanceof HTMLImageElement)) return;
  const rest = (img.getAttribute('data-fallback') ?? '').split('\n').filter(Boolean);
  const next = rest.shift();
  if (next === undefined) return;
  if (rest.length) img.setAttribute('data-fallback', rest.join('\n'));
  else img.removeAttribute('data-fallback');
  img.src = next;
}

/** Where the note shown lives, for images written relative to it. */
export interface ImagePlace {
  vaultRoot: string;
  /** The note's folder inside the vault ('' at the root). */
  folder: () => string;
}

export type ImageSourceKind = 'remote' | 'data' | 'local';

/** Where an image's bytes come from, for the image menu; null when there is nothing to read. */
export function resolveImageSource(
  attrs: ImageAttrs,
  root: string,
): { src: string; source: string; kind: ImageSourceKind } | null {
  const source = imageSource(attrs);
  if (!source) return null;
  if (/^https?:\/\//i.test(source)) return { src: source, source, kind: 'remote' };
  if (/^data:image\//i.test(source)) return { src: source, source, kind: 'data' };
  if (/^file:\/\//i.test(source) || source.startsWith('/')) return { src: source, source, kind: 'local' };
  if (!isRelative(source) || !root) return null;
  return { src: resolveVaultImagePath(root, source), source, kind: 'local' };
}

const attrValue = (v: string): string => v.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');

/** An image's Markdown: an img element when it has a width (and the width is wanted), else "![alt](src)". */
export function imageMarkdown(attrs: ImageAttrs, withWidth = true): string {
  const source = imageSource(attrs);
  const alt = attrs.alt ?? '';
  const title = attrs.title ?? '';
  const width = Number(attrs.width ?? 0);
  if (withWidth && Number.isFinite(width) && width > 0) {
    let html = `<img src="${attrValue(source)}"`;
    if (alt) html += ` alt="${attrValue(alt)}"`;
    if (title) html += ` title="${attrValue(title)}"`;
    return `${html} width="${String(Math.round(width))}">`;
  }
  const dest = /[\s()]/.test(source) ? `<${source.replace(/[<>]/g, '\\$&')}>` : linkDestination(source);
  const t = title.trim();
  const label = alt.replace(/[\\[\]]/g, '\\$&');
  return `![${label}](${dest}${t ? ` "${t.replace(/"/g, '\\"')}"` : ''})`;
}

/** The source and title of the part after "](" of a typed image, without the closing ")". */
export function parseImageSource(rest: string): { source: string; title: string | null } {
  let source = rest.trim();
  let title: string | null = null;
  const m = /^(.*?)\s+"((?:[^"\\]|\\.)*)"$/s.exec(source);
  if (m) {
    source = (m[1] ?? '').trim();
    title = (m[2] ?? '').replace(/\\"/g, '"');
  }
  if (source.startsWith('<') && source.endsWith('>')) source = source.slice(1, -1);
  return { source, title };
}

/** The attributes of one img tag, by lower-cased name, entity references in values decoded. */
export function imgTagAttributes(tag: string): Record<string, string> {
  const out: Record<string, string> = {};
  const body = tag.replace(/^<img\b/i, '').replace(/\/?>\s*$/, '');
  for (const m of body.matchAll(/([A-Za-z_:][-A-Za-z0-9_:.]*)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+)))?/g)) {
    const name = (m[1] ?? '').toLowerCase();
    const raw = m[2] ?? m[3] ?? m[4] ?? '';
    out[name] = raw.replace(/&quot;/g, '"').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');
  }
  return out;
}

/** A line holding only an img element is an image node (with its width), not raw HTML. */
export const IMG_LINE = /^ {0,3}(<img\b[^>]*>)[ \t]*(?:\n|$)/i;

export const VaultImage = Image.extend<ImageOptions & ImagePlace>({
  addOptions() {
    const parent = this.parent?.() as ImageOptions;
    return { ...parent, vaultRoot: '', folder: () => '' };
  },
  addProseMirrorPlugins() {
    return [
      ...(this.parent?.() ?? []),
      new Plugin({
        key: new PluginKey('imageFallback'),
        view: (view) => {
          // Load errors do not bubble: caught on the way down.
          view.dom.addEventListener('error', tryNextSource, true);
          return { destroy: () => { view.dom.removeEventListener('error', tryNextSource, true); } };
        },
      }),
    ];
  },
  addAttributes() {
    return {
      ...this.parent?.(),
      vaultSrc: {
        default: null,
        parseHTML: (el) => el.getAttribute('data-vault-src'),
        renderHTML: () => ({}),
      },
      uploading: {
        default: false,
        parseHTML: (el) => el.getAttribute('data-uploading') === 'true',
        renderHTML: (attrs) => (attrs.uploading ? { 'data-uploading': 'true' } : {}),
      },
    };
  },
  renderHTML({ node, HTMLAttributes }) {
    const source = imageSource(node.attrs);
    // The written source is never the one shown: that is the resolved one (or none at all).
    const rest: Record<string, unknown> = { ...HTMLAttributes };
    delete rest.src;
    const shown = shownSource(source, this.options.vaultRoot, this.options.folder());
    // The address first, as the element has always been written (the export reads it there).
    const first = shown.src === undefined ? {} : { src: shown.src };
    return ['img', { ...first, ...rest, ...shown, 'data-vault-src': source }];
  },
  // The alt text is the plain text of the image's description.
  parseMarkdown: (token, h) =>
    h.createNode('image', {
      src: typeof token.href === 'string' ? token.href : '',
      title: typeof token.title === 'string' ? token.title : null,
      alt: Array.isArray(token.tokens) ? plainText(token.tokens as PlainToken[]) : (token.text ?? null),
    }),
  renderMarkdown: (node) => imageMarkdown((node.attrs ?? {}) as ImageAttrs),
});

interface PlainToken { type: string; raw?: string; text?: string; tokens?: PlainToken[] }

const holdsLink = (tokens: PlainToken[] = []): boolean => tokens.some((t) => t.type === 'link' || holdsLink(t.tokens));

function plainText(tokens: PlainToken[]): string {
  return tokens.map(plainPart).join('');
}

function plainPart(t: PlainToken): string {
  // A link cannot hold a link: the outer one is its brackets and destination as written.
  if (t.type === 'link' && holdsLink(t.tokens)) {
    const raw = t.raw ?? '';
    const text = t.text ?? '';
    const at = raw.indexOf(text);
    if (at >= 0) return raw.slice(0, at) + plainText(t.tokens ?? []) + raw.slice(at + text.length);
  }
  return t.tokens?.length ? plainText(t.tokens) : t.type === 'br' ? '\n' : (t.text ?? '');
}

/** An image inside text (a paragraph, a list item, a callout): shown in the line, written as read. */
export const InlineImage = Node.create<ImagePlace>({
  name: 'inlineImage',
  group: 'inline',
  inline: true,
  atom: true,
  draggable: true,
  addOptions() {
    return { vaultRoot: '', folder: () => '' };
  },
  addAttributes() {
    return { src: { default: '' }, alt: { default: null }, title: { default: null }, width: { default: null } };
  },
  parseHTML() {
    return [{ tag: 'img[data-inline-image]', getAttrs: (el) => ({ src: el.getAttribute('data-vault-src') ?? el.getAttribute('src'), alt: el.getAttribute('alt'), title: el.getAttribute('title') }) }];
  },
  renderHTML({ node }) {
    const attrs = node.attrs as ImageAttrs;
    const source = imageSource(attrs);
    const width = Number(attrs.width ?? 0);
    return [
      'img',
      {
        ...shownSource(source, this.options.vaultRoot, this.options.folder()),
        alt: attrs.alt ?? '',
        ...(attrs.title ? { title: attrs.title } : {}),
        ...(width > 0 ? { width: String(width) } : {}),
        class: 'inline-image',
        'data-inline-image': '',
        'data-vault-src': source,
      },
    ];
  },
  markdownTokenName: 'inlineImage',
  parseMarkdown: (token, h) =>
    h.createNode('inlineImage', {
      src: typeof token.href === 'string' ? token.href : '',
      title: typeof token.title === 'string' ? token.title : null,
      alt: Array.isArray(token.tokens) ? plainText(token.tokens as PlainToken[]) : (token.text ?? null),
    }),
  renderMarkdown: (node) => imageMarkdown((node.attrs ?? {}) as ImageAttrs),
});

/** Reads a line holding only an img element as an image node. */
export const ImageElement = Extension.create({
  name: 'imageElement',
  markdownTokenName: 'imageElement',
  markdownTokenizer: {
    name: 'imageElement',
    level: 'block',
    // Where a later line starts with one (the reader tries the tokenizer at block starts itself).
    start: (src: string) => {
      const at = startInParagraph(src, /\n {0,3}<img\b/i);
      return at < 0 ? -1 : src.indexOf('<', at);
    },
    tokenize(src: string) {
      const m = IMG_LINE.exec(src);
      if (!m) return undefined;
      return { type: 'imageElement', raw: m[0], text: m[1] ?? '' };
    },
  },
  parseMarkdown: (token, h) => {
    const a = imgTagAttributes(token.text ?? '');
    const width = Number(a.width);
    const height = Number(a.height);
    return h.createNode('image', {
      src: a.src ?? '',
      alt: a.alt ?? null,
      title: a.title ?? null,
      width: Number.isFinite(width) && width > 0 ? width : null,
      height: Number.isFinite(height) && height > 0 ? height : null,
      vaultSrc: a['data-vault-src'] ?? null,
    });
  },
});

/**
 * The alt text, source and title of a typed Markdown image, "![alt](source "title")"; null
 * when the text is not one. The alt text is read back as the source popup writes it.
 */
export function parseTypedImage(text: string): { alt: string; source: string; title: string | null } | null {
  const m = /^!\[((?:[^\\\]]|\\.)*)\]\((.*)\)$/s.exec(text.trim());
  if (!m) return null;
  const { source, title } = parseImageSource(m[2] ?? '');
  return { alt: (m[1] ?? '').replace(/\\([\\[\]])/g, '$1'), source, title };
}
