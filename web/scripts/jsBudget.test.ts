import { describe, expect, test } from 'vitest';

import { firstPaintChunks, type ChunkInfo } from './jsBudget.mjs';

describe('the first-paint chunks', () => {
  test('are the entry and its static imports, once each, without lazily loaded chunks', () => {
    const bundle: Record<string, ChunkInfo> = {
      'index.js': { type: 'chunk', fileName: 'index.js', isEntry: true, imports: ['vendor.js', 'shared.js'] },
      'vendor.js': { type: 'chunk', fileName: 'vendor.js', imports: ['shared.js'] },
      'shared.js': { type: 'chunk', fileName: 'shared.js', imports: [] },
      'AppShell.js': { type: 'chunk', fileName: 'AppShell.js', imports: ['shared.js'] },
      'index.css': { type: 'asset', fileName: 'index.css' },
    };
    expect(firstPaintChunks(bundle).map((c) => c.fileName)).toEqual(['index.js', 'vendor.js', 'shared.js']);
  });
});
