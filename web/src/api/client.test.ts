import { describe, expect, it, vi } from 'vitest';

import { createClient } from './client';
import { CommandError, errorMessage, toCommandError } from './errors';
import { FakeBus, FakeTransport } from './fakeTransport';
import { applySettingsMessage, makeSourceId, settingsChangedEvent, type SettingsAppliers } from './settingsSync';
import { subscribe } from './subscription';
import type { OpenedVault } from './types';

/** Lets pending promise callbacks run. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function recordingAppliers() {
  const applied: [string, ...unknown[]][] = [];
  const appliers: SettingsAppliers = {
    theme: (v) => applied.push(['theme', v]),
    palettes: (light, dark) => applied.push(['palettes', light, dark]),
    language: (v) => applied.push(['language', v]),
    outlineSound: (v) => applied.push(['outlineSound', v]),
    cursorAnimation: (v) => applied.push(['cursorAnimation', v]),
    imageUpload: (v) => applied.push(['imageUpload', v]),
    typography: (v) => applied.push(['typography', v]),
    typewriterScroll: (v) => applied.push(['typewriterScroll', v]),
    paragraphFocus: (v) => applied.push(['paragraphFocus', v]),
    vault: (v) => applied.push(['vault', v]),
  };
  return { applied, appliers };
}

describe('CommandError', () => {
  const readerText = 'invalid args `rel` for command `read_note`: command read_note missing required key rel';
  it.each([
    ['an error record', { kind: 'not_found', message: 'not found: a.md' }, 'not_found', 'not found: a.md'],
    ['a conflict record', { kind: 'conflict', message: 'conflict: changed' }, 'conflict', 'conflict: changed'],
    ['a record without kind', { message: 'something broke' }, undefined, 'something broke'],
    ['the bare text of an argument reader', readerText, 'other', readerText],
    ['an unknown command', 'Command Read_note not found', 'other', 'Command Read_note not found'],
    ['a broken channel', new TypeError('Load failed'), undefined, 'Load failed'],
    ['a number', 42, 'other', '42'],
    ['null', null, 'other', 'null'],
    ['a record without message', { code: 1 }, 'other', '{"code":1}'],
  ])('from %s', async (_, failure, kind, message) => {
    const transport = new FakeTransport().on('read_note', () => {
      throw failure;
    });
    const error: unknown = await createClient(transport)
      .api.readNote('a.md')
      .catch((e: unknown) => e);
    expect(error).toBeInstanceOf(CommandError);
    expect(error).toBeInstanceOf(Error);
    expect(error).toMatchObject({ kind, message });
  });

  it('also when the transport throws before it returns a promise', async () => {
    const transport = new FakeTransport();
    transport.throwOnInvoke = 'the page is closing';
    await expect(createClient(transport).api.loadTree()).rejects.toMatchObject({
      kind: 'other',
      message: 'the page is closing',
    });
  });

  it('is kept as it is when converted again', () => {
    const error = new CommandError('x', 'io');
    expect(toCommandError(error)).toBe(error);
  });

  it('gives its message to error toasts, as any other value does', () => {
    expect(errorMessage(new CommandError('not found: a.md', 'not_found'))).toBe('not found: a.md');
    expect(errorMessage('plain text')).toBe('plain text');
  });
});

describe('invokeCommand', () => {
  it('answers each call with its own result whatever order they finish in', async () => {
    const releases = new Map<string, (value: unknown) => void>();
    const transport = new FakeTransport().on(
      'read_note',
      (args) =>
        new Promise((resolve) => {
          releases.set(String(args?.rel), resolve);
        }),
    );
    const { api } = createClient(transport);
    const first = api.readNote('first.md');
    const second = api.readNote('second.md');
    await settle();
    releases.get('second.md')?.('second text');
    await expect(second).resolves.toBe('second text');
    releases.get('first.md')?.('first text');
    await expect(first).resolves.toBe('first text');
  });
});

describe('trackUsage', () => {
  it('records the event and returns before the back end answers', () => {
    const transport = new FakeTransport().on('record_usage', () => new Promise(() => {}));
    // The command never answers: reaching the next line shows that nothing waits for it.
    createClient(transport).trackUsage('palette');
    expect(transport.calls).toEqual([{ command: 'record_usage', args: { event: 'palette' } }]);
  });

  it('swallows every failure', async () => {
    // An unhandled rejection would fail the run.
    const rejecting = new FakeTransport().on('record_usage', () => {
      throw { kind: 'io', message: 'io error: disk full' };
    });
    createClient(rejecting).trackUsage('zoom');
    const throwing = new FakeTransport();
    throwing.throwOnInvoke = new Error('gone');
    expect(() => {
      createClient(throwing).trackUsage('zoom');
    }).not.toThrow();
    await settle();
  });
});

describe('listenEvent', () => {
  it('hands the event record to the handler until the remover runs', async () => {
    const transport = new FakeTransport();
    const client = createClient(transport);
    const handler = vi.fn();
    const remove = await client.listenEvent('tamsel-show', handler);
    transport.deliver('tamsel-show', 'import');
    transport.deliver('tamsel-backup', { ok: true });
    expect(handler).toHaveBeenCalledExactlyOnceWith(expect.objectContaining({ event: 'tamsel-show', payload: 'import' }));

    remove();
    remove();
    transport.deliver('tamsel-show', 'whatsNew');
    expect(handler).toHaveBeenCalledTimes(1);
    expect(transport.listenerCount('tamsel-show')).toBe(0);
  });

  it('rejects with a CommandError when the shell refuses the registration', async () => {
    const transport = new FakeTransport();
    transport.failListen = 'Command plugin:event|listen not allowed by ACL';
    await expect(createClient(transport).listenEvent('tamsel-show', () => {})).rejects.toMatchObject({
      kind: 'other',
      message: 'Command plugin:event|listen not allowed by ACL',
    });
  });
});

describe('subscribe', () => {
  it('removes a registration that completes after the view was removed', async () => {
    const transport = new FakeTransport();
    const client = createClient(transport);
    const handler = vi.fn();
    const stop = subscribe(() => client.listenEvent('tamsel-vault-changed', handler));
    stop();
    await settle();
    expect(transport.listenerCount('tamsel-vault-changed')).toBe(0);
    transport.deliver('tamsel-vault-changed', null);
    expect(handler).not.toHaveBeenCalled();
  });

  it('stops a completed registration and tolerates a failed one', async () => {
    const transport = new FakeTransport();
    const client = createClient(transport);
    const stop = subscribe(() => client.listenEvent('tamsel-print', () => {}));
    await settle();
    expect(transport.listenerCount('tamsel-print')).toBe(1);
    stop();
    expect(transport.listenerCount('tamsel-print')).toBe(0);

    transport.failListen = 'refused';
    const stopFailed = subscribe(() => client.listenEvent('tamsel-print', () => {}));
    await settle();
    expect(stopFailed).not.toThrow();
  });
});

describe('settings broadcast', () => {
  function twoWindows() {
    const bus = new FakeBus();
    const main = createClient(new FakeTransport('main', bus));
    const settingsTransport = new FakeTransport('settings', bus);
    const settings = createClient(settingsTransport);
    return { main, settings, settingsTransport };
  }

  it('reaches the other window, which applies it, and is dropped by the sender', async () => {
    const { main, settings } = twoWindows();
    const inMain = recordingAppliers();
    const inSettings = recordingAppliers();
    const payloads: unknown[] = [];
    await main.listenEvent(settingsChangedEvent, (e) => {
      payloads.push(e.payload);
      main.applySettingsEvent(e, inMain.appliers);
    });
    await settings.listenEvent(settingsChangedEvent, (e) => settings.applySettingsEvent(e, inSettings.appliers));

    main.broadcastSettings({ theme: 'dark', outlineSound: false });
    await settle();

    expect(payloads).toEqual([{ theme: 'dark', outlineSound: false, source: main.sourceId }]);
    expect(inMain.applied).toEqual([]);
    expect(inSettings.applied).toEqual([
      ['theme', 'dark'],
      ['outlineSound', false],
    ]);
  });

  it('ignores a failure to emit', async () => {
    const transport = new FakeTransport();
    transport.failEmit = 'the window is closing';
    const client = createClient(transport);
    expect(() => {
      client.broadcastSettings({ language: 'en' });
    }).not.toThrow();
    await settle();
  });

  it('gives pages distinct ids of the form time-random', () => {
    const now = 1_767_225_600_000;
    const id = makeSourceId(now, () => 0.123456789);
    expect(id).toMatch(/^[0-9a-z]+-[0-9a-z]{8}$/);
    expect(parseInt(id.split('-')[0] ?? '', 36)).toBe(now);
    // A fraction with a short base-36 form still gives eight characters.
    expect(makeSourceId(now, () => 0.5)).toMatch(/-[0-9a-z]{8}$/);
    expect(createClient(new FakeTransport()).sourceId).not.toBe(createClient(new FakeTransport()).sourceId);
  });
});

describe('applySettingsMessage', () => {
  const vault = { root: '/v', name: 'v' } as OpenedVault;
  it.each<[string, unknown, [string, ...unknown[]][]]>([
    ['booleans, false too', { outlineSound: false, cursorAnimation: true, typewriterScroll: false, paragraphFocus: true }, [
      ['outlineSound', false],
      ['cursorAnimation', true],
      ['typewriterScroll', false],
      ['paragraphFocus', true],
    ]],
    ['an empty language changes nothing', { language: '' }, []],
    ['null and empty members change nothing', { theme: null, typography: null, vault: null, imageUpload: '' }, []],
    ['a language', { language: 'zh-CN' }, [['language', 'zh-CN']]],
    ['one palette keeps the other', { darkPalette: 'basalt' }, [['palettes', undefined, 'basalt']]],
    ['both palettes', { lightPalette: 'paper', darkPalette: 'neon-noir' }, [['palettes', 'paper', 'neon-noir']]],
    ['typography, upload and vault', {
      typography: { fontSize: 'large', lineWidth: 'wide', lineHeight: 'loose' },
      imageUpload: { mode: 'custom', command: 'up' },
      vault,
    }, [
      ['imageUpload', { mode: 'custom', command: 'up' }],
      ['typography', { fontSize: 'large', lineWidth: 'wide', lineHeight: 'loose' }],
      ['vault', vault],
    ]],
    ['a boolean member that is no boolean', { outlineSound: 'yes' }, []],
  ])('%s', (_, patch, expected) => {
    const { applied, appliers } = recordingAppliers();
    expect(applySettingsMessage({ ...(patch as object), source: 'other-page' }, 'this-page', appliers)).toBe(true);
    expect(applied).toEqual(expected);
  });

  it('drops its own broadcasts and payloads that are no patch', () => {
    const { applied, appliers } = recordingAppliers();
    expect(applySettingsMessage({ theme: 'dark', source: 'this-page' }, 'this-page', appliers)).toBe(false);
    expect(applySettingsMessage('dark', 'this-page', appliers)).toBe(false);
    expect(applySettingsMessage(null, 'this-page', appliers)).toBe(false);
    expect(applied).toEqual([]);
  });
});

describe('window label and theme', () => {
  it('come from the transport', async () => {
    const transport = new FakeTransport('print');
    const client = createClient(transport);
    expect(client.windowLabel()).toBe('print');
    await client.setWindowTheme('dark');
    expect(transport.themes).toEqual(['dark']);
  });
});
