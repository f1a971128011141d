// Which mounted view shows each open tab. The pane area mounts one view per tab and keys it
// by the tab's mount name. A note that is renamed or moved keeps its tab's mount name under
// its new key, so its view stays as it is (the editor with its caret, scroll position and
// undo history) instead of being made anew for the new path. A tab that was never renamed is
// mounted under its own key; one opened under a key that a renamed tab still uses as its
// mount name gets a fresh name, so two views never share one.
import { isUnder, remapRel, tabKey, type Tab } from './tabs';

/** Mount names of the open tabs whose name is not their own key, by tab key. */
export type Mounts = Readonly<Record<string, string>>;

/** A tab's key before and after a rename or move. */
export type Move = readonly [from: string, to: string];

export function mountOf(mounts: Mounts, key: string): string {
  return mounts[key] ?? key;
}

/** The moves of the vault tabs at or under `from` when it becomes `to`. */
export function remapMoves(tabs: readonly Tab[], from: string, to: string): Move[] {
  return tabs.flatMap((tab): Move[] =>
    tab.kind === 'vault' && isUnder(tab.rel, from) ? [[tabKey(tab), tabKey({ kind: 'vault', rel: remapRel(tab.rel, from, to) })]] : [],
  );
}

/** The mount names once the strip is `tabs`, after the `moves`: a moved tab takes its mount
 *  name along, names of closed tabs go, and a tab whose own key is another tab's mount name
 *  gets one from `fresh`. */
export function settleMounts(mounts: Mounts, tabs: readonly Tab[], moves: readonly Move[], fresh: () => string): Mounts {
  const carried: Record<string, string> = { ...mounts };
  const names = moves.map(([from, to]) => [to, mountOf(mounts, from)] as const);
  for (const [from] of moves) Reflect.deleteProperty(carried, from);
  for (const [to, name] of names) carried[to] = name;

  const open = tabs.map(tabKey);
  const next: Record<string, string> = {};
  for (const key of open) {
    const name = carried[key];
    if (name !== undefined && name !== key) next[key] = name;
  }
  const taken = new Set(Object.values(next));
  for (const key of open) {
    if (next[key] === undefined && taken.has(key)) next[key] = fresh();
  }
  return next;
}

/** Distinct mount names for the given tab keys (the shown tab may not be in the strip yet). */
export function mountNames(keys: readonly string[], mounts: Mounts): string[] {
  const used = new Set<string>();
  return keys.map((key) => {
    let name = mountOf(mounts, key);
    while (used.has(name)) name = `${name}+`;
    used.add(name);
    return name;
  });
}
