// Line diffs for the screens that show what changed in a note (the history dialog, the
// agent-change dialogs): `lineDiff` gives one row per line, `foldUnchanged` folds long runs of
// unchanged lines into one skip row with a few lines of context around each change.

export type DiffRow = { kind: 'same' | 'del' | 'add'; text: string };
export type FoldedRow = DiffRow | { kind: 'skip'; count: number };

const linesOf = (text: string): string[] => (text === '' ? [] : text.split('\n'));

/**
 * The rows that turn `before` into `after`. Past `limit` changed lines on either side the
 * longest-common-subsequence table would be too large to fill, so the changed middle is shown
 * as all its old lines removed, then all its new lines added.
 */
export function lineDiff(before: string, after: string, limit = 1200): DiffRow[] {
  const a = linesOf(before);
  const b = linesOf(after);
  let head = 0;
  while (head < a.length && head < b.length && a[head] === b[head]) head++;
  let tail = 0;
  while (tail < a.length - head && tail < b.length - head && a[a.length - 1 - tail] === b[b.length - 1 - tail]) tail++;
  const oldMid = a.slice(head, a.length - tail);
  const newMid = b.slice(head, b.length - tail);
  const rows: DiffRow[] = a.slice(0, head).map((text) => ({ kind: 'same', text }));
  const trailing: DiffRow[] = a.slice(a.length - tail).map((text) => ({ kind: 'same', text }));

  if (oldMid.length > limit || newMid.length > limit) {
    for (const text of oldMid) rows.push({ kind: 'del', text });
    for (const text of newMid) rows.push({ kind: 'add', text });
    return rows.concat(trailing);
  }

  // lcs[i][j]: the longest common subsequence of oldMid[i..] and newMid[j..], in one flat array.
  const n = oldMid.length;
  const m = newMid.length;
  const width = m + 1;
  const lcs = new Uint32Array((n + 1) * width);
  const at = (i: number, j: number): number => lcs[i * width + j] ?? 0;
  for (let i = n - 1; i >= 0; i--) {
    for (let j = m - 1; j >= 0; j--) {
      lcs[i * width + j] = oldMid[i] === newMid[j] ? at(i + 1, j + 1) + 1 : Math.max(at(i + 1, j), at(i, j + 1));
    }
  }
  let i = 0;
  let j = 0;
  while (i < n && j < m) {
    const oldLine = oldMid[i] ?? '';
    const newLine = newMid[j] ?? '';
    if (oldLine === newLine) {
      rows.push({ kind: 'same', text: oldLine });
      i++;
      j++;
    } else if (at(i + 1, j) >= at(i, j + 1)) {
      rows.push({ kind: 'del', text: oldLine });
      i++;
    } else {
      rows.push({ kind: 'add', text: newLine });
      j++;
    }
  }
  for (const text of oldMid.slice(i)) rows.push({ kind: 'del', text });
  for (const text of newMid.slice(j)) rows.push({ kind: 'add', text });
  return rows.concat(trailing);
}

/** Keeps the rows within `context` rows of a change; each other run becomes one skip row. */
export function foldUnchanged(rows: DiffRow[], context = 3): FoldedRow[] {
  const keep = new Array<boolean>(rows.length).fill(false);
  rows.forEach((row, index) => {
    if (row.kind === 'same') return;
    for (let k = Math.max(0, index - context); k <= Math.min(rows.length - 1, index + context); k++) keep[k] = true;
  });
  const out: FoldedRow[] = [];
  let skipped = 0;
  rows.forEach((row, index) => {
    if (keep[index]) {
      if (skipped > 0) out.push({ kind: 'skip', count: skipped });
      skipped = 0;
      out.push(row);
    } else {
      skipped++;
    }
  });
  if (skipped > 0) out.push({ kind: 'skip', count: skipped });
  return out;
}

/** The numbers of added and removed lines, as the change lists show them. */
export function diffCounts(rows: DiffRow[]): { added: number; removed: number } {
  let added = 0;
  let removed = 0;
  for (const row of rows) {
    if (row.kind === 'add') added++;
    else if (row.kind === 'del') removed++;
  }
  return { added, removed };
}
