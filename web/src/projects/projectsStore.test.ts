import { describe, expect, test, vi } from 'vitest';

import { CommandError, type ProjectSummary } from '../api';
import type { ToastKind } from '../components/toast';
import { storageKeys } from '../stores/storage';
import { stubMemoryStorage } from '../stores/testStorage';
import { createProjectsStore, type ProjectsStoreDeps } from './projectsStore';

const project = (rel: string): ProjectSummary => ({ rel, name: rel.slice(rel.lastIndexOf('/') + 1), todo: 1, doing: 0, done: 0, canceled: 0 });

const storage = stubMemoryStorage();

function setup(projects: ProjectSummary[]) {
  const toasts: [ToastKind, string][] = [];
  const added: [string, string][] = [];
  const deps: ProjectsStoreDeps = {
    api: {
      listProjects: vi.fn(() => Promise.resolve(projects)),
      setProject: vi.fn(() => Promise.resolve(null)),
      addIssue: vi.fn((rel: string, text: string) => {
        added.push([rel, text]);
        return Promise.resolve(`${rel}/Tasks.md`);
      }),
    },
    trackUsage: vi.fn(),
    toaster: { show: (kind, title) => toasts.push([kind, title]) },
    text: (key, params) => (params ? `${key} ${JSON.stringify(params)}` : key),
    showTasks: vi.fn(),
    notesChanged: vi.fn(),
  };
  return { store: createProjectsStore(deps), deps, toasts, added };
}

describe('projects', () => {
  test('the scope is restored per vault and falls back to all notes when its project is gone', async () => {
    storage().setItem(storageKeys.projects('/v'), JSON.stringify({ selected: 'Gone' }));
    storage().setItem(storageKeys.projects('/w'), JSON.stringify({ selected: 'Home' }));
    const { store } = setup([project('Home')]);
    store.getState().restore('/v');
    await vi.waitFor(() => {
      expect(store.getState().projects).toHaveLength(1);
    });
    expect(store.getState().selected).toBe('');
    store.getState().restore('/w');
    await vi.waitFor(() => {
      expect(store.getState().projects).toHaveLength(1);
    });
    expect(store.getState().selected).toBe('Home');
  });

  test('marking a folder opens its tasks; a refusal shows the message and stops', async () => {
    const { store, deps, toasts } = setup([project('Home')]);
    store.getState().restore('/v');
    await store.getState().mark('Home', true);
    expect(store.getState().selected).toBe('Home');
    expect(deps.showTasks).toHaveBeenCalledTimes(1);
    expect(JSON.parse(storage().getItem(storageKeys.projects('/v')) ?? '')).toEqual({ selected: 'Home' });
    vi.mocked(deps.api.setProject).mockRejectedValueOnce(new CommandError('Home is not a folder', 'invalid_path'));
    await store.getState().mark('Home', false);
    expect(toasts).toEqual([['error', 'Home is not a folder']]);
    expect(deps.showTasks).toHaveBeenCalledTimes(1);
  });

  test('a capture goes to the deepest project holding the note, else to the one picked; with no projects it says so', async () => {
    const { store, added, toasts } = setup([project('Home'), project('Home/Kitchen'), project('Work')]);
    await store.getState().capture('nothing', 'Home/Shopping.md', { x: 0, y: 0 });
    expect(toasts).toEqual([['error', 'projects.captureNone']]);
    toasts.length = 0;
    await store.getState().load();
    await store.getState().capture('- [ ] buy milk', 'Home/Kitchen/Shopping.md', { x: 0, y: 0 });
    expect(added).toEqual([['Home/Kitchen', 'buy milk [Shopping](Home/Kitchen/Shopping.md)']]);
    expect(toasts).toEqual([['success', 'projects.captured {"project":"Kitchen"}']]);
    await store.getState().capture('call', 'Loose.md', { x: 5, y: 6 });
    expect(store.getState().picker).toEqual({ line: 'call [Loose](Loose.md)', position: { x: 5, y: 6 } });
    await store.getState().addCaptured(project('Work'), 'call [Loose](Loose.md)');
    expect(added.at(-1)).toEqual(['Work', 'call [Loose](Loose.md)']);
    expect(store.getState().picker).toBeNull();
  });
});
