import { describe, expect, test, vi } from 'vitest';

import { CommandError, type Issue } from '../api';
import type { ToastKind } from '../components/toast';
import { taskActions, type TaskActionDeps } from './taskActions';

const task = (line: number, patch: Partial<Issue> = {}): Issue => ({
  rel: 'Home/Shopping.md',
  line,
  text: `task ${String(line)}`,
  title: `task ${String(line)}`,
  status: 'todo',
  priority: null,
  due: null,
  tags: [],
  agent: null,
  doneBy: null,
  created: null,
  closed: null,
  notes: [],
  depth: 0,
  ...patch,
});

function setup(api: Partial<TaskActionDeps['api']>) {
  let issues: Issue[] | null = [task(0), task(1, { status: 'canceled' })];
  const shown: Issue[][] = [];
  const toasts: [ToastKind, string][] = [];
  const view = {
    issues: () => issues,
    setIssues: (next: Issue[]) => {
      issues = next;
      shown.push(next);
    },
    reload: vi.fn(),
    reloadProjects: vi.fn(),
    scope: () => 'Home',
    projects: () => [{ rel: 'Home', name: 'Home', todo: 1, doing: 0, done: 0, canceled: 1 }],
  };
  const deps: TaskActionDeps = {
    api: api as TaskActionDeps['api'],
    trackUsage: vi.fn(),
    toaster: { show: (kind, title) => toasts.push([kind, title]) },
    text: (key) => key,
    notesChanged: vi.fn(),
    writeClipboard: vi.fn(() => Promise.resolve()),
    showPage: vi.fn(),
  };
  return { actions: taskActions(view, deps), view, deps, shown, toasts, current: () => issues };
}

describe('task changes', () => {
  test('a status change shows at once; refused, the view goes back and shows the back end’s message', async () => {
    const { actions, view, deps, shown, toasts, current } = setup({
      setIssueStatus: () => Promise.reject(new CommandError('task no longer exists', 'invalid_input')),
    });
    const before = current();
    await actions.setStatus(task(0), 'done');
    expect(shown[0]?.[0]?.status).toBe('done');
    expect(current()).toBe(before);
    expect(toasts).toEqual([['error', 'task no longer exists']]);
    expect(view.reload).toHaveBeenCalled();
    expect(deps.notesChanged).not.toHaveBeenCalled();
  });

  test('an accepted change is counted, announced and reloads tasks and projects', async () => {
    const setIssueStatus = vi.fn(() => Promise.resolve(null));
    const { actions, view, deps } = setup({ setIssueStatus });
    await actions.setStatus(task(1, { status: 'canceled' }), 'todo');
    expect(setIssueStatus).toHaveBeenCalledWith('Home/Shopping.md', 1, 'task 1', 'todo');
    expect(deps.trackUsage).toHaveBeenCalledWith('issue_status');
    expect(deps.notesChanged).toHaveBeenCalled();
    expect(view.reload).toHaveBeenCalled();
    expect(view.reloadProjects).toHaveBeenCalled();
  });

  test('a priority that does not change sends nothing', async () => {
    const setIssuePriority = vi.fn(() => Promise.resolve(null));
    const { actions } = setup({ setIssuePriority });
    await actions.setPriority(task(0), null);
    expect(setIssuePriority).not.toHaveBeenCalled();
  });

  test('the brief goes to the clipboard with the scope’s project name', async () => {
    const { actions, deps, toasts } = setup({ noteBacklinks: () => Promise.reject(new Error('no')) });
    await actions.copyBrief(task(0, { title: 'buy milk [Shopping](Home/Shopping.md)' }));
    const handed = vi.mocked(deps.writeClipboard).mock.calls[0]?.[0];
    const written = handed === undefined ? '' : await handed;
    expect(written).toMatch(/^Work on this issue from the Tamsel project "Home":\n\n> buy milk \[Shopping\]/);
    expect(written).toContain('- Its page: Home/Shopping.md (read it first)');
    expect(toasts).toEqual([['success', 'projects.briefCopied']]);
  });

  test('promotion stops at the first failure and reloads; a page already made stays', async () => {
    const createIssueNote = vi.fn(() => Promise.resolve('Home/buy milk.md'));
    const replaceIssueText = vi.fn(() => Promise.reject(new CommandError('task no longer exists', 'invalid_input')));
    const removeIssueNotes = vi.fn(() => Promise.resolve(1));
    const { actions, view, deps, toasts } = setup({ createIssueNote, replaceIssueText, removeIssueNotes });
    await actions.promote(task(0, { title: 'buy milk', notes: ['oat'] }));
    expect(createIssueNote).toHaveBeenCalledWith('Home', 'buy milk', '- oat');
    expect(removeIssueNotes).not.toHaveBeenCalled();
    expect(deps.showPage).not.toHaveBeenCalled();
    expect(toasts).toEqual([['error', 'task no longer exists']]);
    expect(view.reload).toHaveBeenCalled();
  });
});
