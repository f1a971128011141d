// @ts-check
// Build-time report of the script a window loads before its first paint: the entry chunk
// and everything it imports statically (the lazily loaded layout and palette are not part
// of it), with its brotli and gzip sizes against the budget.
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';


export const budgetBytes = 300 * 1024;

/**
 * The parts of a bundle chunk the report reads.
 * @typedef {{ type: 'chunk' | 'asset', fileName: string, isEntry?: boolean, imports?: string[], code?: string }} ChunkInfo
 */

/**
 * The entry chunks and their static imports, in load order without repeats.
 * @param {Record<string, ChunkInfo>} bundle
 * @returns {ChunkInfo[]}
 */
export function firstPaintChunks(bundle) {
  const byName = new Map(Object.values(bundle).map((c) => [c.fileName, c]));
  /** @type {Set<string>} */
  const seen = new Set();
  /** @type {ChunkInfo[]} */
  const out = [];
  /** @param {ChunkInfo} chunk */
  const visit = (chunk) => {
    if (chunk.type !== 'chunk' || seen.has(chunk.fileName)) return;
    seen.add(chunk.fileName);
    out.push(chunk);
    for (const name of chunk.imports ?? []) {
      const next = byName.get(name);
      if (next) visit(next);
    }
  };
  for (const chunk of byName.values()) if (chunk.isEntry) visit(chunk);
  return out;
}

/** @param {string} code */
export function compressedSizes(code) {
  const bytes = Buffer.from(code);
  return {
    raw: bytes.length,
    gzip: gzipSync(bytes, { level: 9 }).length,
    brotli: brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
  };
}

/** @param {number} n */
const kb = (n) => `${(n / 1024).toFixed(1)} KB`;

/** @returns {import('vite').Plugin} */
export function jsBudget() {
  return {
    name: 'tamsel-js-budget',
    apply: 'build',
    generateBundle(_options, bundle) {
      const chunks = firstPaintChunks(/** @type {Record<string, ChunkInfo>} */ (/** @type {unknown} */ (bundle)));
      const sizes = compressedSizes(chunks.map((c) => c.code ?? '').join('\n'));
      const line =
        `first-paint JavaScript: ${String(chunks.length)} file(s), ${kb(sizes.raw)} raw, ` +
        `${kb(sizes.gzip)} gzip, ${kb(sizes.brotli)} brotli (budget ${kb(budgetBytes)} compressed)`;
      this.info(line);
      if (sizes.brotli > budgetBytes) this.warn(`first-paint JavaScript is over its budget: ${kb(sizes.brotli)}`);
    },
  };
}
