import { describe, expect, it } from 'vitest';

import { vaultNoteRel } from './vaultOpening';

describe('a file handed in from outside', () => {
  it.each([
    ['/home/me/Vault', '/home/me/Vault/notes/a/b.md', 'a/b.md'],
    ['/home/me/Vault/', '/home/me/Vault/notes/b.md', 'b.md'],
    ['C:\\Vault', 'C:\\Vault\\notes\\Plans\\x.md', 'Plans/x.md'],
    ['C:\\Vault\\', 'C:/Vault/notes/x.md', 'x.md'],
    // Not inside the notes folder: an outside note.
    ['/home/me/Vault', '/home/me/Vault/x.md', null],
    ['/home/me/Vault', '/home/me/Vault2/notes/x.md', null],
    ['/home/me/Vault', '/home/me/Vault/notes/../x.md', null],
    ['', '/notes/x.md', null],
  ])('in %s: %s is %s', (root, path, rel) => {
    expect(vaultNoteRel(root, path)).toBe(rel);
  });
});
