// Images in the real main window: a pasted picture is stored as a vault asset and named in
// the note on disk; the grip resizes an image into an img element with its width; a failing
// upload command keeps the local picture and says why; the image menu and the lightbox; and
// a note naming a picture on a web address makes no request until the user allows it.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { deflateSync } from 'node:zlib';
import { reloadPage, screenshot, sleep, startProgram, until } from './harness.mjs';

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (bytes) => {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};

/** A PNG of one colour, `width` × `height` pixels. */
function png(width, height, [r, g, b]) {
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'latin1');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, tail]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // true colour
  const row = Buffer.alloc(1 + width * 3);
  for (let x = 0; x < width; x++) row.set([r, g, b], 1 + x * 3);
  const pixels = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(pixels)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

describe('images in the editor', () => {
  let program;
  let browser;
  let server;
  const requests = [];
  const picture = png(200, 120, [40, 110, 200]);
  const failing = "echo 'quota exceeded' >&2; exit 1; :";
  const disk = (rel) => readFileSync(join(program.vault, 'notes', rel), 'utf8');

  before(async () => {
    server = createServer((req, res) => {
      requests.push(req.url);
      res.writeHead(200, { 'Content-Type': 'image/png' });
      res.end(png(160, 90, [220, 90, 40]));
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const port = server.address().port;
    program = await startProgram('images', {
      vaultName: 'Image Vault',
      notes: {
        'Pasting.md': '# Pasting\n\nabove the picture\n',
        'Uploading.md': '# Uploading\n\nabove the picture\n',
        'Web.md': `# Web\n\nA chart from elsewhere:\n\n![chart](http://127.0.0.1:${port}/x.png)\n`,
      },
      waitForRel: 'Pasting.md',
    });
    browser = program.browser;
  });

  after(async () => {
    await program?.stop();
    server?.close();
  });

  const editorOf = (rel) => `[data-note-view="vault:${rel}"] .prose-note`;

  async function openNote(rel, marker) {
    await browser.execute((r) => window.__tamselStores.vault().setView({ type: 'note', note: { kind: 'vault', rel: r } }), rel);
    await until(`the note ${rel}`, () => browser.execute((sel, m) => document.querySelector(sel)?.textContent?.includes(m) ?? false, editorOf(rel), marker));
  }

  /** Pastes a PNG file at the end of the note's text, as the web view hands a pasted screenshot. */
  async function pastePicture(rel, text) {
    const paragraph = await browser.$(`//div[@data-note-view="vault:${rel}"]//div[contains(@class,"prose-note")]//p[contains(., "${text}")]`);
    await paragraph.click();
    await browser.keys(['End']);
    await browser.execute(
      (sel, base64) => {
        const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const data = new DataTransfer();
        data.items.add(new File([bytes], 'screenshot.png', { type: 'image/png' }));
        document.querySelector(sel).dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      },
      editorOf(rel),
      picture.toString('base64'),
    );
  }

  const assets = () => (existsSync(join(program.vault, '.tamsel', 'assets')) ? readdirSync(join(program.vault, '.tamsel', 'assets')) : []);

  test('a pasted PNG is stored as an asset and the note on disk names it from the vault root', async () => {
    await openNote('Pasting.md', 'above the picture');
    await pastePicture('Pasting.md', 'above the picture');
    const text = await until('the picture named in the note on disk', () => /!\[\]\(\.tamsel\/assets\/[^)]+\.png\)/.exec(disk('Pasting.md'))?.[0]);
    const name = /assets\/([^)]+)\)/.exec(text)[1];
    assert.ok(assets().includes(name), `${name} is among the assets`);
    assert.deepEqual(readFileSync(join(program.vault, '.tamsel', 'assets', name)), picture);
    await until('the picture shown', () =>
      browser.execute((sel) => {
        const img = document.querySelector(`${sel} img`);
        return !!img && img.complete && img.naturalWidth === 200 && img.getAttribute('src').startsWith('asset://');
      }, editorOf('Pasting.md')),
    );
  });

  test('dragging the grip 100 px to the right writes the picture as an img element 300 px wide', async () => {
    const img = await browser.$(`${editorOf('Pasting.md')} img`);
    await img.moveTo();
    const grip = await browser.$('.image-grip[data-shown="true"]');
    await grip.waitForExist({ timeout: 5000 });
    const box = await browser.execute(() => {
      const r = document.querySelector('.image-grip').getBoundingClientRect();
      const i = document.querySelector('[data-note-view="vault:Pasting.md"] .prose-note img').getBoundingClientRect();
      return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2), width: i.width };
    });
    assert.equal(box.width, 200);
    await browser
      .action('pointer')
      .move({ x: box.x, y: box.y, duration: 0 })
      .down()
      .move({ x: box.x + 50, y: box.y, duration: 30 })
      .move({ x: box.x + 100, y: box.y, duration: 30 })
      .up()
      .perform();
    await until('the width on disk', () => /<img src="\.tamsel\/assets\/[^"]+\.png" width="300">/.test(disk('Pasting.md')));
    await screenshot(browser, 'images-resized');
  });

  test('the image menu lists its actions and the lightbox shows the picture large', async () => {
    const img = await browser.$(`${editorOf('Pasting.md')} img`);
    await img.click({ button: 'right' });
    const menu = await browser.$('[role="menu"]');
    await menu.waitForExist({ timeout: 5000 });
    const labels = await browser.execute(() => [...document.querySelectorAll('[role="menu"] [role="menuitem"]')].map((b) => b.textContent));
    assert.deepEqual(labels, ['View larger', 'Upload image', 'Open in browser', 'Copy image', 'Save image as…']);
    await sleep(200);
    await screenshot(browser, 'images-context-menu');

    // Upload with no command in use asks for one.
    await browser.execute(() => {
      [...document.querySelectorAll('[role="menu"] [role="menuitem"]')].find((b) => b.textContent === 'Upload image').click();
    });
    await until('the toast asking for a command', () =>
      browser.execute(() => {
        const toast = [...document.querySelectorAll('[data-sonner-toast]')].find((t) => t.textContent.includes('Set up an upload command in Settings first'));
        return !!toast && [...toast.querySelectorAll('button')].some((b) => b.textContent === 'Settings');
      }),
    );

    await img.doubleClick();
    await until('the lightbox', () => browser.execute(() => !!document.querySelector('.image-lightbox[data-shown="true"] img')));
    const shown = await browser.execute(() => {
      const box = document.querySelector('.image-lightbox');
      return { label: box.getAttribute('aria-label'), src: box.querySelector('img').getAttribute('src') };
    });
    assert.equal(shown.label, 'View larger');
    assert.match(shown.src, /^asset:\/\//);
    await sleep(300);
    await screenshot(browser, 'images-lightbox');
    await browser.keys(['Escape']);
    await until('the lightbox gone', () => browser.execute(() => !document.querySelector('.image-lightbox')));
  });

  test('a failing upload command keeps the local picture and says why', async () => {
    // An upload command that fails, saved as the settings window saves it (only that window
    // may switch uploads on); the page reads the settings again when it starts.
    const config = join(program.home.appFolder, 'config.json');
    writeFileSync(config, JSON.stringify({ ...JSON.parse(readFileSync(config, 'utf8')), imageUpload: { mode: 'custom', command: failing } }));
    await reloadPage(browser);
    await until('uploads on', () => browser.execute(() => window.__tamselStores?.vault().imageUpload.mode === 'custom'));
    const before = assets().length;
    await openNote('Uploading.md', 'above the picture');
    await pastePicture('Uploading.md', 'above the picture');
    const toast = await until('the failure toast', () =>
      browser.execute(() =>
        [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent).find((t) => t.includes('Upload failed')),
      ),
    );
    assert.ok(toast.includes('Upload failed — keeping the local image: network error: upload command failed (exit 1): quota exceeded'), toast);
    await until('the local picture named on disk', () => /!\[\]\(\.tamsel\/assets\/[^)]+\.png\)/.test(disk('Uploading.md')));
    assert.equal(assets().length, before + 1);
    assert.equal(await browser.execute((sel) => !!document.querySelector(`${sel} img[data-uploading]`), editorOf('Uploading.md')), false);
  });

  test('a picture on a web address is fetched only once the user allows it, by the back end', async () => {
    await openNote('Web.md', 'A chart from elsewhere');
    await until('the placeholder', () => browser.execute((sel) => !!document.querySelector(`${sel} .image-remote .image-remote-load`), editorOf('Web.md')));
    await sleep(1500);
    assert.deepEqual(requests, [], 'nothing was requested before the user allowed it');
    await screenshot(browser, 'images-web-placeholder');
    await (await browser.$(`${editorOf('Web.md')} .image-remote-load`)).click();
    await until('the picture shown from its data', () =>
      browser.execute((sel) => {
        const img = document.querySelector(`${sel} img`);
        return !!img && (img.getAttribute('src') ?? '').startsWith('data:image/png;base64,') && img.complete && img.naturalWidth === 160;
      }, editorOf('Web.md')),
    );
    assert.deepEqual(requests, ['/x.png']);
    assert.equal(await browser.execute((sel) => document.querySelector(`${sel} img`).getAttribute('referrerpolicy'), editorOf('Web.md')), 'no-referrer');
    // The note is left as it was.
    assert.ok(disk('Web.md').includes('![chart](http://127.0.0.1:'));
  });
});
