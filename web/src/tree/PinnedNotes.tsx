// Stand-in of the pinned notes: nothing pinned.
export function PinnedNotes() {
  return null;
}
