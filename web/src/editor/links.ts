// Note links of the rich editor: which vault note an href names (`decodeNoteHref`), how a rel is
// written as an href (`encodeRelPath`), and the conversion of wiki links into Markdown links
// before a body is parsed (`convertWikiLinks`, with `resolveWikiTarget` and `noteLinkParts`).
// Code (fenced, indented, code spans) is left alone: `[[ -f x ]]` in a shell block is shell.
// Also the reader's link rules for deeply nested link text and case-folded labels.

import type { MarkedExtension, Token, Tokenizer, Tokens } from 'marked';

const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:/;

/** The vault note an href names, or null for external, anchor-only and empty hrefs. */
export function decodeNoteHref(href: string): string | null {
  if (!href || SCHEME.test(href) || href.startsWith('#')) return null;
  let path = href.trim();
  try {
    path = decodeURIComponent(path);
  } catch {
    // A malformed escape keeps the href as written.
  }
  const cut = path.search(/[?#]/);
  if (cut >= 0) path = path.slice(0, cut);
  if (path.startsWith('./')) path = path.slice(2);
  else if (path.startsWith('/')) path = path.slice(1);
  if (!path) return null;
  return /\.md$/i.test(path) ? path : `${path}.md`;
}

/** A rel written as a link: each "/"-separated segment URI-component-encoded. */
export function encodeRelPath(rel: string): string {
  return rel.split('/').map(encodeURIComponent).join('/');
}

const withoutMd = (s: string): string => s.replace(/\.md$/i, '');
const fileName = (rel: string): string => rel.slice(rel.lastIndexOf('/') + 1);

/** The note a wiki target names: by rel, then by file name (both without ".md", any case). */
export function resolveWikiTarget(target: string, notes: readonly string[]): { rel: string; title: string } {
  const wanted = withoutMd(target.trim()).toLowerCase();
  const found =
    notes.find((rel) => withoutMd(rel).toLowerCase() === wanted) ??
    notes.find((rel) => withoutMd(fileName(rel)).toLowerCase() === wanted);
  const rel = found ?? `${withoutMd(target.trim())}.md`;
  return { rel, title: withoutMd(fileName(rel)) };
}

/** Link text and href of a note link, optionally to a heading of the note. */
export function noteLinkParts(rel: string, title: string, heading?: string): { text: string; href: string } {
  const h = heading?.trim();
  if (h) return { text: `${title} \u203A ${h}`, href: `${encodeRelPath(rel)}#${encodeURIComponent(h)}` };
  return { text: title, href: encodeRelPath(rel) };
}

const WIKI = /(!?)\[\[([^[\]|]+)(?:\|([^[\]]*))?\]\]/g;

/** One wiki link turned into its Markdown link. */
export function wikiLinkMarkdown(target: string, alias: string | undefined, notes: readonly string[]): string {
  const hash = target.indexOf('#');
  const noteTarget = hash >= 0 ? target.slice(0, hash) : target;
  const heading = hash >= 0 ? target.slice(hash + 1) : undefined;
  const text = alias?.trim();
  // A link to a heading of the note itself stays one; a link naming nothing stays as written.
  if (noteTarget.trim() === '') {
    const h = heading?.trim();
    if (!h) return `[[${target}${alias === undefined ? '' : `|${alias}`}]]`;
    return `[${text || h}](#${encodeURIComponent(h)})`;
  }
  const { rel, title } = resolveWikiTarget(noteTarget, notes);
  const parts = noteLinkParts(rel, title, heading);
  return `[${text || parts.text}](${parts.href})`;
}

const IMAGE_FILE = /\.(?:png|jpe?g|gif|webp|svg|bmp|avif)$/i;

/**
 * An embed "![[file]]": an image file becomes an image (a "|100" or "|100x50" size is its width;
 * any fragment is dropped), anything else stays as written.
 */
export function wikiEmbedMarkdown(whole: string, target: string, alias: string | undefined): string {
  const hash = target.indexOf('#');
  const file = (hash >= 0 ? target.slice(0, hash) : target).trim();
  if (!IMAGE_FILE.test(file)) return whole;
  if (/[<>"\n]/.test(file)) return whole;
  const size = /^\s*(\d{1,5})(?:x\d{1,5})?\s*$/.exec(alias ?? '');
  if (size?.[1]) return `<img src="${file.replaceAll('&', '&amp;')}" width="${size[1]}">`;
  const alt = (alias ?? '').trim().replace(/[[\]]/g, '');
  return `![${alt}](${/[\s()]/.test(file) ? `<${file}>` : file})`;
}

function convertOutsideCodeSpans(text: string, notes: readonly string[]): string {
  let out = '';
  let i = 0;
  while (i < text.length) {
    const tick = text.indexOf('`', i);
    const plainEnd = tick < 0 ? text.length : tick;
    out += text
      .slice(i, plainEnd)
      .replace(WIKI, (m: string, bang: string, t: string, a?: string) => (bang ? wikiEmbedMarkdown(m, t, a) : wikiLinkMarkdown(t, a, notes)));
    if (tick < 0) break;
    let run = tick;
    while (text[run] === '`') run++;
    const fence = text.slice(tick, run);
    // A code span closes at the next run of exactly the same length.
    const closer = new RegExp(`(?<!\`)${fence}(?!\`)`, 'g');
    closer.lastIndex = run;
    const close = closer.exec(text);
    if (!close) {
      out += fence;
      i = run;
      continue;
    }
    const end = close.index + fence.length;
    out += text.slice(tick, end);
    i = end;
  }
  return out;
}

const FENCE_OPEN = /^ {0,3}(`{3,}|~{3,})/;
const LIST_ITEM = /^ {0,3}(?:[-+*]|\d{1,9}[.)])(?:[ \t]|$)/;

/** Replaces every wiki link outside code by a Markdown link to the note it names. */
export function convertWikiLinks(body: string, notes: readonly string[]): string {
  if (!body.includes('[[')) return body;
  const lines = body.split(/(?<=\n)/);
  let out = '';
  let chunk = '';
  let fence: string | null = null;
  let prevBlank = true;
  let inList = false;
  let inIndentedCode = false;
  const flush = () => {
    out += convertOutsideCodeSpans(chunk, notes);
    chunk = '';
  };
  for (const line of lines) {
    const content = line.replace(/\r?\n$/, '');
    if (fence) {
      out += line;
      const close = new RegExp(`^ {0,3}${fence[0] === '`' ? '`' : '~'}{${String(fence.length)},}[ \\t]*$`);
      if (close.test(content)) fence = null;
      continue;
    }
    const blank = content.trim() === '';
    const indented = /^(?: {4}|\t| {1,3}\t)/.test(content);
    if (!blank && indented && !inList && (prevBlank || inIndentedCode) && (inIndentedCode || prevBlank)) {
      if (!inIndentedCode && chunk !== '' && !prevBlank) {
        chunk += line;
        continue;
      }
      flush();
      inIndentedCode = true;
      out += line;
      prevBlank = false;
      continue;
    }
    if (inIndentedCode && blank) {
      out += line;
      prevBlank = true;
      continue;
    }
    inIndentedCode = false;
    const open = FENCE_OPEN.exec(content);
    const marker = open?.[1];
    if (open && marker && !(marker.startsWith('`') && content.slice(open.index + open[0].length).includes('`'))) {
      flush();
      fence = marker;
      out += line;
      prevBlank = false;
      continue;
    }
    if (!blank) {
      if (LIST_ITEM.test(content)) inList = true;
      else if (prevBlank && !indented) inList = false;
    }
    chunk += line;
    prevBlank = blank;
  }
  flush();
  return out;
}

/** How far a link's text is looked through for its closing bracket. */
const LINK_TEXT_SCAN = 1000;

/** The end of the code span whose opening backticks start at `at`, or `at` + their count when it does not close. */
function skipCodeSpan(src: string, at: number, end: number): number {
  let run = at;
  while (src[run] === '`') run++;
  const fence = run - at;
  for (let i = run; i < end; i++) {
    if (src[i] !== '`') continue;
    let close = i;
    while (src[close] === '`') close++;
    if (close - i === fence) return close;
    i = close;
  }
  return run;
}

/**
 * The index of the "]" that closes the "[" at `open` and the deepest bracket nesting inside, or
 * null when it does not close within the scan. Escaped brackets and those in code spans do not
 * count. HTML binds tighter than brackets too: text holding "<" gives null, and the reader's own
 * rule decides.
 */
function linkText(src: string, open: number): { close: number; depth: number } | null {
  let depth = 0;
  let deepest = 0;
  const end = Math.min(src.length, open + LINK_TEXT_SCAN);
  for (let i = open + 1; i < end; i++) {
    const c = src[i];
    if (c === '\\') i++;
    else if (c === '`') i = skipCodeSpan(src, i, end) - 1;
    else if (c === '<') return null;
    else if (c === '[') deepest = Math.max(deepest, ++depth);
    else if (c === ']' && depth-- === 0) return { close: i, depth: deepest };
  }
  return null;
}

type LinkToken = Tokens.Link | Tokens.Image;
const isLink = (t: unknown): t is LinkToken =>
  typeof t === 'object' && t !== null && ((t as Token).type === 'link' || (t as Token).type === 'image');

/** A label as definitions are matched: spaces collapsed, then Unicode case folding ("ẞ" is "SS"). */
const foldLabel = (label: string): string => label.trim().replace(/\s+/g, ' ').toLowerCase().toUpperCase();

/**
 * The reader's link rules where they fall short of the usual ones: link text with brackets nested
 * more than one level deep ("[a [b [c]]](/u)", also in an image's description and before a
 * reference "[ref]"), and reference labels matched by Unicode case folding.
 */
export function linkBracketRules(): MarkedExtension {
  /** The link a rule reads when the text is a plain stand-in, given back with the real text. */
  function withNestedText(
    lexer: Tokenizer['lexer'],
    src: string,
    read: (probe: string) => unknown,
  ): LinkToken | false {
    const at = src.startsWith('![') ? 1 : 0;
    if (src[at] !== '[') return false;
    const text = linkText(src, at);
    if (!text || text.depth < 2) return false;
    const probe = read(`${src.slice(0, at)}[x]${src.slice(text.close + 1)}`);
    if (!isLink(probe) || probe.text !== 'x') return false;
    const label = src.slice(at + 1, text.close);
    lexer.state.inLink = true;
    const tokens = lexer.inlineTokens(label);
    lexer.state.inLink = false;
    return { ...probe, raw: src.slice(0, text.close + 1) + probe.raw.slice(at + 3), text: label, tokens };
  }
  return {
    tokenizer: {
      link(src) {
        return withNestedText(this.lexer, src, (probe) => this.link(probe));
      },
      reflink(src, links) {
        // Such text can only go with a full reference "[ref]": a label holds no brackets.
        const nested = withNestedText(this.lexer, src, (probe) => this.reflink(probe, links));
        if (nested) return nested;
        const m = this.rules.inline.reflink.exec(src) ?? this.rules.inline.nolink.exec(src);
        const label = m?.[2] || m?.[1];
        if (!label) return false;
        const key = label.replace(/\s+/g, ' ').toLowerCase();
        if (links[key]) return false;
        const folded = foldLabel(label);
        const found = Object.keys(links).find((k) => foldLabel(k) === folded);
        const def = found === undefined ? undefined : links[found];
        // The reader's own rule, given the definition under the key it looks for.
        return def ? this.reflink(src, { [key]: def }) : false;
      },
    },
  };
}
