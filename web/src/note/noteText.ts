// What the note pane reads out of a note's text: the note's key and title, the leading
// front-matter block (kept verbatim outside the editor), its properties, the word count and
// the set of links a text holds.
import type { NoteTab } from '../stores/vaultStore';

export function noteKey(note: NoteTab): string {
  return note.kind === 'vault' ? `vault:${note.rel}` : `external:${note.path}`;
}

/** The last path segment without a final ".md" or ".markdown" (any case). */
export function noteTitle(note: NoteTab): string {
  const path = note.kind === 'vault' ? note.rel : note.path;
  const last = path.split(/[\\/]/).pop() ?? path;
  return last.replace(/\.(md|markdown)$/i, '');
}

export interface SplitText {
  frontmatter: string;
  body: string;
}

// A fence line: three hyphens, then only spaces or tabs, ending with LF, CR LF or the text.
const fence = /^---[ \t]*(\r\n|\n|$)/;

/**
 * Splits off a leading front-matter block. The block may follow a byte-order mark and its
 * lines may end with CR LF; whatever it holds stays byte for byte in `frontmatter`, which
 * runs to the closing fence and its line break, so `frontmatter + body` is the text again.
 */
export function splitFrontMatter(text: string): SplitText {
  const start = text.startsWith('\uFEFF') ? 1 : 0;
  const opening = fence.exec(text.slice(start));
  if (!opening?.[1]) return { frontmatter: '', body: text };
  let at = start + opening[0].length;
  while (at < text.length) {
    const next = text.indexOf('\n', at);
    const lineEnd = next === -1 ? text.length : next + 1;
    if (fence.test(text.slice(at, lineEnd))) return { frontmatter: text.slice(0, lineEnd), body: text.slice(lineEnd) };
    at = lineEnd;
  }
  return { frontmatter: '', body: text };
}

/**
 * The front matter an edit in the source view gives, with the line ends the note had: the
 * source editor works in LF, so an unchanged block is the old one byte for byte, and a
 * changed block of a CR LF note gets CR LF again.
 */
export function keepLineEnds(next: string, old: string): string {
  if (old.replace(/\r\n/g, '\n') === next) return old;
  return old.includes('\r\n') ? next.replace(/\r?\n/g, '\r\n') : next;
}

export interface Property {
  key: string;
  value: string | string[];
}

function cleanValue(raw: string): string {
  let value = raw.trim();
  if (/^["']/.test(value)) value = value.slice(1);
  if (/["']$/.test(value)) value = value.slice(0, -1);
  if (value.startsWith('[[')) value = value.slice(2);
  if (value.endsWith(']]')) value = value.slice(0, -2);
  return value.trim();
}

const propertyLine = /^([A-Za-z0-9_][A-Za-z0-9_ -]*?):(.*)$/;
const listLine = /^[ \t]*-[ \t]+(.*)$/;

/** The properties of a front-matter block (fences included or not). */
export function parseProperties(frontmatter: string): Property[] {
  const fenceLine = /^---[ \t]*$/;
  let inner = frontmatter.replace(/^\uFEFF/, '').split(/\r?\n/);
  if (fenceLine.test(inner[0] ?? '')) inner = inner.slice(1);
  const closing = inner.findIndex((line) => fenceLine.test(line));
  if (closing !== -1) inner = inner.slice(0, closing);
  const out: Property[] = [];
  for (let i = 0; i < inner.length; i += 1) {
    const match = propertyLine.exec(inner[i] ?? '');
    if (!match) continue;
    const key = (match[1] ?? '').trim();
    const value = (match[2] ?? '').trim();
    if (value !== '') {
      out.push({ key, value: cleanValue(value) });
      continue;
    }
    const items: string[] = [];
    while (i + 1 < inner.length) {
      const item = listLine.exec(inner[i + 1] ?? '');
      if (!item) break;
      items.push(cleanValue(item[1] ?? ''));
      i += 1;
    }
    if (items.length > 0) out.push({ key, value: items });
  }
  return out;
}

/** Words of a body: Han characters and ASCII word runs for zh-CN, else whitespace tokens. */
export function countWords(body: string, language: string): number {
  if (body.trim() === '') return 0;
  if (language === 'zh-CN') {
    const han = body.match(/\p{Script=Han}/gu)?.length ?? 0;
    const runs = body.match(/[A-Za-z0-9]+(?:['’-][A-Za-z0-9]+)*/g)?.length ?? 0;
    return han + runs;
  }
  // Counted in place: a long note would otherwise build an array of every word on each save.
  let count = 0;
  let inWord = false;
  for (let i = 0; i < body.length; i += 1) {
    const space = isSpace(body.charCodeAt(i));
    if (!space && !inWord) count += 1;
    inWord = !space;
  }
  return count;
}

/** The characters "\s" matches (and trim removes). */
function isSpace(code: number): boolean {
  if (code <= 32) return code === 32 || (code >= 9 && code <= 13);
  if (code < 0xa0) return false;
  return (
    code === 0xa0 || code === 0x1680 || (code >= 0x2000 && code <= 0x200a) || code === 0x2028 || code === 0x2029 ||
    code === 0x202f || code === 0x205f || code === 0x3000 || code === 0xfeff
  );
}

/** Every link destination and wiki target of a text, sorted, one a line. */
export function linkSignature(text: string): string {
  const found = new Set<string>();
  for (const m of text.matchAll(/\]\(([^\s)]+)\)/g)) found.add(m[1] ?? '');
  for (const m of text.matchAll(/\[\[([^\]|]+)/g)) found.add(m[1] ?? '');
  return [...found].sort().join('\n');
}

/** The host of an http(s) address without a leading "www.", or null for anything else. */
export function urlHost(value: string): string | null {
  if (!/^https?:\/\//i.test(value)) return null;
  try {
    return new URL(value).host.replace(/^www\./, '');
  } catch {
    return null;
  }
}
