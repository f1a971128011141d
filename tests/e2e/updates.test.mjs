// Release notes and updates in the real program. The updater talks to an update server this
// test runs on 127.0.0.1 and checks downloads against a key pair the test makes; a test build
// started for automation takes both, and the program file to replace, from the
// TAMSEL_UPDATE_TEST_* variables (the built-in endpoint and key are never used here). An
// update is a ZIP archive of the executable and the desktop library, made here as a release
// makes it (cmake -E tar); it goes into a program folder in a temporary folder, never over the
// program under test, and the restart then runs the new executable there with the program's
// own arguments.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash, generateKeyPairSync, randomBytes, sign } from 'node:crypto';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { privateEnv, screenshot, startDriver, startSession, startXvfb, stopAll, until } from './harness.mjs';

// A minisign key pair and signatures in minisign's files (hashed mode, its default), each as
// the base64 text of the whole file, which is how the updater's settings and manifests carry them.
function minisign() {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const keyId = Buffer.from('0123456789abcdef', 'hex');
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
  const b64 = (b) => Buffer.from(b).toString('base64');
  const publicText = b64(`untrusted comment: minisign public key\n${b64(Buffer.concat([Buffer.from('Ed'), keyId, raw]))}\n`);
  const signFile = (data, key = privateKey) => {
    const hash = createHash('blake2b512').update(data).digest();
    const sig = sign(null, hash, key);
    const trusted = 'timestamp:1765000000\tfile:tamsel';
    const global = sign(null, Buffer.concat([sig, Buffer.from(trusted)]), key);
    return b64(
      `untrusted comment: signature from minisign secret key\n${b64(Buffer.concat([Buffer.from('ED'), keyId, sig]))}\n` +
        `trusted comment: ${trusted}\n${b64(global)}\n`,
    );
  };
  return { publicText, signFile, otherKey: generateKeyPairSync('ed25519').privateKey };
}

