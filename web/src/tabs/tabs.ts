// Stand-in of the tab model: the records and their keys.
export type NoteTab = { kind: 'vault'; rel: string } | { kind: 'external'; path: string };
export type ViewTab = { kind: 'graph' } | { kind: 'projects' } | { kind: 'library' };
export type Tab = NoteTab | ViewTab;
export type View = { type: 'note'; note: NoteTab } | { type: 'graph' } | { type: 'projects' } | { type: 'library' };

export interface History {
  entries: Tab[];
  index: number;
}

export interface Split {
  panes: NoteTab[];
  sizes: number[];
  histories: History[];
}

export function tabKey(tab: Tab): string {
  if (tab.kind === 'vault') return `vault:${tab.rel}`;
  if (tab.kind === 'external') return `external:${tab.path}`;
  return tab.kind;
}

export function viewToTab(view: View): Tab {
  return view.type === 'note' ? view.note : { kind: view.type };
}

export function tabToView(tab: Tab): View {
  return tab.kind === 'vault' || tab.kind === 'external' ? { type: 'note', note: tab } : { type: tab.kind };
}
