// Note links of the rich editor: which vault note an href names (`decodeNoteHref`), how a rel is
// written as an href (`encodeRelPath`), and the conversion of wiki links into Markdown links
// before a body is parsed (`convertWikiLinks`, with `resolveWikiTarget` and `noteLinkParts`).
// Code (fenced, indented, code spans) is left alone: `[[ -f x ]]` in a shell block is shell.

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

const WIKI = /\[\[([^[\]|]+)(?:\|([^[\]]*))?\]\]/g;

/** One wiki link turned into its Markdown link. */
export function wikiLinkMarkdown(target: string, alias: string | undefined, notes: readonly string[]): string {
  const hash = target.indexOf('#');
  const noteTarget = hash >= 0 ? target.slice(0, hash) : target;
  const heading = hash >= 0 ? target.slice(hash + 1) : undefined;
  const { rel, title } = resolveWikiTarget(noteTarget, notes);
  const parts = noteLinkParts(rel, title, heading);
  const text = alias?.trim() ? alias.trim() : parts.text;
  return `[${text}](${parts.href})`;
}

function convertOutsideCodeSpans(text: string, notes: readonly string[]): string {
  let out = '';
  let i = 0;
  while (i < text.length) {
    const tick = text.indexOf('`', i);
    const plainEnd = tick < 0 ? text.length : tick;
    out += text.slice(i, plainEnd).replace(WIKI, (_m, t: string, a?: string) => wikiLinkMarkdown(t, a, notes));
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
