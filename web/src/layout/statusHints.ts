// The shortcut hints of the status bar for what is shown.
import type { View } from '../tabs/tabs';

export interface Hint {
  keys: string;
  text: string;
}

const hints: Record<string, Hint> = {
  palette: { keys: '⌘K', text: 'settings.shortcut.palette' },
  newNote: { keys: '⌘N', text: 'settings.shortcut.newNote' },
  dailyNote: { keys: '⌘J', text: 'settings.shortcut.dailyNote' },
  find: { keys: '⌘F', text: 'settings.shortcut.find' },
  back: { keys: '⌘[', text: 'settings.shortcut.back' },
  sidebar: { keys: '⌘\\', text: 'settings.shortcut.sidebar' },
  closeTab: { keys: '⌘W', text: 'settings.shortcut.closeTab' },
  openFile: { keys: '⌘O', text: 'settings.shortcut.openFile' },
  move: { keys: 'J, K', text: 'projects.key.move' },
  open: { keys: '↵', text: 'projects.key.open' },
  peek: { keys: 'Space', text: 'projects.key.peek' },
  status: { keys: 'X', text: 'projects.key.status' },
  priority: { keys: '1–4', text: 'projects.key.priority' },
  add: { keys: 'C', text: 'projects.key.add' },
};

const contexts: Record<'note' | 'view' | 'projects' | 'none', string[]> = {
  note: ['palette', 'newNote', 'dailyNote', 'find', 'back', 'sidebar', 'closeTab'],
  view: ['palette', 'newNote', 'back', 'sidebar', 'closeTab'],
  projects: ['move', 'open', 'peek', 'status', 'priority', 'add', 'palette', 'sidebar'],
  none: ['palette', 'newNote', 'dailyNote', 'openFile'],
};

export function hintsFor(view: View | null): Hint[] {
  const context = !view ? 'none' : view.type === 'note' ? 'note' : view.type === 'projects' ? 'projects' : 'view';
  return contexts[context].flatMap((id) => {
    const hint = hints[id];
    return hint ? [hint] : [];
  });
}
