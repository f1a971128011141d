import { beforeEach, describe, expect, test, vi } from 'vitest';

import { useVaultStore } from '../stores/vaultStore';
import { tabKey, tabToView, viewToTab, type NoteTab } from '../tabs/tabs';
import { useTabsStore } from '../tabs/tabsStore';
import { onMainKeyDown } from './MainWindow';

vi.mock('../api/instance', async () => {
  const { createClient } = await import('../api/client');
  const { FakeTransport } = await import('../api/fakeTransport');
  const transport = new FakeTransport();
  transport.on('record_usage', () => null);
  return { client: createClient(transport) };
});

const v = (rel: string): NoteTab => ({ kind: 'vault', rel });
const A = v('a.md');
const B = v('b.md');
const C = v('c.md');

const shown = () => {
  const view = useVaultStore.getState().view;
  return view ? tabKey(viewToTab(view)) : null;
};
const show = (tab: NoteTab) => {
  useVaultStore.getState().setView(tabToView(tab));
};

/** Presses Ctrl with `key`; tells whether the key's default action was suppressed. */
function press(key: string, shift = false): boolean {
  const preventDefault = vi.fn();
  onMainKeyDown({ key, ctrlKey: true, metaKey: false, shiftKey: shift, altKey: false, preventDefault } as unknown as KeyboardEvent);
  return preventDefault.mock.calls.length > 0;
}

beforeEach(() => {
  useTabsStore.getState().clear();
  useVaultStore.setState({ status: 'ready', root: '/v', view: null });
  vi.stubGlobal('window', { innerWidth: 1500 });
});

describe('the main window shortcuts on the tabs', () => {
  test('pane keys show the pane, cycle with the next-pane key, and swallow a pane that does not exist', () => {
    show(A);
    useTabsStore.getState().openAside(A, B);
    expect(press('2')).toBe(true);
    expect(shown()).toBe('vault:b.md');
    expect(press('3')).toBe(true);
    expect(shown()).toBe('vault:b.md');
    expect(press('.')).toBe(true);
    expect(shown()).toBe('vault:a.md');
    expect(useTabsStore.getState().split?.panes.map(tabKey)).toEqual(['vault:a.md', 'vault:b.md']);
  });

  test('without a split the pane keys are not ours', () => {
    show(A);
    expect(press('1')).toBe(false);
    expect(press('.')).toBe(false);
  });

  test('back and forward step the shown pane’s history; close takes the shown tab away', () => {
    show(A);
    show(B);
    show(C);
    press('[');
    press('[');
    expect(shown()).toBe('vault:a.md');
    press(']');
    expect(shown()).toBe('vault:b.md');
    expect(useTabsStore.getState().solo.entries.map(tabKey)).toEqual(['vault:a.md', 'vault:b.md', 'vault:c.md']);
    expect(press('w')).toBe(true);
    expect(useTabsStore.getState().tabs.map(tabKey)).toEqual(['vault:a.md', 'vault:c.md']);
    expect(shown()).toBe('vault:c.md');
  });

  test('close does nothing and keeps the key when no view is shown', () => {
    expect(press('w')).toBe(false);
  });
});
