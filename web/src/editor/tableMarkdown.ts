// A pipe table as the writer leaves it: every column padded to its widest cell and to at least
// three characters, the alignment row as wide as its column (":---", "---:", ":---:" or "---").
// It takes the rows the table writer made and lines them up anew, so cell texts stay as written.

/** The cells of one table row, split at the pipes that are not escaped, without the outer pipes. */
export function splitRow(line: string): string[] {
  const cells: string[] = [];
  let cell = '';
  const body = line.trim().replace(/^\|/, '');
  for (let i = 0; i < body.length; i += 1) {
    const ch = body[i] ?? '';
    if (ch === '\\' && i + 1 < body.length) {
      cell += ch + (body[i + 1] ?? '');
      i += 1;
    } else if (ch === '|') {
      cells.push(cell.trim());
      cell = '';
    } else cell += ch;
  }
  if (cell.trim() !== '') cells.push(cell.trim());
  return cells;
}

type Align = 'left' | 'center' | 'right' | null;

function alignOf(marker: string): Align {
  const left = marker.startsWith(':');
  const right = marker.endsWith(':');
  if (left && right) return 'center';
  if (right) return 'right';
  return left ? 'left' : null;
}

const minWidth: Record<string, number> = { none: 3, left: 4, right: 4, center: 5 };
/** Characters, not UTF-16 units: a character outside the basic plane counts once. */
const widthOf = (text: string): number => text.replace(/[\uD800-\uDBFF][\uDC00-\uDFFF]/g, '_').length;

function markerOf(align: Align, width: number): string {
  if (align === 'center') return `:${'-'.repeat(width - 2)}:`;
  if (align === 'right') return `${'-'.repeat(width - 1)}:`;
  if (align === 'left') return `:${'-'.repeat(width - 1)}`;
  return '-'.repeat(width);
}

/** The table's Markdown lined up; text that is not a header, alignment row and body comes back as it was. */
export function padPipeTable(markdown: string): string {
  const lines = markdown.split('\n').filter((l) => l.trim() !== '');
  if (lines.length < 2) return markdown;
  const rows = lines.map(splitRow);
  const aligns = (rows[1] ?? []).map(alignOf);
  const columns = Math.max(...rows.map((r) => r.length));
  const widths = Array.from({ length: columns }, (_, c) => {
    let w = minWidth[aligns[c] ?? 'none'] ?? 3;
    rows.forEach((r, i) => {
      if (i !== 1) w = Math.max(w, widthOf(r[c] ?? ''));
    });
    return w;
  });
  const line = (cells: string[]) => `| ${cells.join(' | ')} |`;
  return rows
    .map((r, i) =>
      i === 1
        ? line(widths.map((w, c) => markerOf(aligns[c] ?? null, w)))
        : line(widths.map((w, c) => (r[c] ?? '') + ' '.repeat(w - widthOf(r[c] ?? '')))),
    )
    .join('\n');
}

interface TableToken { type?: string; raw?: string; rows?: unknown[] }

/**
 * A table token whose source is exactly its own lines (header, alignment row and one line a
 * row). The table reader counts the line break after the last row as one more line, and so takes
 * the next line with it: inside a list item, that is the next item or block, which is then lost
 * or read as something else. Source that is no longer than the table is left as it is.
 */
export function ownTableLines<T>(token: T, src: string): T {
  const table = token as TableToken | undefined;
  if (!table || table.type !== 'table' || typeof table.raw !== 'string' || !Array.isArray(table.rows)) return token;
  const count = 2 + table.rows.length;
  if (table.raw.split('\n').length <= count) return token;
  const own = src.split('\n', count).join('\n');
  return { ...table, raw: src.length > own.length ? `${own}\n` : own } as T;
}
