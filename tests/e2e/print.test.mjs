// Printing and exporting in the real program: the print window's own page renders the pending
// job and reports it with print_view_ready. A PDF is printed by that window's web view through GTK's print
// operation, straight to a file (TAMSEL_PRINT_TO_FILE, read only with --automation), and read
// back with pdftotext; an HTML export is written to the file the save dialog answers
// (TAMSEL_SAVE_DIALOG_ANSWER) and must stand alone: its pictures inlined, nothing local named.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import {
  call, existsSync, join, mkdirSync, privateEnv, readFileSync, screenshot, startDriver, startSession, startXvfb,
  stopAll, until, writeFileSync,
} from './harness.mjs';

// A red pixel.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==',
  'base64',
);

describe('print and export', () => {
  let xvfb;
  let home;
  let driver;
  let browser;
  let vault;
  let pdf;
  let html;
  let main;
  let printWindow;

  before(async () => {
    xvfb = await startXvfb();
    home = privateEnv(xvfb.display);
    vault = join(home.base, 'Print Vault');
    pdf = join(home.base, 'printed.pdf');
    html = join(home.base, 'Exported Note.html');
    home.env.TAMSEL_PRINT_TO_FILE = pdf;
    home.env.TAMSEL_SAVE_DIALOG_ANSWER = html;
    mkdirSync(join(vault, 'notes'), { recursive: true });
    mkdirSync(join(vault, '.tamsel', 'assets'), { recursive: true });
    writeFileSync(join(vault, 'notes', 'Note.md'), '# Quarterly plan\n');
    writeFileSync(join(vault, '.tamsel', 'assets', 'red.png'), PNG);
    writeFileSync(join(home.base, 'secret.png'), PNG);
    mkdirSync(home.appFolder, { recursive: true, mode: 0o700 });
    writeFileSync(join(home.appFolder, 'config.json'), JSON.stringify({ vaultPath: vault }), { mode: 0o600 });
    driver = await startDriver(home.env, 'print');
    browser = await startSession(driver);
    main = await browser.getWindowHandle();
    assert.equal((await call(browser, 'startup', {})).ok, true);
    await browser.execute(() => {
      window.__exportEvents = [];
      for (const name of ['tamsel-export-done', 'tamsel-export-failed']) {
        window.__TAMSEL_SHELL__.listen(name, (e) => window.__exportEvents.push([name, e.payload]));
      }
    });
  });

  after(() => stopAll({ browser, driver, xvfb, home }));

  // Switches to the print window and waits for its page.
  async function toPrintWindow() {
    printWindow ??= await until('the print window', async () => (await browser.getWindowHandles()).find((h) => h !== main));
    await browser.switchToWindow(printWindow);
    await until('the print page', () => browser.execute(() => document.readyState === 'complete' && !!window.__TAMSEL_SHELL__));
    assert.equal(await browser.execute(() => window.__TAMSEL_SHELL__.label), 'print');
  }

  test('a PDF of a note printed to a file holds the note text', async () => {
    assert.deepEqual(await call(browser, 'set_pdf_settings', { pdf: { paper: 'a4', margins: 'narrow' } }), { ok: true, value: null });
    assert.deepEqual(
      await call(browser, 'start_print_export', { markdown: '# Quarterly plan\n\nShip the print path.\n', vaultRoot: vault, defaultName: 'Note', kind: 'pdf' }),
      { ok: true, value: null },
    );
    // The report is the print window's alone.
    const fromMain = await call(browser, 'print_view_ready', { id: 1, bodyHtml: '', pageCss: '', headings: [] });
    assert.deepEqual(fromMain, { ok: false, failure: 'command `print_view_ready` is not allowed from the window `main`' });

    const text = await until(
      'the printed PDF',
      () => {
        if (!existsSync(pdf)) return null;
        try {
          const out = execFileSync('pdftotext', [pdf, '-'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
          return out.includes('Ship the print path.') ? out : null;
        } catch {
          return null;  // still being written
        }
      },
      30000,
    );
    assert.match(text, /Quarterly plan/);
    // A4 as the stored settings say: 595 × 842 points.
    const info = execFileSync('pdfinfo', [pdf], { encoding: 'utf8' });
    assert.match(info, /Page size:\s+595(\.\d+)? x 841(\.\d+)?|Page size:\s+595(\.\d+)? x 842/);
  });

  test('an HTML export writes a self-contained file with its pictures inlined', async () => {
    // A root the page names that is neither the vault nor an opened note's folder.
    const refused = await call(browser, 'start_print_export', { markdown: 'x', vaultRoot: home.base, defaultName: 'Note', kind: 'html' });
    assert.equal(refused.ok, false);
    assert.equal(refused.failure.kind, 'invalid_path');

    // A picture of the vault, named relatively, and one outside it, named by its asset address.
    const outside = `http://asset.localhost/${encodeURIComponent(join(home.base, 'secret.png'))}`;
    const markdown = `# Quarterly plan\n\n![red](.tamsel/assets/red.png)\n\n![secret](${outside})\n`;
    assert.deepEqual(
      await call(browser, 'start_print_export', { markdown, vaultRoot: vault, defaultName: 'Note', kind: 'html' }),
      { ok: true, value: null },
    );
    const written = await until('the exported file', () => (existsSync(html) ? readFileSync(html, 'utf8') : null), 30000);
    assert.ok(written.startsWith('<!doctype html>\n<html>\n<head>\n<meta charset="utf-8">\n<style>\n'));
    assert.match(written, /<h1[^>]*>Quarterly plan<\/h1>/);
    assert.match(written, /\.prose-note/);
    const sources = [...written.matchAll(/<img src="([^"]*)"/g)].map((m) => m[1]);
    assert.deepEqual(sources, [
      `data:image/png;base64,${PNG.toString('base64')}`,
      'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7',
    ]);
    for (const local of ['asset:', 'asset.localhost', 'file:', home.base]) assert.ok(!written.includes(local), local);

    const events = await until('the export notice', async () => {
      const seen = await browser.execute(() => window.__exportEvents);
      return seen.length > 0 ? seen : null;
    });
    assert.deepEqual(events, [['tamsel-export-done', html]]);
  });
});
