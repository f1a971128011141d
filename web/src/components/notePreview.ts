// A note's beginning read as a few simple blocks (headings, text, list items, quotes, code,
// tables, images, rules) for drawing it small: the library's paper cards and the link
// preview both show a note this way. Inline marks, links and HTML are reduced to plain
// text; nothing here is ever turned into markup.

export type ItemMarker = 'bullet' | 'number' | 'todo' | 'done' | 'doing' | 'canceled';

export type PreviewBlock =
  | { kind: 'heading'; level: number; text: string }
  | { kind: 'text'; text: string }
  | { kind: 'item'; marker: ItemMarker; label: string; depth: number; text: string }
  | { kind: 'quote'; text: string }
  | { kind: 'code'; language: string; lines: string[] }
  | { kind: 'table'; rows: string[][] }
  | { kind: 'image'; source: string }
  | { kind: 'rule' };

const maxBlocks = 26;
const maxCodeLines = 24;
const maxTableRows = 7;

const entities: [RegExp, string][] = [
  [/&lt;/g, '<'],
  [/&gt;/g, '>'],
  [/&quot;/g, '"'],
  [/&nbsp;/g, '\u00a0'],
  [/&#39;/g, "'"],
  [/&amp;/g, '&'],
];

/** Inline text as plain words: no footnotes, images, link targets, tags or marks. */
export function cleanInline(text: string): string {
  let out = text
    .replace(/^\[\^[^\]]+\]:\s*/, '')
    .replace(/\[\^[^\]]+\]/g, '')
    .replace(/!\[[^\]]*\]\([^)]*\)/g, '')
    .replace(/\[\[([^\]|]+)(?:\|([^\]]+))?\]\]/g, (_, target: string, alias: string | undefined) => alias ?? target)
    .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/<[^>]+>/g, '')
    .replace(/\*\*|__|~~|`/g, '');
  for (const [pattern, value] of entities) out = out.replace(pattern, value);
  return out.trim();
}

const fenceLine = /^(`{3}|~{3})\s*([\w+#.-]*)/;
const headingLine = /^(#{1,6}) (.*)$/;
const ruleLine = /^(-{3,}|\*{3,}|_{3,})$/;
const listLine = /^([ \t]*)([-*+]|(\d+)[.)]) (?:\[([ xX/-])\] )?(.*)$/;
const imageLine = /^!\[[^\]]*\]\(\s*<?([^\s)>]+)>?(?:\s+"[^"]*")?\s*\)$/;
const imgTag = /^<img\b[^>]*?\bsrc\s*=\s*["']([^"']+)["'][^>]*>$/i;

function markerOf(box: string | undefined, number: string | undefined): ItemMarker {
  if (box === ' ') return 'todo';
  if (box === '/') return 'doing';
  if (box === 'x' || box === 'X') return 'done';
  if (box === '-') return 'canceled';
  return number !== undefined ? 'number' : 'bullet';
}

function indentWidth(indent: string): number {
  let width = 0;
  for (const ch of indent) width += ch === '\t' ? 2 : 1;
  return width;
}

/** The first blocks of a note's head text; `title` is the note's name, whose heading is
 *  not repeated at the top. */
export function previewBlocks(head: string, title: string): PreviewBlock[] {
  const lines = head.split('\n').map((line) => (line.endsWith('\r') ? line.slice(0, -1) : line));
  const blocks: PreviewBlock[] = [];
  let paragraph: string[] = [];
  /** The item or quote directly above, which a plain line extends. */
  let open: { block: Extract<PreviewBlock, { kind: 'item' | 'quote' }>; raw: string } | null = null;
  const push = (block: PreviewBlock) => {
    if (blocks.length < maxBlocks) blocks.push(block);
  };
  const endParagraph = () => {
    if (paragraph.length > 0) {
      const text = cleanInline(paragraph.join(' '));
      if (text !== '') push({ kind: 'text', text });
    }
    paragraph = [];
  };
  for (let i = 0; i < lines.length && blocks.length < maxBlocks; i++) {
    const line = lines[i] ?? '';
    const trimmed = line.trim();
    const fence = fenceLine.exec(trimmed);
    if (fence) {
      endParagraph();
      open = null;
      const mark = fence[1] ?? '```';
      const code: string[] = [];
      for (i++; i < lines.length && !(lines[i] ?? '').trim().startsWith(mark); i++) {
        if (code.length < maxCodeLines) code.push(lines[i] ?? '');
      }
      push({ kind: 'code', language: fence[2] ?? '', lines: code });
      continue;
    }
    if (trimmed === '') {
      endParagraph();
      open = null;
      continue;
    }
    const heading = headingLine.exec(line.trimStart());
    if (heading) {
      endParagraph();
      open = null;
      const level = heading[1]?.length ?? 1;
      const text = cleanInline(heading[2] ?? '');
      const repeatsTitle = blocks.length === 0 && level === 1 && text === title.trim();
      if (text !== '' && !repeatsTitle) push({ kind: 'heading', level, text });
      continue;
    }
    if (ruleLine.test(trimmed)) {
      endParagraph();
      open = null;
      push({ kind: 'rule' });
      continue;
    }
    if (trimmed.startsWith('|')) {
      endParagraph();
      open = null;
      const rows: string[][] = [];
      for (; i < lines.length && (lines[i] ?? '').trim().startsWith('|'); i++) {
        const cells = (lines[i] ?? '').trim().replace(/^\|/, '').replace(/\|$/, '').split('|');
        if (cells.every((cell) => /^[\s:-]*$/.test(cell) && cell.includes('-'))) continue;
        if (rows.length < maxTableRows) rows.push(cells.map(cleanInline));
      }
      i--;
      push({ kind: 'table', rows });
      continue;
    }
    const item = listLine.exec(line);
    if (item) {
      endParagraph();
      const block = {
        kind: 'item' as const,
        marker: markerOf(item[4], item[3]),
        label: item[3] ?? '',
        depth: Math.min(3, Math.floor(indentWidth(item[1] ?? '') / 2)),
        text: cleanInline(item[5] ?? ''),
      };
      push(block);
      open = { block, raw: item[5] ?? '' };
      continue;
    }
    if (trimmed.startsWith('>')) {
      endParagraph();
      const raw = trimmed.replace(/^(>\s?)+/, '').replace(/^\[![\w-]+\]\s*/, '');
      if (open?.block.kind === 'quote') {
        open.raw = `${open.raw} ${raw}`;
        open.block.text = cleanInline(open.raw);
      } else {
        const block = { kind: 'quote' as const, text: cleanInline(raw) };
        push(block);
        open = { block, raw };
      }
      continue;
    }
    const image = imageLine.exec(trimmed) ?? imgTag.exec(trimmed);
    if (image) {
      endParagraph();
      open = null;
      push({ kind: 'image', source: image[1] ?? '' });
      continue;
    }
    if (open) {
      open.raw = `${open.raw} ${trimmed}`;
      open.block.text = cleanInline(open.raw);
      continue;
    }
    paragraph.push(trimmed);
  }
  endParagraph();
  return blocks;
}

/** Where a preview's image is loaded from, or null for a blank placeholder. Only pictures
 *  of the vault itself are loaded: a web address is never fetched behind the user's back. */
export function previewImageUrl(source: string, vaultRoot: string, toUrl: (path: string) => string): string | null {
  if (!vaultRoot || source === '' || /^[A-Za-z][A-Za-z0-9+.-]*:/.test(source) || source.startsWith('#') || source.startsWith('/')) return null;
  let path = source;
  try {
    path = decodeURI(source);
  } catch {
    // kept as written
  }
  if (path.startsWith('.skeld/')) path = `.tamsel/${path.slice('.skeld/'.length)}`;
  return toUrl(`${vaultRoot.replace(/\/+$/, '')}/${path}`);
}
