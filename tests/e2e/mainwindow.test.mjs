// The main window of the real program: the welcome screen without a vault, a vault created
// through the system's save dialog (answered with xdotool on the private X display), the
// frame's empty state, and the sidebar width kept across a reload and reset by a double
// click.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { screenshot, sleep, startProgram, until } from './harness.mjs';

function xdotool(display, args) {
  return execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' }).trim();
}

const text = (browser, selector) =>
  browser.execute((s) => document.querySelector(s)?.textContent ?? null, selector);

const sidebarWidth = (browser) =>
  browser.execute(() => {
    const el = document.querySelector('[data-sidebar]');
    return el ? Math.round(el.getBoundingClientRect().width) : null;
  });

describe('the main window', () => {
  let program;
  let xvfb;
  let home;
  let browser;

  before(async () => {
    program = await startProgram('mainwindow', { prepare: ({ home }) => mkdirSync(home.appFolder, { recursive: true, mode: 0o700 }) });
    ({ browser, home, xvfb } = program);
  });

  after(() => program?.stop());

  test('without a vault shows the welcome screen with its texts', async () => {
    await until('the welcome screen', () => text(browser, '[data-screen="welcome"]'));
    assert.equal(await text(browser, '[data-screen="welcome"] h1'), 'Tamsel');
    const all = await text(browser, '[data-screen="welcome"]');
    for (const line of [
      'Plain markdown notes. Yours, on disk.',
      'Create new vault',
      'Open existing',
      'Your notes live in a folder you own, as plain .md files',
    ]) {
      assert.ok(all.includes(line), line);
    }
    // The content has faded in before the picture is taken.
    await sleep(600);
    console.log(`screenshot: ${await screenshot(browser, 'mainwindow-welcome')}`);
  });

  test('a vault created through the dialog opens on the empty state', async () => {
    const vault = join(home.base, 'Created Vault');
    const windows = () => {
      try {
        return xdotool(xvfb.display, ['search', '--onlyvisible', '--name', '']).split('\n').filter(Boolean);
      } catch {
        return [];
      }
    };
    const before = new Set(windows());
    await browser.execute(() => document.querySelector('[data-welcome="create"]').click());
    // The save dialog is a new window of its own on the display (the small new ones are
    // the toolkit's helpers); its name field holds the proposed name, selected, so a full
    // path typed in replaces it.
    const dialog = await until('the save dialog', () =>
      windows().find((id) => {
        if (before.has(id)) return false;
        const size = /Geometry: (\d+)x(\d+)/.exec(xdotool(xvfb.display, ['getwindowgeometry', id]));
        return size && Number(size[1]) > 100 && Number(size[2]) > 100;
      }),
    );
    await sleep(500);
    xdotool(xvfb.display, ['windowfocus', '--sync', dialog]);
    xdotool(xvfb.display, ['key', '--clearmodifiers', 'ctrl+a']);
    xdotool(xvfb.display, ['type', '--delay', '10', vault]);
    xdotool(xvfb.display, ['key', 'Return']);

    await until('the empty state', () => text(browser, '[data-empty-state]'), 20000);
    assert.ok(existsSync(join(vault, 'notes')), 'the vault folder is laid out');
    const empty = await text(browser, '[data-empty-state]');
    assert.ok(empty.includes('Nothing open yet'));
    assert.ok(empty.includes('Jump to a note, or start something new.'));
    assert.equal(await text(browser, '[data-screen="welcome"]'), null);
    await sleep(400);
    console.log(`screenshot: ${await screenshot(browser, 'mainwindow-empty')}`);
  });

  test('the sidebar width is kept across a reload and reset by a double click', async () => {
    assert.equal(await sidebarWidth(browser), 240);
    const box = await browser.execute(() => {
      const r = document.querySelector('[data-sidebar-resizer]').getBoundingClientRect();
      // Above the sidebar toggle, which sits on the same edge at mid-height.
      return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + 200) };
    });
    await browser
      .action('pointer')
      .move({ x: box.x, y: box.y })
      .down({ button: 0 })
      .move({ x: box.x + 40, y: box.y, duration: 100 })
      .move({ x: box.x + 80, y: box.y, duration: 100 })
      .up({ button: 0 })
      .perform();
    await until('the wider sidebar', async () => (await sidebarWidth(browser)) === 320);
    assert.equal(await browser.execute(() => localStorage.getItem('tamsel.sidebarWidth')), '320');

    await browser.refresh();
    await until('the frame after the reload', () => text(browser, '[data-empty-state]'), 20000);
    await until('the kept width', async () => (await sidebarWidth(browser)) === 320);

    const edge = { x: box.x + 80, y: box.y };
    await browser
      .action('pointer')
      .move(edge)
      .down({ button: 0 })
      .up({ button: 0 })
      .pause(50)
      .down({ button: 0 })
      .up({ button: 0 })
      .perform();
    await until('the default width', async () => (await sidebarWidth(browser)) === 240);
    assert.equal(await browser.execute(() => localStorage.getItem('tamsel.sidebarWidth')), null);
  });
});
