import { describe, expect, it, vi } from 'vitest';

import { createClient } from './client';
import { shellMissingText, shellTransport, type ShellBridge } from './shellTransport';

function fakeBridge(overrides: Partial<ShellBridge> = {}) {
  const invoke = vi.fn<ShellBridge['invoke']>(() => Promise.resolve(null));
  const emit = vi.fn<ShellBridge['emit']>(() => Promise.resolve(null));
  const bridge: ShellBridge = {
    label: 'settings',
    invoke,
    listen: () => Promise.resolve(() => Promise.reject(new Error('window closed'))),
    emit,
    ...overrides,
  };
  return { bridge, invoke, emit };
}

describe('shellTransport', () => {
  it('hands calls, events and the theme to the shell bridge', async () => {
    const { bridge, invoke, emit } = fakeBridge();
    const client = createClient(shellTransport(() => bridge));
    expect(client.windowLabel()).toBe('settings');

    await client.api.readNote('a.md');
    await client.api.loadTree();
    await client.emitEvent('tamsel:settings-changed', { theme: 'dark' });
    await client.setWindowTheme('dark');
    expect(invoke).toHaveBeenNthCalledWith(1, 'read_note', { rel: 'a.md' });
    expect(invoke).toHaveBeenNthCalledWith(2, 'load_tree', undefined);
    expect(invoke).toHaveBeenNthCalledWith(3, 'plugin:window|set_theme', { value: 'dark' });
    expect(emit).toHaveBeenCalledWith('tamsel:settings-changed', { theme: 'dark' });

    // The shell's remover may fail once its window is gone; nothing reaches the caller.
    const remove = await client.listenEvent('tamsel-show', () => {});
    expect(remove).not.toThrow();
  });

  it('keeps the failure value the bridge rejects with', async () => {
    const { bridge } = fakeBridge({
      invoke: () => Promise.reject({ kind: 'no_vault', message: 'no vault is open' }),
    });
    await expect(createClient(shellTransport(() => bridge)).api.loadTree()).rejects.toMatchObject({
      kind: 'no_vault',
      message: 'no vault is open',
    });
  });

  it('fails every call when the page runs outside the desktop program', async () => {
    const client = createClient(shellTransport(() => undefined));
    expect(client.windowLabel()).toBe('main');
    await expect(client.api.startup()).rejects.toMatchObject({ kind: 'other', message: shellMissingText });
    await expect(client.listenEvent('tamsel-show', () => {})).rejects.toMatchObject({ message: shellMissingText });
  });
});
