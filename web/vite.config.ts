import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

import { jsBudget } from './scripts/jsBudget.mjs';

// The build goes to dist/, which the desktop library embeds as it is. Every asset stays a
// file of its own: the page's content security policy admits fonts and scripts from the
// page's origin only, so nothing may be inlined as a data: URL. The main layout and the
// command palette are loaded on first use and so are chunks of their own; the build
// prints the compressed size of the script loaded before the first paint.
export default defineConfig({
  plugins: [react(), tailwindcss(), jsBudget()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    target: 'es2022',
  },
  test: {
    include: ['src/**/*.test.ts', 'scripts/**/*.test.ts'],
    environment: 'node',
    // The editor's round-trip tests take seconds on a loaded machine; the default of 5 s
    // made them fail for the machine's load alone.
    testTimeout: 30000,
  },
});
