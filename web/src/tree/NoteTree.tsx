// Stand-in of the note tree: the notes of the tree as a flat list.
import type { TreeNode } from '../api';
import { useVaultStore } from '../stores/vaultStore';

function flatten(nodes: readonly TreeNode[]): TreeNode[] {
  return nodes.flatMap((n) => (n.kind === 'folder' ? flatten(n.children ?? []) : [n]));
}

export function NoteTree() {
  const tree = useVaultStore((s) => s.tree);
  return (
    <ul data-tree className="px-2 py-1 text-[13px] text-ink">
      {flatten(tree).map((n) => (
        <li key={n.rel}>
          <button
            type="button"
            className="w-full truncate rounded px-2 py-1 text-left hover:bg-hover"
            onClick={() => {
              useVaultStore.getState().setView({ type: 'note', note: { kind: 'vault', rel: n.rel } });
            }}
          >
            {n.name}
          </button>
        </li>
      ))}
    </ul>
  );
}
