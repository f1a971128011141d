// A start on a small screen, on a vault where saves killed halfway left their temporary
// files: the window fits the screen with its status bar in view, and the files of writers
// that ended are gone while a running writer's file stays.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { screenshot, startProgram } from './harness.mjs';

const plan = '# Plan\n\nThe whole note.\n';

describe('a start on a 1280 × 800 screen', () => {
  let program;
  let browser;
  let vault;
  // A process that has ended (and was reaped), and this one, which runs.
  const ended = spawnSync('true').pid;
  const temp = (pid) => `.tamsel-tmp-${pid}-0123456789abcdef`;
  const leftovers = () => [join('notes', temp(ended)), join('notes', 'Sub', temp(ended)), join('.tamsel', temp(ended))];

  before(async () => {
    program = await startProgram('smallscreen', {
      screen: '1280x800',
      vaultName: 'Vault',
      notes: { 'Plan.md': plan },
      prepare: ({ vault: root }) => {
        mkdirSync(join(root, 'notes', 'Sub'), { recursive: true });
        mkdirSync(join(root, '.tamsel'), { recursive: true });
        const half = `# Plan\n\n${'x'.repeat(2 << 20)}`;
        for (const rel of leftovers()) writeFileSync(join(root, rel), half);
        writeFileSync(join(root, 'notes', temp(process.pid)), 'being written');
      },
      waitForRel: 'Plan.md',
    });
    ({ browser, vault } = program);
  });

  after(() => program?.stop());

  test('the main window takes the screen, not its 1656 × 1180, and shows its status bar', async () => {
    assert.deepEqual(await browser.getWindowRect(), { x: 0, y: 0, width: 1280, height: 800 });
    const bar = await browser.execute(() => {
      const rect = document.querySelector('[data-status-bar]')?.getBoundingClientRect();
      return rect ? { top: rect.top, bottom: rect.bottom, height: innerHeight } : null;
    });
    assert.ok(bar && bar.top >= 0 && bar.bottom <= bar.height, JSON.stringify(bar));
    console.log(`screenshot: ${await screenshot(browser, 'small-screen')}`);
  });

  test('opening the vault removed the files of ended writers and kept the running one', () => {
    for (const rel of leftovers()) assert.equal(existsSync(join(vault, rel)), false, rel);
    assert.equal(readFileSync(join(vault, 'notes', temp(process.pid)), 'utf8'), 'being written');
    assert.equal(readFileSync(join(vault, 'notes', 'Plan.md'), 'utf8'), plan);
  });
});
