import { describe, expect, it } from 'vitest';

import { createClient } from '../api/client';
import { FakeTransport } from '../api/fakeTransport';
import { createCrashRecovery } from './crashRecovery';

function setup(failSend = false) {
  const transport = new FakeTransport();
  const sent: string[][] = [];
  transport.on('set_opening_notes', (args) => {
    sent.push(args?.keys as string[]);
    if (failSend) throw { kind: 'io', message: 'disk full' };
    return null;
  });
  transport.on('take_crashed_notes', () => []);
  const scheduled: (() => void)[] = [];
  const recovery = createCrashRecovery(createClient(transport).api, (release) => scheduled.push(release));
  return { recovery, sent, scheduled };
}

describe('crash-recovery list', () => {
  it('keeps a key while any opening of it is unreleased and sends the whole list on each change', async () => {
    const { recovery, sent, scheduled } = setup();
    const first = recovery.registerOpening('/v', 'vault:a.md');
    const second = recovery.registerOpening('/v', 'vault:a.md');
    const other = recovery.registerOpening('/v', 'external:/o/b.md');
    await Promise.all([first.ready, second.ready, other.ready]);
    first.drop();
    first.drop();
    other.settle();
    expect(recovery.openingKeys()).toEqual(['/v\nvault:a.md', '/v\nexternal:/o/b.md']);
    scheduled.forEach((release) => {
      release();
    });
    second.drop();
    other.drop();
    expect(sent).toEqual([
      ['/v\nvault:a.md'],
      ['/v\nvault:a.md'],
      ['/v\nvault:a.md', '/v\nexternal:/o/b.md'],
      ['/v\nvault:a.md'],
      [],
    ]);
  });

  it('settles `ready` even when the back end cannot store the list, so the note still renders', async () => {
    const { recovery, sent } = setup(true);
    const opening = recovery.registerOpening('/v', 'vault:a.md');
    await expect(opening.ready).resolves.toBeUndefined();
    opening.drop();
    await Promise.resolve();
    expect(sent).toEqual([['/v\nvault:a.md'], []]);
  });
});
