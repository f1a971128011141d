// Starts the desktop program under a private Xvfb, waits for its page, saves a screenshot
// of the main window and ends it: for machines without a display. With a vault, the
// program opens it as its last vault; without one it shows the welcome screen.
// Fails unless the interface's own page is on screen (the welcome screen or the main
// window's empty state).
//
//   node tests/e2e/screenshot.mjs <tamsel> <out.png> [vault]
import { privateEnv, screenshot, startDriver, startSession, startXvfb, until } from './harness.mjs';
import { copyFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';

const [, , bin, out, vault] = process.argv;
if (!bin || !out) {
  console.error('usage: node tests/e2e/screenshot.mjs <tamsel> <out.png> [vault]');
  process.exit(2);
}
process.env.TAMSEL_BIN = bin;
const xvfb = await startXvfb();
const home = privateEnv(xvfb.display, { TAMSEL_BIN: bin });
if (vault) {
  mkdirSync(home.appFolder, { recursive: true, mode: 0o700 });
  writeFileSync(join(home.appFolder, 'config.json'), JSON.stringify({ vaultPath: resolve(vault) }), { mode: 0o600 });
}
// Texts only the interface shows: the welcome screen's button, the empty note area's title.
const marks = ['Create new vault', 'Nothing open yet'];
let driver;
let browser;
let failed = false;
try {
  driver = await startDriver(home.env, 'screenshot');
  browser = await startSession(driver);
  try {
    await until('the interface', () => browser.execute((marks) => marks.some((m) => document.body.innerText.includes(m)), marks), 20000);
  } catch {
    failed = true;
  }
  await new Promise((r) => setTimeout(r, 300));
  copyFileSync(await screenshot(browser, 'desktop'), out);
} finally {
  await browser?.deleteSession().catch(() => {});
  driver?.stop();
  xvfb.stop();
  home.cleanup();
}
if (failed) {
  console.error(`screenshot: the window does not show the interface (neither "${marks.join('" nor "')}"); see ${out}`);
  process.exit(1);
}
