// Printing and exporting in the real program: the print window's own page renders the pending
// job and reports it with print_view_ready. A PDF is printed by that window's web view through GTK's print
// operation, straight to a file (TAMSEL_PRINT_TO_FILE, read only with --automation), and read
// back with pdftotext; an HTML export is written to the file the save dialog answers
// (TAMSEL_SAVE_DIALOG_ANSWER) and must stand alone: its pictures inlined, nothing outside the
// file named (not even the interface's font files). A picture that cannot be read leaves a blank and
// is named in the main window's notice.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { call, existsSync, join, mkdirSync, outDir, readFileSync, screenshot, startProgram, until, writeFileSync } from './harness.mjs';

// A red pixel.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==',
  'base64',
);

// A note whose printed form needs the code colours and the diagram module, both loaded late.
const SNIPPETS = [
  '# Snippets',
  '',
  '```py',
  'def greet(name):',
  '    return f"hello {name}"',
  '```',
  '',
  '```mermaid',
  'graph TD',
  '  Alpha --> Omega',
  '```',
  '',
].join('\n');

// What a saved page names outside itself: picture and other sources, style addresses, and
// link targets of anything but a hyperlink. Fragments and data URLs stay inside the file.
function outsideReferences(html) {
  const found = [];
  for (const m of html.matchAll(/<([a-zA-Z][\w:-]*)\b([^>]*)>/g)) {
    for (const a of m[2].matchAll(/\s((?:xlink:)?href|src|srcset|poster|data)\s*=\s*(?:"([^"]*)"|'([^']*)')/gi)) {
      if (m[1].toLowerCase() === 'a' && a[1].toLowerCase() === 'href') continue;
      found.push(`${m[1]} ${a[1]}=${a[2] ?? a[3]}`);
    }
  }
  // Quoted addresses first, so that a url() inside a quoted data URL stays part of it.
  for (const m of html.matchAll(/url\(\s*(?:"([^"]*)"|'([^']*)'|([^)"']*))\s*\)/g)) found.push(`url(${(m[1] ?? m[2] ?? m[3]).trim()})`);
  return found.filter((ref) => {
    const value = ref.slice(ref.search(/[=(]/) + 1).trim();
    return !/^(data:|#)/i.test(value) && value !== '';
  });
}

describe('print and export', () => {
  let program;
  let home;
  let browser;
  let vault;
  let pdf;
  let html;
  let main;
  let printWindow;

  // The text of the printed PDF once it holds `marker`: the file appears before it is whole.
  const printedText = (marker) =>
    until(
      'the printed PDF',
      () => {
        if (!existsSync(pdf)) return null;
        try {
          const out = execFileSync('pdftotext', [pdf, '-'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
          return out.includes(marker) ? out : null;
        } catch {
          return null; // still being written
        }
      },
      30000,
    );

  before(async () => {
    program = await startProgram('print', {
      vaultName: 'Print Vault',
      notes: { 'Note.md': '# Quarterly plan\n', 'Snippets.md': SNIPPETS },
      // Text larger and looser than the defaults, which the print window does not take over.
      config: { typography: { fontSize: 'larger', lineWidth: 'wide', lineHeight: 'loose' } },
      prepare: ({ vault: root, home: h }) => {
        pdf = join(h.base, 'printed.pdf');
        html = join(h.base, 'Exported Note.html');
        h.env.TAMSEL_PRINT_TO_FILE = pdf;
        h.env.TAMSEL_SAVE_DIALOG_ANSWER = html;
        mkdirSync(join(root, '.tamsel', 'assets'), { recursive: true });
        writeFileSync(join(root, '.tamsel', 'assets', 'red.png'), PNG);
        writeFileSync(join(h.base, 'secret.png'), PNG);
      },
    });
    ({ browser, home, vault } = program);
    main = await browser.getWindowHandle();
    assert.equal((await call(browser, 'startup', {})).ok, true);
    await browser.execute(() => {
      window.__exportEvents = [];
      for (const name of ['tamsel-export-done', 'tamsel-export-failed']) {
        window.__TAMSEL_SHELL__.listen(name, (e) => window.__exportEvents.push([name, e.payload]));
      }
    });
  });

  after(() => program?.stop());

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

    const text = await printedText('Ship the print path.');
    assert.match(text, /Quarterly plan/);
    // A4 as the stored settings say: 595 × 842 points.
    const info = execFileSync('pdfinfo', [pdf], { encoding: 'utf8' });
    assert.match(info, /Page size:\s+595(\.\d+)? x 841(\.\d+)?|Page size:\s+595(\.\d+)? x 842/);
    // The note is set in its default size and leading whatever the window's reading settings,
    // in the note's own face.
    await toPrintWindow();
    const type = await browser.execute(() => {
      const note = getComputedStyle(document.querySelector('.prose-note'));
      const heading = getComputedStyle(document.querySelector('.prose-note h1'));
      const faces = [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family.replace(/"/g, ''));
      return { size: note.fontSize, leading: note.lineHeight, heading: heading.fontFamily, faces };
    });
    assert.equal(type.size, '15px');
    assert.equal(type.leading, '27px');
    assert.match(type.heading, /^"?Cascadia Code"?,/);
    assert.ok(type.faces.includes('Cascadia Code'), JSON.stringify(type.faces));
    await browser.switchToWindow(main);
    execFileSync('pdftoppm', ['-png', '-r', '60', '-f', '1', '-l', '1', pdf, join(outDir, 'print-plan')]);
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
    // The interface's font files stay behind: the note's family keeps its stack, which goes
    // on to the reader's own fonts, and nothing is fetched from outside the file.
    assert.deepEqual(outsideReferences(written), []);
    assert.ok(!written.includes('/assets/'));
    assert.ok(!written.includes('@font-face'));
    assert.match(written, /--font-note: "Cascadia Code", ui-monospace,[^;]*monospace;/);

    const events = await until('the export notice', async () => {
      const seen = await browser.execute(() => window.__exportEvents);
      return seen.length > 0 ? seen : null;
    });
    // The picture outside the vault is a blank in the file, and the notice says so.
    assert.equal(events.length, 1, JSON.stringify(events));
    assert.equal(events[0][0], 'tamsel-export-done');
    assert.equal(events[0][1].path, html);
    assert.equal(events[0][1].missingImages.length, 1, JSON.stringify(events));
    assert.match(events[0][1].missingImages[0], /secret\.png$/);
  });

  // Opens a note of the tree in the main window and picks one of its note actions.
  async function noteAction(rel, heading, label) {
    await browser.switchToWindow(main);
    // Pressed through the page: a notice of an earlier export may lie over the row.
    const press = (el) => browser.execute((e) => e.click(), el);
    await press(await browser.$(`[role="tree"] [data-rel="${rel}"]`));
    await until(`the note ${rel}`, () => browser.execute((h) => [...document.querySelectorAll('.prose-note h1')].some((e) => e.textContent === h), heading));
    await press(await browser.$('button[aria-label="Note actions"]'));
    await press(await browser.$(`//*[@role="menu"]//*[@role="menuitem"][normalize-space(.)="${label}"]`));
  }
  const toasts = () =>
    browser.execute(() => [...document.querySelectorAll('[data-sonner-toast]')].filter((t) => t.getAttribute('data-removed') !== 'true').map((t) => t.textContent));
  const exportEvents = () => browser.execute(() => window.__exportEvents.splice(0));

  test('a note with code and a diagram leaves coloured and drawn, as HTML and as PDF', async () => {
    rmSync(html, { force: true });
    await exportEvents();
    await noteAction('Snippets.md', 'Snippets', 'Export as HTML');
    const written = await until('the exported file', () => (existsSync(html) ? readFileSync(html, 'utf8') : null), 30000);
    // Python's colours: the keyword is a token of its own, coloured by the theme's rule.
    assert.match(written, /<span class="shiki" style="[^"]*--shiki-light:[^"]*">def<\/span>/);
    assert.match(written, /\.shiki[^{]*\{[^}]*var\(--shiki-light/);
    // The diagram is drawn, its labels are in the SVG, and nothing is left half-rendered.
    const diagram = written.match(/<div class="mermaid-diagram"><svg[\s\S]*?<\/svg>/);
    assert.ok(diagram, 'the diagram\'s SVG');
    assert.match(diagram[0], /Alpha/);
    assert.match(diagram[0], /Omega/);
    assert.ok(!written.includes('Rendering diagram'));
    assert.ok(!written.includes('code-block-copy') || /\.code-block-copy[^{]*\{[^}]*display: none/.test(written));
    assert.deepEqual(outsideReferences(written), []);
    assert.deepEqual(await until('the export notice', async () => { const e = await exportEvents(); return e.length ? e : null; }), [['tamsel-export-done', { path: html, missingImages: [] }]]);

    rmSync(pdf, { force: true });
    await noteAction('Snippets.md', 'Snippets', 'Export as PDF');
    const text = await printedText('Omega');
    assert.match(text, /def greet\(name\)/);
    assert.ok(!text.includes('Rendering diagram'), text);
    // Printing over, the print window goes away by itself.
    await toPrintWindow();
    await until('the print window hidden', () => browser.execute(() => document.visibilityState === 'hidden'));
    execFileSync('pdftoppm', ['-png', '-r', '60', '-f', '1', '-l', '1', pdf, join(outDir, 'print-snippets')]);
  });

  test('Copy as rich text puts the rendered note as HTML and its Markdown as plain text on the clipboard', async () => {
    await noteAction('Snippets.md', 'Snippets', 'Copy as rich text');
    await until('the copied notice', async () => (await toasts()).some((t) => t.includes('Copied as rich text')));
    // The page may read the clipboard only when the user asks, so a press of the test's own
    // button reads it.
    await browser.execute(() => {
      const button = document.createElement('button');
      button.id = 'read-clipboard';
      button.textContent = 'Read';
      button.style.cssText = 'position:fixed;left:0;top:0;z-index:99999';
      button.onclick = () => {
        window.__clipboard = navigator.clipboard.read().then(
          async (items) => {
            const out = {};
            for (const item of items) for (const type of item.types) out[type] = await (await item.getType(type)).text();
            return out;
          },
          (error) => ({ error: String(error) }),
        );
      };
      document.body.append(button);
    });
    await (await browser.$('#read-clipboard')).click();
    const clip = await browser.executeAsync((done) => {
      window.__clipboard.then(done);
    });
    await browser.execute(() => document.getElementById('read-clipboard').remove());
    assert.equal(clip.error, undefined, clip.error);
    assert.equal(clip['text/plain'], SNIPPETS);
    assert.match(clip['text/html'], /<span class="shiki"/);
    // The clipboard holds the page as the web view copies it, with the styles written out.
    assert.match(clip['text/html'], /class="mermaid-diagram"[^>]*><svg[^>]*>[\s\S]*Omega/);
    await screenshot(browser, 'print-rich-copied');
  });

  test('an export whose pictures cannot be read still finishes, each of them a blank placeholder named in the notice', async () => {
    mkdirSync(join(vault, '.tamsel', 'assets', 'folder.png'), { recursive: true });
    rmSync(html, { force: true });
    const markdown = '# Broken pictures\n\n![missing chart](.tamsel/assets/missing.png)\n\n![not a file](.tamsel/assets/folder.png)\n\n![red](.tamsel/assets/red.png)\n';
    assert.deepEqual(await call(browser, 'start_print_export', { markdown, vaultRoot: vault, defaultName: 'Note', kind: 'html' }), { ok: true, value: null });
    const written = await until('the exported file', () => (existsSync(html) ? readFileSync(html, 'utf8') : null), 30000);
    const images = [...written.matchAll(/<img [^>]*src=[^>]*>/g)].map((m) => [m[0].match(/alt="([^"]*)"/)?.[1], m[0].match(/src="([^"]*)"/)?.[1]]);
    const placeholder = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';
    assert.deepEqual(images, [
      ['missing chart', placeholder],
      ['not a file', placeholder],
      ['red', `data:image/png;base64,${PNG.toString('base64')}`],
    ]);
    const local = written.search(/asset:|asset\.localhost|missing\.png|folder\.png/);
    assert.equal(local, -1, written.slice(local - 300, local + 100));
    assert.deepEqual(outsideReferences(written), []);
    const missing = ['.tamsel/assets/missing.png', '.tamsel/assets/folder.png'];
    assert.deepEqual(await until('the export notice', async () => { const e = await exportEvents(); return e.length ? e : null; }), [['tamsel-export-done', { path: html, missingImages: missing }]]);
    // The main window's notice names both, so the user knows the file is not whole.
    await browser.switchToWindow(main);
    const notice = await until('the notice naming the pictures', async () => (await toasts()).find((t) => t.includes('folder.png')));
    assert.match(notice, /Note exported without some images.*Could not read \.tamsel\/assets\/missing\.png, \.tamsel\/assets\/folder\.png/);
    assert.ok(notice.includes(html), notice);
    await screenshot(browser, 'print-missing-images');
  });

  test('an export that cannot be written says so once in the main window', async () => {
    // The chosen file is a folder: writing it fails.
    rmSync(html, { force: true });
    mkdirSync(html);
    await noteAction('Note.md', 'Quarterly plan', 'Export as HTML');
    await until('the failure notice', async () => (await toasts()).some((t) => t.includes('html export:')));
    await screenshot(browser, 'print-export-failed');
    // The next export goes through once the file can be written, and by its notice every
    // word about the failed one has arrived.
    rmSync(html, { recursive: true, force: true });
    assert.deepEqual(await call(browser, 'start_print_export', { markdown: '# Again\n', vaultRoot: vault, defaultName: 'Note', kind: 'html' }), { ok: true, value: null });
    const events = await until('the export notice', async () => {
      const seen = await browser.execute(() => window.__exportEvents);
      return seen.some(([name]) => name === 'tamsel-export-done') ? exportEvents() : null;
    }, 30000);
    const failed = events.filter(([name]) => name === 'tamsel-export-failed');
    assert.equal(failed.length, 1, JSON.stringify(events));
    assert.match(failed[0][1], /^html export: Is a directory/);
    const shown = (await toasts()).filter((t) => t.includes('html export:'));
    assert.equal(shown.length, 1, JSON.stringify(shown));
  });
});
