import { describe, expect, test } from 'vitest';

import { createClient } from '../api/client';
import { FakeTransport } from '../api/fakeTransport';
import type { ExternalNote } from '../api/types';
import { workingSet } from './workingSet';

const ext = (path: string): ExternalNote => ({ path, title: path });

describe('the working set of a ready vault', () => {
  test('the session comes back first; outside notes announced before the opening are opened after the pins, then the kept ones; later ones from the back end', async () => {
    const transport = new FakeTransport();
    const { api } = createClient(transport);
    const order: string[] = [];
    let kept = [ext('/kept.md')];
    transport.on('take_opened_external_notes', () => {
      const out = kept;
      kept = [];
      return out;
    });
    let releasePins = () => {};
    const set = workingSet('/v', api, {
      restoreSession: (root) => {
        order.push(`session ${root}`);
        return Promise.resolve();
      },
      loadPinned: () =>
        new Promise<void>((resolve) => {
          releasePins = () => {
            order.push('pins');
            resolve();
          };
        }),
      openExternalNotes: (notes) => order.push(...notes.map((n) => n.path)),
    });
    const opening = set.open();
    set.onOpenMarkdown([ext('/one.md')]);
    set.onOpenMarkdown([ext('/two.md')]);
    await new Promise((r) => setTimeout(r, 0));
    releasePins();
    await opening;
    expect(order).toEqual(['session /v', 'pins', '/one.md', '/two.md', '/kept.md']);

    kept = [ext('/later.md')];
    set.onOpenMarkdown([ext('/payload.md')]);
    await new Promise((r) => setTimeout(r, 0));
    expect(order.at(-1)).toBe('/later.md');

    transport.on('take_opened_external_notes', () => {
      throw 'gone';
    });
    set.onOpenMarkdown([ext('/payload.md')]);
    await new Promise((r) => setTimeout(r, 0));
    expect(order.at(-1)).toBe('/payload.md');
  });

  test('without a screen for them, outside notes and deep links stay with the back end', async () => {
    const transport = new FakeTransport();
    const { api } = createClient(transport);
    const set = workingSet('/v', api, { loadPinned: () => Promise.resolve() });
    await set.open();
    set.onOpenLink();
    set.onOpenMarkdown([ext('/x.md')]);
    expect(transport.calls).toEqual([]);
  });
});
