// The caret's line and column as the status line shows them: every text block is a line, and
// so is every break or inline leaf inside one; the column counts characters from the start of
// the line. Blocks before the caret's top-level block are counted once per block version and
// remembered, so typing in a long note costs the caret's block, not the whole note.
import type { Node as PmNode } from '@tiptap/pm/model';
import type { EditorState } from '@tiptap/pm/state';

const linesOf = new WeakMap<PmNode, number>();

/** The lines a node holds. Nodes are never changed in place, so a count stays right for its node. */
function lines(node: PmNode): number {
  const known = linesOf.get(node);
  if (known !== undefined) return known;
  let count = 0;
  if (node.isTextblock) {
    count = 1;
    node.forEach((child) => {
      if (child.isLeaf && !child.isText) count += 1;
    });
  } else {
    node.forEach((child) => {
      count += lines(child);
    });
  }
  linesOf.set(node, count);
  return count;
}

export function caretPosition(state: EditorState): { line: number; col: number } {
  const { doc, selection } = state;
  const head = selection.head;
  let line = 1;
  let col = 1;
  let start = 0;
  for (let i = 0; i < doc.childCount; i += 1) {
    const block = doc.child(i);
    const end = start + block.nodeSize;
    if (end <= head) {
      line += lines(block);
      start = end;
      continue;
    }
    if (start >= head) break;
    // The caret's top-level block: its text blocks up to the caret.
    doc.nodesBetween(start, end, (node, pos) => {
      if (!node.isTextblock) return true;
      const nodeEnd = pos + node.nodeSize;
      if (nodeEnd <= head) {
        line += lines(node);
        return false;
      }
      if (pos < head) {
        let lastLeafEnd = pos + 1;
        node.forEach((child, offset) => {
          const at = pos + 1 + offset;
          if (child.isLeaf && !child.isText && at < head) {
            line += 1;
            lastLeafEnd = at + child.nodeSize;
          }
        });
        col = doc.textBetween(lastLeafEnd, head, '', '').length + 1;
      }
      return false;
    });
    break;
  }
  return { line, col };
}
