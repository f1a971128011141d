import { beforeEach, describe, expect, it, vi } from 'vitest';

import type { NoteHead, TreeNode } from '../api';
import { useHeadStore } from './headStore';

const page = vi.hoisted(() => ({ noteHeads: vi.fn<(rels: string[]) => Promise<NoteHead[]>>() }));

vi.mock('../api', async (importOriginal) => {
  const real = await importOriginal<typeof import('../api')>();
  return { ...real, api: { ...real.api, noteHeads: page.noteHeads } };
});

const note = (rel: string, modifiedMs = 1): TreeNode => ({ name: rel, rel, kind: 'note', children: null, modifiedMs });
const answer = (rels: string[]) => rels.filter((rel) => rel !== 'gone.md').map((rel) => ({ rel, text: `# ${rel}` }));

describe('head cache', () => {
  beforeEach(() => {
    useHeadStore.setState({ heads: new Map() });
    page.noteHeads.mockReset();
  });

  it('reads the shown notes with the stale ones ahead in one call, and only when a shown one is stale', async () => {
    page.noteHeads.mockImplementation((rels) => Promise.resolve(answer(rels)));
    const { load } = useHeadStore.getState();
    await load([note('a.md'), note('gone.md')], [note('a.md'), note('b.md'), note('c.md')]);
    expect(page.noteHeads.mock.calls).toEqual([[['a.md', 'gone.md', 'b.md', 'c.md']]]);
    const heads = useHeadStore.getState().heads;
    expect(heads.get('b.md')).toEqual({ ms: 1, text: '# b.md' });
    // A rel the answer leaves out caches an empty text.
    expect(heads.get('gone.md')).toEqual({ ms: 1, text: '' });

    // Shown heads all fresh: the stale one ahead waits.
    await load([note('b.md')], [note('d.md')]);
    expect(page.noteHeads).toHaveBeenCalledTimes(1);
    // A changed note is read again, with what lies ahead.
    await load([note('b.md', 2)], [note('d.md')]);
    expect(page.noteHeads.mock.calls[1]).toEqual([['b.md', 'd.md']]);
  });

  it('does not read a head twice while it is being read, and keeps the cache when the read fails', async () => {
    let fail = () => {};
    page.noteHeads.mockImplementation(
      () =>
        new Promise((_, reject) => {
          fail = () => {
            reject(new Error('no'));
          };
        }),
    );
    const { load } = useHeadStore.getState();
    const first = load([note('a.md')]);
    await load([note('a.md')], [note('b.md')]);
    expect(page.noteHeads).toHaveBeenCalledTimes(1);
    fail();
    await first;
    expect(useHeadStore.getState().heads.size).toBe(0);
  });
});
