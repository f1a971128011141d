// Whether a change of the document touched nodes of some kind, for work that follows only those
// nodes (code colours, the outline) and can let an edit elsewhere pass. Unchanged blocks are the
// same nodes in both documents, so finding where the two differ costs one comparison per block.
import type { Node as PmNode } from '@tiptap/pm/model';

function holds(doc: PmNode, from: number, to: number, wanted: (node: PmNode) => boolean): boolean {
  let found = false;
  doc.nodesBetween(from, Math.max(from, to), (node) => {
    if (found) return false;
    if (wanted(node)) {
      found = true;
      return false;
    }
    return !node.isTextblock;
  });
  return found;
}

/** Whether a node `wanted` accepts lies in the part of `before` that changed, or of `after` that replaced it. */
export function changeTouches(before: PmNode, after: PmNode, wanted: (node: PmNode) => boolean): boolean {
  if (before === after) return false;
  const start = before.content.findDiffStart(after.content);
  if (start === null) return false;
  const end = before.content.findDiffEnd(after.content) ?? { a: before.content.size, b: after.content.size };
  // With repeated content the two ends may reach back past the start.
  const overlap = start - Math.min(end.a, end.b);
  const endA = overlap > 0 ? end.a + overlap : end.a;
  const endB = overlap > 0 ? end.b + overlap : end.b;
  return holds(before, start, endA, wanted) || holds(after, start, endB, wanted);
}
