// A line of another note as the mentions footer shows it: without its list marker and
// checkbox, its links reduced to their text (a link to the note shown flagged as a self
// link), images to their alt text, emphasis marks and code ticks dropped; and, for unlinked
// mentions, the note's title marked wherever the line names it.
import { decodeNoteHref } from '../editor/links';

export type SnippetPart = { kind: 'text'; text: string } | { kind: 'link'; text: string; self: boolean } | { kind: 'mark'; text: string };

const LEAD = /^(?:(?:[-*+]|\d+[.)])\s+)?(?:\[[ xX]\]\s+)?/;

const noteKey = (target: string): string =>
  target
    .trim()
    .replace(/\.md$/i, '')
    .toLowerCase();
const lastSegment = (path: string): string => path.slice(path.lastIndexOf('/') + 1);

/** The index of the bracket closing the one at `open` (balanced), or -1. */
function closing(line: string, open: number, opener: string, closer: string): number {
  let depth = 0;
  for (let i = open; i < line.length; i += 1) {
    const c = line[i];
    if (c === '\\') i += 1;
    else if (c === opener) depth += 1;
    else if (c === closer && --depth === 0) return i;
  }
  return -1;
}

/** A Markdown link or image starting at `at` ("[" or "!["): its label, destination and end. */
function markdownLink(line: string, at: number): { label: string; destination: string; end: number } | null {
  const open = line[at] === '!' ? at + 1 : at;
  const close = closing(line, open, '[', ']');
  if (close < 0 || line[close + 1] !== '(') return null;
  const end = closing(line, close + 1, '(', ')');
  if (end < 0) return null;
  const inside = line.slice(close + 2, end).trim();
  // A title after the destination is not part of it.
  const destination = inside.startsWith('<') ? inside.slice(1, Math.max(1, inside.indexOf('>'))) : (inside.split(/\s+/)[0] ?? '');
  return { label: line.slice(open + 1, close), destination, end: end + 1 };
}

const cleanText = (text: string): string => text.replace(/\*\*|__|~~|`/g, '').replace(/\s+/g, ' ');

export function snippetParts(line: string, currentRel: string): SnippetPart[] {
  const text = line.trim().replace(LEAD, '');
  const current = noteKey(currentRel);
  const currentName = lastSegment(current);
  const parts: SnippetPart[] = [];
  let run = '';
  const flush = () => {
    const cleaned = cleanText(run);
    if (cleaned !== '') parts.push({ kind: 'text', text: cleaned });
    run = '';
  };
  const link = (label: string, self: boolean) => {
    flush();
    const shown = cleanText(label).trim();
    if (shown !== '') parts.push({ kind: 'link', text: shown, self });
  };
  let i = 0;
  while (i < text.length) {
    if (text.startsWith('[[', i)) {
      const end = text.indexOf(']]', i + 2);
      if (end > i + 2) {
        const inner = text.slice(i + 2, end);
        const bar = inner.indexOf('|');
        const target = (bar >= 0 ? inner.slice(0, bar) : inner).replace(/#.*$/, '');
        const alias = bar >= 0 ? inner.slice(bar + 1).trim() : '';
        const key = noteKey(target);
        const self = key !== '' && (key === current || key === currentName);
        link(alias || lastSegment(target.trim()).replace(/\.md$/i, ''), self);
        i = end + 2;
        continue;
      }
    }
    if (text.startsWith('![', i)) {
      const image = markdownLink(text, i);
      if (image) {
        run += image.label;
        i = image.end;
        continue;
      }
    }
    if (text[i] === '[') {
      const found = markdownLink(text, i);
      if (found) {
        const rel = decodeNoteHref(found.destination);
        const self = rel !== null && noteKey(rel) === current;
        const label = found.label.trim() !== '' ? found.label : lastSegment(rel ?? found.destination).replace(/\.md$/i, '');
        link(label, self);
        i = found.end;
        continue;
      }
    }
    run += text[i] ?? '';
    i += 1;
  }
  flush();
  return parts;
}

/** The parts with every case-insensitive occurrence of `title` in their texts marked. */
export function markTitle(parts: readonly SnippetPart[], title: string): SnippetPart[] {
  const wanted = title.toLowerCase();
  if (wanted === '') return [...parts];
  const out: SnippetPart[] = [];
  for (const part of parts) {
    if (part.kind !== 'text') {
      out.push(part);
      continue;
    }
    const lower = part.text.toLowerCase();
    let from = 0;
    for (let at = lower.indexOf(wanted); at >= 0; at = lower.indexOf(wanted, from)) {
      if (at > from) out.push({ kind: 'text', text: part.text.slice(from, at) });
      out.push({ kind: 'mark', text: part.text.slice(at, at + wanted.length) });
      from = at + wanted.length;
    }
    if (from < part.text.length) out.push({ kind: 'text', text: part.text.slice(from) });
  }
  return out;
}

/** The plain text of the parts, as a text-reveal request looks for it. */
export const partsText = (parts: readonly SnippetPart[]): string => parts.map((p) => p.text).join('');