describe('release notes and updates', () => {
  const keys = minisign();
  let server;
  let port;
  // What the server serves: 'good', 'badSignature', 'truncated', 'noLibrary' (a signed archive
  // of the executable alone) or 'otherPlatform'.
  let mode = 'badSignature';
  const manifestQueries = [];
  let home;
  let xvfb;
  let driver;
  let browser;
  let scratch;
  let installDir;
  let installed;
  let installedLibrary;
  let marker;
  let newBuild;
  let programOnly;
  const served = () => (mode === 'noLibrary' ? programOnly : newBuild);
  let newProgram;
  let newLibrary;
  const oldBuild = '#!/bin/sh\necho old program\n';
  const oldLibrary = 'old library\n';
  const programFolder = () => readdirSync(installDir).sort();

  // "Got it", pressed once the dialog has stopped moving in (a click during its rise can miss).
  const gotIt = async () => {
    await until('the dialog in place', () =>
      browser.execute(() => {
        const panel = document.querySelector('[data-whats-new]')?.parentElement;
        return !!panel && getComputedStyle(panel).transform === 'none' && getComputedStyle(panel).opacity === '1';
      }),
    );
    await browser.$('[data-whats-new] footer button:last-child').click();
  };
  const pill = () => browser.execute(() => document.querySelector('[data-update-pill]')?.getAttribute('data-update-pill') ?? null);
  const toasts = () => browser.execute(() => [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent));

  before(async () => {
    server = createServer((req, res) => {
      const url = new URL(req.url, 'http://127.0.0.1');
      if (url.pathname === '/products/tamsel-skeld/channels/stable/latest.json') {
        manifestQueries.push(Object.fromEntries(url.searchParams));
        const platform = mode === 'otherPlatform' ? 'windows-x86_64' : 'linux-x86_64';
        const signature = mode === 'badSignature' ? keys.signFile(newBuild, keys.otherKey) : keys.signFile(served());
        res.setHeader('Content-Type', 'application/json');
        res.end(
          JSON.stringify({
            version: '0.18.0',
            notes: 'A test release.',
            pub_date: '2026-12-20T10:00:00Z',
            platforms: { [platform]: { url: `http://127.0.0.1:${port}/build`, signature } },
          }),
        );
        return;
      }
      if (url.pathname === '/build') {
        if (mode === 'truncated') {
          // The length says the whole file; the connection ends halfway through.
          res.writeHead(200, { 'Content-Length': String(newBuild.length) });
          res.write(newBuild.subarray(0, newBuild.length / 2));
          setTimeout(() => res.socket.destroy(), 50);
          return;
        }
        res.writeHead(200, { 'Content-Length': String(served().length) });
        res.end(served());
        return;
      }
      res.writeHead(404).end();
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    port = server.address().port;

    xvfb = await startXvfb();
    scratch = mkdtempSync(join(tmpdir(), 'tamsel-update-'));
    installDir = join(scratch, 'install');
    mkdirSync(installDir);
    installed = join(installDir, 'tamsel');
    installedLibrary = join(installDir, 'libtamsel_desktop.so');
    marker = join(scratch, 'restarted-with.txt');
    // The "new version": a program that writes down the arguments it was started with and the
    // first line of the library beside it, and a library that does not compress (so the
    // download takes some pieces).
    newProgram = Buffer.from(
      `#!/bin/sh\n{ printf '%s\\n' "$@"; head -n 1 "$(dirname "$0")/libtamsel_desktop.so"; } > '${marker}.part'\n` +
        `mv '${marker}.part' '${marker}'\n`,
    );
    newLibrary = Buffer.concat([Buffer.from('new library\n'), randomBytes(300_000)]);
    const release = join(scratch, 'release');
    mkdirSync(release);
    writeFileSync(join(release, 'tamsel'), newProgram, { mode: 0o755 });
    writeFileSync(join(release, 'libtamsel_desktop.so'), newLibrary, { mode: 0o755 });
    execFileSync('cmake', ['-E', 'tar', 'cf', join(scratch, 'update.zip'), '--format=zip', 'tamsel', 'libtamsel_desktop.so'], {
      cwd: release,
    });
    newBuild = readFileSync(join(scratch, 'update.zip'));
    execFileSync('cmake', ['-E', 'tar', 'cf', join(scratch, 'program-only.zip'), '--format=zip', 'tamsel'], { cwd: release });
    programOnly = readFileSync(join(scratch, 'program-only.zip'));
    writeFileSync(installed, oldBuild);
    chmodSync(installed, 0o755);
    writeFileSync(installedLibrary, oldLibrary);
    home = privateEnv(xvfb.display, {
      TAMSEL_UPDATE_TEST_ENDPOINT: `http://127.0.0.1:${port}`,
      TAMSEL_UPDATE_TEST_PUBKEY: keys.publicText,
      TAMSEL_UPDATE_TEST_INSTALL_PATH: installed,
    });
    const vault = join(home.base, 'Notes');
    mkdirSync(join(vault, 'notes'), { recursive: true });
    writeFileSync(join(vault, 'notes', 'a.md'), '# A\n');
    mkdirSync(home.appFolder, { recursive: true, mode: 0o700 });
    writeFileSync(join(home.appFolder, 'config.json'), JSON.stringify({ vaultPath: vault }), { mode: 0o600 });
    driver = await startDriver(home.env, 'updates');
    browser = await startSession(driver);
    await until('the tree', () => browser.execute(() => !!document.querySelector('[role="tree"] [data-rel="a.md"]')));
  });

  after(async () => {
    await stopAll({ browser, driver, xvfb, home });
    server?.close();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  test('the release notes show once after a version change, and again from the palette', async () => {
    // A first start on this computer shows none and records the running version.
    assert.equal(await browser.execute(() => !!document.querySelector('[data-whats-new]')), false);
    assert.equal(await browser.execute(() => localStorage.getItem('tamsel:lastSeenVersion')), '0.17.0');

    // The last version seen here was 0.14.0: the next start shows what came since.
    await browser.execute(() => {
      localStorage.setItem('tamsel:lastSeenVersion', '0.14.0');
      location.reload();
    });
    await until('the release notes', () => browser.execute(() => !!document.querySelector('[data-whats-new]')));
    const shown = await browser.execute(() => ({
      range: document.querySelector('[data-whats-new-range]')?.textContent,
      versions: [...document.querySelectorAll('[data-release]')].map((s) => s.getAttribute('data-release')),
      code: document.querySelector('[data-release="0.17.0"] code')?.textContent,
    }));
    assert.deepEqual(shown, { range: '0.15.0 – 0.17.0', versions: ['0.17.0', '0.16.0', '0.15.0'], code: 'set_status' });
    assert.equal(await browser.execute(() => localStorage.getItem('tamsel:lastSeenVersion')), '0.17.0');
    await screenshot(browser, 'updates-whats-new');
    // Escape reaches the dialog once it holds the focus (it takes it on the next frame).
    await until('the focus in the dialog', () =>
      browser.execute(() => !!document.activeElement?.closest('[data-whats-new]')),
    );
    await browser.keys(['Escape']);
    await until('the dialog closed by Escape', () => browser.execute(() => !document.querySelector('[data-whats-new]')));

    // Shown again on demand: the palette's entry gives the running version's notes.
    await browser.keys(['Control', 'k']);
    await until('the palette entry', () => browser.execute(() => !!document.querySelector('[data-palette-row="whats-new"]')));
    await browser.$('[data-palette-row="whats-new"]').click();
    await until('the notes of 0.17.0', () =>
      browser.execute(() => [...document.querySelectorAll('[data-release]')].map((s) => s.getAttribute('data-release')).join() === '0.17.0'),
    );
    await gotIt();
    await until('the dialog closed by Got it', () => browser.execute(() => !document.querySelector('[data-whats-new]')));
  });

  test('the start check offers the update; a bad signature, a cut-short download and an archive without the library leave the program as it was', async () => {
    await until('the update pill', async () => (await pill()) === 'available');
    assert.equal(manifestQueries.at(-1).v, '0.17.0');
    assert.equal(manifestQueries.at(-1).t, 'linux-x86_64');
    assert.equal(await browser.$('[data-update-pill]').getText(), 'v0.18.0');
    await screenshot(browser, 'updates-pill-available');

    for (const [which, expected] of [
      ['badSignature', "the update's signature does not match the built-in key"],
      ['truncated', 'the download from'],
      ['noLibrary', 'the update archive has no libtamsel_desktop.so: it was not installed'],
    ]) {
      mode = which;
      if (which === 'noLibrary') {
        // The download is checked against the signature of the last check's manifest: a new
        // page start checks again and is offered the archive of the executable alone, signed.
        const checks = manifestQueries.length;
        await browser.execute(() => location.reload());
        await until('the check of the new start', async () => manifestQueries.length > checks && (await pill()) === 'available');
      }
      await browser.$('[data-update-pill]').click();
      await until(`the ${which} failure`, async () => (await toasts()).some((t) => t.includes(expected))).catch(async (e) => {
        console.log(await pill(), await toasts());
        throw e;
      });
      assert.equal(await pill(), 'available', which);
      assert.equal(readFileSync(installed, 'utf8'), oldBuild, which);
      assert.equal(readFileSync(installedLibrary, 'utf8'), oldLibrary, which);
      assert.deepEqual(
        programFolder(),
        ['libtamsel_desktop.so', 'tamsel'],
        `${which}: nothing else was written into the program's folder`,
      );
    }
    await screenshot(browser, 'updates-refused-download');
  });

  test('the About section checks on request and says why a check failed', async () => {
    const main = await browser.getWindowHandle();
    await browser.executeAsync((done) => {
      window.__TAMSEL_SHELL__.invoke('open_settings_window', {}).then(done, done);
    });
    const settings = await until('the settings window', async () => (await browser.getWindowHandles()).find((h) => h !== main));
    await browser.switchToWindow(settings);
    await until('the settings page', () => browser.execute(() => !!document.querySelector('[data-section="about"]')));
    await browser.$('[data-section="about"]').click();
    const checkButton = () =>
      browser.execute(() => document.querySelector('[data-update-status]').closest('[data-setting-row]').querySelector('button').click());
    const status = () => browser.execute(() => document.querySelector('[data-update-status]')?.textContent ?? null);
    // This window's updater has not checked yet.
    await until('the idle row', async () => (await status()) === 'Current version · v0.17.0');
    await until('the page faded in', () =>
      browser.execute(() => getComputedStyle(document.querySelector('.settings-page')).opacity === '1'),
    );
    await screenshot(browser, 'updates-about-idle');

    mode = 'otherPlatform';
    await checkButton();
    await until('the failed check', async () => (await status()) === 'Unable to check for updates');
    await until('the reason', async () =>
      (await toasts()).some((t) => t.includes('the update manifest has no build for linux-x86_64')),
    );

    mode = 'good';
    await checkButton();
    await until('the offer', async () => (await status()) === 'Version 0.18.0 is available');
    await screenshot(browser, 'updates-about-available');

    // About › What's new › Show: the main window shows the running version's notes.
    await browser.execute(() =>
      [...document.querySelectorAll('[data-setting-row]')]
        .find((row) => row.textContent.startsWith("What's new"))
        .querySelector('button')
        .click(),
    );
    await browser.closeWindow();
    await browser.switchToWindow(main);
    await until('the notes in the main window', () =>
      browser.execute(() => [...document.querySelectorAll('[data-release]')].map((s) => s.getAttribute('data-release')).join() === '0.17.0'),
    );
    await gotIt();
    await until('the dialog closed', () => browser.execute(() => !document.querySelector('[data-whats-new]')));
  });

  test('a good update is downloaded, verified, both its files installed in place and run by the restart', async () => {
    mode = 'good';
    await browser.$('[data-update-pill]').click();
    await until('the restart pill', async () => (await pill()) === 'ready');
    assert.equal(await browser.$('[data-update-pill]').getText(), 'Restart to update');
    // Downloaded and verified, but nothing is written before the restart is asked for.
    assert.equal(readFileSync(installed, 'utf8'), oldBuild);
    assert.equal(readFileSync(installedLibrary, 'utf8'), oldLibrary);
    await screenshot(browser, 'updates-pill-ready');

    await browser.$('[data-update-pill]').click();
    // The program ends and the installed file runs with the same arguments.
    await until('the restarted program', () => existsSync(marker), 20000);
    assert.deepEqual(readFileSync(installed), newProgram);
    assert.deepEqual(readFileSync(installedLibrary), newLibrary);
    // The new executable ran, with the new library beside it.
    const lines = readFileSync(marker, 'utf8').split('\n');
    assert.ok(lines.includes('--automation'));
    assert.equal(lines.at(-2), 'new library');
    assert.deepEqual(programFolder(), ['libtamsel_desktop.so', 'tamsel']);
  });
});
