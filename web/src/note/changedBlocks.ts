// Which top-level blocks of a document are new or changed against an earlier one: the
// blocks are compared by signature (kind and text), the common start and end are skipped
// and the rest is matched by a longest common subsequence; past a million cells every
// remaining new block counts as changed.
import type { Node as PmNode } from '@tiptap/pm/model';

export function blockSignatures(doc: PmNode): string[] {
  const out: string[] = [];
  doc.forEach((node) => out.push(`${node.type.name}\u0000${JSON.stringify(node.attrs)}\u0000${node.textContent}`));
  return out;
}

export const lcsCellLimit = 1_000_000;

/** Indexes (in `next`) of the blocks that are not in `old`. */
export function changedBlocks(old: readonly string[], next: readonly string[]): number[] {
  let start = 0;
  while (start < old.length && start < next.length && old[start] === next[start]) start += 1;
  let endOld = old.length;
  let endNew = next.length;
  while (endOld > start && endNew > start && old[endOld - 1] === next[endNew - 1]) {
    endOld -= 1;
    endNew -= 1;
  }
  const a = old.slice(start, endOld);
  const b = next.slice(start, endNew);
  if (b.length === 0) return [];
  const all = () => b.map((_, i) => start + i);
  if (a.length === 0 || a.length * b.length > lcsCellLimit) return all();
  // table[i][j]: the longest common subsequence of a[i..] and b[j..].
  const width = b.length + 1;
  const table = new Uint32Array((a.length + 1) * width);
  for (let i = a.length - 1; i >= 0; i -= 1) {
    for (let j = b.length - 1; j >= 0; j -= 1) {
      table[i * width + j] =
        a[i] === b[j]
          ? (table[(i + 1) * width + j + 1] ?? 0) + 1
          : Math.max(table[(i + 1) * width + j] ?? 0, table[i * width + j + 1] ?? 0);
    }
  }
  const changed: number[] = [];
  let i = 0;
  let j = 0;
  while (j < b.length) {
    if (i < a.length && a[i] === b[j]) {
      i += 1;
      j += 1;
    } else if (i < a.length && (table[(i + 1) * width + j] ?? 0) >= (table[i * width + j + 1] ?? 0)) {
      i += 1;
    } else {
      changed.push(start + j);
      j += 1;
    }
  }
  return changed;
}
