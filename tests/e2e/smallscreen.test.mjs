// A start on a small screen, on a vault where saves killed halfway left their temporary
// files: the window fits the screen with its status bar in view, and the files of writers
// that ended are gone while a running writer's file stays.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { privateEnv, screenshot, startDriver, startSession, startXvfb, stopAll, until } from './harness.mjs';

const plan = '# Plan\n\nThe whole note.\n';

describe('a start on a 1280 × 800 screen', () => {
  let xvfb;
  let home;
  let driver;
  let browser;
  let vault;
  // A process that has ended (and was reaped), and this one, which runs.
  const ended = spawnSync('true').pid;
  const temp = (pid) => `.tamsel-tmp-${pid}-0123456789abcdef`;
  const leftovers = () => [join('notes', temp(ended)), join('notes', 'Sub', temp(ended)), join('.tamsel', temp(ended))];

  before(async () => {
    xvfb = await startXvfb('1280x800');
    home = privateEnv(xvfb.display);
    vault = join(home.base, 'Vault');
    mkdirSync(join(vault, 'notes', 'Sub'), { recursive: true });
    mkdirSync(join(vault, '.tamsel'), { recursive: true });
    writeFileSync(join(vault, 'notes', 'Plan.md'), plan);
    const half = `# Plan\n\n${'x'.repeat(2 << 20)}`;
    for (const rel of leftovers()) writeFileSync(join(vault, rel), half);
    writeFileSync(join(vault, 'notes', temp(process.pid)), 'being written');
    mkdirSync(home.appFolder, { recursive: true, mode: 0o700 });
    writeFileSync(join(home.appFolder, 'config.json'), JSON.stringify({ vaultPath: vault }), { mode: 0o600 });
    driver = await startDriver(home.env, 'smallscreen');
    browser = await startSession(driver);
    await until('the tree', () => browser.execute(() => !!document.querySelector('[role="tree"] [data-rel="Plan.md"]')));
  });

  after(() => stopAll({ browser, driver, xvfb, home }));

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
