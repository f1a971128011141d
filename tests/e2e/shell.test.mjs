// The real program's window, page, calls, events, permissions, assets and navigation.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { call, embeddedFiles, embeddedSource, screenshot, sleep, startProgram, until } from './harness.mjs';

const policy =
  "default-src 'self'; connect-src ipc: http://ipc.localhost; font-src 'self'; img-src 'self' asset: " +
  "http://asset.localhost data:; style-src 'self' 'unsafe-inline'";

describe('the desktop program', () => {
  let program;
  let home;
  let browser;

  before(async () => {
    program = await startProgram('shell');
    ({ browser, home } = program);
  });

  after(() => program?.stop());

  test('opens the main window centred at 1656 × 1180, at least 800 × 600', async () => {
    const rect = await browser.getWindowRect();
    assert.equal(rect.width, 1656);
    assert.equal(rect.height, 1180);
    // The screen is 1920 × 1440.
    assert.equal(rect.x, (1920 - 1656) / 2);
    assert.equal(rect.y, (1440 - 1180) / 2);
    assert.equal(await browser.getTitle(), 'Tamsel');
    const label = await browser.execute(() => window.__TAMSEL_SHELL__.label);
    assert.equal(label, 'main');

    await browser.setWindowRect(null, null, 400, 300);
    const small = await browser.getWindowRect();
    assert.equal(small.width, 800);
    assert.equal(small.height, 600);
    await browser.setWindowRect(null, null, 1656, 1180);
  });

  test('serves the page from the embedded table with the policy header, and the policy holds', async () => {
    assert.equal(await browser.getUrl(), 'tamsel-app://localhost/index.html');
    // A script the page did not bring is refused; the refusal names the policy the page
    // was served with.
    const refused = await browser.executeAsync((done) => {
      document.addEventListener('securitypolicyviolation', (e) => done({ policy: e.originalPolicy, directive: e.effectiveDirective, ran: window.__inlineRan === true }), { once: true });
      const s = document.createElement('script');
      s.textContent = 'window.__inlineRan = true';
      document.head.append(s);
    });
    const hashes = embeddedFiles()
      .filter((path) => path.endsWith('.js') || path.endsWith('.mjs'))
      .map((path) => `'sha256-${createHash('sha256').update(readFileSync(join(embeddedSource(), path))).digest('base64')}'`);
    assert.deepEqual(refused, { policy: `${policy}; script-src 'self' ${hashes.join(' ')}`, directive: 'script-src-elem', ran: false });
    // Connections go only to the shell's bridge.
    const fetched = await browser.executeAsync((done) => fetch('/index.html').then(() => done('fetched'), () => done('refused')));
    assert.equal(fetched, 'refused');
    // The page's own module ran (it renders into #root).
    await until('the page script', () => browser.execute(() => document.getElementById('root')?.childElementCount > 0));
    // A path not in the table is answered with the page.
    const fallback = await browser.executeAsync((done) => {
      const frame = document.createElement('iframe');
      frame.onload = () => done(frame.contentDocument.querySelector('#root') !== null);
      frame.src = '/no/such/file';
      document.body.append(frame);
    });
    assert.equal(fallback, true);
    await browser.execute(() => document.querySelector('iframe').remove());
  });

  test('answers a page call once, with the result or one of the two failure shapes', async () => {
    assert.deepEqual(await call(browser, 'e2e_echo', { value: { a: [1, 'x', null] } }), { ok: true, value: { a: [1, 'x', null] } });
    assert.deepEqual(await call(browser, 'e2e_fail', {}), {
      ok: false,
      failure: { kind: 'not_found', message: 'not found: Missing.md' },
    });
    assert.deepEqual(await call(browser, 'e2e_echo', {}), {
      ok: false,
      failure: 'invalid args `value` for command `e2e_echo`: command e2e_echo missing required key value',
    });
    assert.deepEqual(await call(browser, 'E2E_echo', {}), { ok: false, failure: 'Command E2E_echo not found' });
    assert.deepEqual(await call(browser, ' e2e_echo', {}), { ok: false, failure: 'Command  e2e_echo not found' });

    const bytes = await browser.executeAsync((done) =>
      window.__TAMSEL_SHELL__.invoke('e2e_echo', new Uint8Array([1, 2, 3])).then(done, (e) => done({ failure: e })));
    assert.deepEqual(bytes, {
      failure: 'invalid args `value` for command `e2e_echo`: command e2e_echo expected a value for key value but the IPC call used a bytes payload',
    });
    const malformed = await browser.executeAsync((done) =>
      fetch('ipc://localhost/e2e_echo', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"value": [1,' })
        .then(async (r) => done({ status: r.status, body: await r.json() })));
    assert.equal(malformed.status, 400);
    assert.match(malformed.body, /^invalid JSON payload for command `e2e_echo`: /);
    // The program is still serving.
    assert.deepEqual(await call(browser, 'e2e_echo', { value: 7 }), { ok: true, value: 7 });
  });

  test('answers of any length arrive whole and unchanged, results and failures, many at once', async () => {
    // `e2e_blob` answers an array of these strings, padded with spaces to the length asked
    // for; the page builds the same text to compare with.
    const checked = await browser.executeAsync(async (done) => {
      const element = (i) => `row ${i} naïve 東京 🎉 "q" \\ \n end`;
      const encoder = new TextEncoder();
      const expected = (bytes) => {
        let text = '[';
        let length = 1;
        for (let i = 0; ; i++) {
          const piece = (i > 0 ? ',' : '') + JSON.stringify(element(i));
          const size = encoder.encode(piece).length;
          if (length + size + 1 > bytes) break;
          text += piece;
          length += size;
        }
        return text + ' '.repeat(Math.max(0, bytes - length - 1)) + ']';
      };
      const shell = window.__TAMSEL_SHELL__;
      const same = (value, bytes) => JSON.stringify(value) === JSON.stringify(JSON.parse(expected(bytes)));
      const out = {};
      // Around the 8 KiB pieces WebKit reads an answer in, and several megabytes.
      for (const bytes of [2, 8_191, 8_192, 8_193, 3_000_000]) {
        const value = await shell.invoke('e2e_blob', { bytes });
        out[bytes] = { count: value.length, same: same(value, bytes) };
      }
      const failure = await shell.invoke('e2e_blob', { bytes: 2_500_000, fail: true }).then(
        () => 'answered as a success',
        (e) => (typeof e === 'string' && e === expected(2_500_000) ? 'the same text' : `${typeof e} of ${String(e).length}`),
      );
      // Long answers in flight at once each reach their own caller.
      const sizes = [40_000, 900_000, 20_000, 300_000, 17_000];
      const together = await Promise.all(sizes.map((bytes) => shell.invoke('e2e_blob', { bytes }).then((v) => same(v, bytes))));
      done({ out, failure, together });
    });
    assert.deepEqual(checked.out[2], { count: 0, same: true });
    for (const bytes of [8_191, 8_192, 8_193, 3_000_000]) {
      assert.equal(checked.out[bytes].same, true, `${bytes} bytes`);
      assert.ok(checked.out[bytes].count > 0);
    }
    assert.equal(checked.failure, 'the same text');
    assert.deepEqual(checked.together, [true, true, true, true, true]);
  });

  test('delivers an event from the back end to the page', async () => {
    await browser.executeAsync((done) => {
      window.__events = [];
      window.__TAMSEL_SHELL__.listen('tamsel-test', (e) => window.__events.push(e.payload)).then(() => done());
    });
    assert.deepEqual(await call(browser, 'e2e_emit', { event: 'tamsel-test', payload: { n: 1, text: '</script>"' } }), { ok: true, value: null });
    assert.deepEqual(await call(browser, 'e2e_emit', { event: 'tamsel-test', payload: 2, target: 'main' }), { ok: true, value: null });
    const got = await until('two events', async () => {
      const events = await browser.execute(() => window.__events);
      return events.length >= 2 ? events : null;
    });
    assert.deepEqual(got, [{ n: 1, text: '</script>"' }, 2]);
  });

  test('refuses shell commands outside the permission tables, and URLs outside the opener scope', async () => {
    assert.deepEqual(await call(browser, 'plugin:window|close', {}), { ok: false, failure: 'Command plugin:window|close not allowed by ACL' });
    assert.deepEqual(await call(browser, 'plugin:opener|reveal_item_in_dir', { path: '/etc' }), {
      ok: false,
      failure: 'Command plugin:opener|reveal_item_in_dir not allowed by ACL',
    });
    assert.deepEqual(await call(browser, 'plugin:opener|open_url', { url: 'file:///etc/passwd' }), {
      ok: false,
      failure: 'Not allowed to open url file:///etc/passwd',
    });
    assert.deepEqual(await call(browser, 'plugin:window|title', {}), { ok: true, value: 'Tamsel' });
    assert.deepEqual(await call(browser, 'plugin:app|version', {}), { ok: true, value: '0.17.0' });
  });

  test('serves assets only from the allowed folders, after realpath', async () => {
    const vault = join(home.base, 'Vault');
    const assets = join(vault, '.tamsel', 'assets');
    mkdirSync(assets, { recursive: true });
    const png = readFileSync(new URL('../../web/public/tamsel-icon.png', import.meta.url));
    writeFileSync(join(assets, 'pic.png'), png);
    writeFileSync(join(home.base, 'outside.png'), png);
    symlinkSync(join(home.base, 'outside.png'), join(assets, 'link.png'));

    const load = (path) =>
      browser.executeAsync((path, done) => {
        const img = new Image();
        img.onload = () => done(img.naturalWidth);
        img.onerror = () => done('refused');
        img.src = 'asset://localhost' + path.split('/').map(encodeURIComponent).join('/');
      }, path);

    assert.equal(await load(join(assets, 'pic.png')), 'refused');
    assert.deepEqual(await call(browser, 'e2e_open_vault', { path: vault }), { ok: true, value: null });
    assert.equal(await load(join(assets, 'pic.png')), 256);
    assert.equal(await load(join(assets, 'link.png')), 'refused');
    assert.equal(await load(join(home.base, 'outside.png')), 'refused');
    assert.equal(await load(join(assets, '..', '..', '..', 'outside.png')), 'refused');
  });

  test('stays on its page: foreign origins, files, blank pages and pop-ups are refused', async () => {
    // A mark on the page's own window: it is gone if the page was replaced, even by itself.
    await browser.execute(() => {
      window.__stayed = true;
    });
    for (const target of ['https://example.invalid/', 'file:///etc/hostname', 'about:blank', 'about:srcdoc']) {
      for (let kind = 0; kind < 3; kind++) {
        await browser.execute((t, k) => {
          [(u) => { location.href = u; }, (u) => { location.replace(u); }, (u) => { window.top.location = u; }][k](t);
        }, target, kind);
        await sleep(500);
        assert.equal(await browser.getUrl(), 'tamsel-app://localhost/index.html', `${target} (${kind})`);
        assert.equal(await browser.execute(() => window.__stayed === true), true, `${target} (${kind})`);
      }
    }
    await browser.execute(() => window.open('https://example.invalid/', '_blank'));
    await sleep(500);
    assert.equal((await browser.getWindowHandles()).length, 1);
  });

  test('takes a screenshot', async () => {
    const file = await screenshot(browser, 'main-window');
    const png = readFileSync(file);
    assert.equal(png.subarray(1, 4).toString(), 'PNG');
    console.log(`screenshot: ${file}`);
  });
});
