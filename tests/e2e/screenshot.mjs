// Starts the desktop program under a private Xvfb, waits for its page, saves a screenshot
// of the main window and ends it: for machines without a display.
//
//   node tests/e2e/screenshot.mjs <tamsel> <out.png>
import { privateEnv, screenshot, startDriver, startSession, startXvfb } from './harness.mjs';
import { copyFileSync } from 'node:fs';

const [, , bin, out] = process.argv;
if (!bin || !out) {
  console.error('usage: node tests/e2e/screenshot.mjs <tamsel> <out.png>');
  process.exit(2);
}
process.env.TAMSEL_BIN = bin;
const xvfb = await startXvfb();
const home = privateEnv(xvfb.display, { TAMSEL_BIN: bin });
let driver;
let browser;
try {
  driver = await startDriver(home.env, 'screenshot');
  browser = await startSession(driver);
  await new Promise((r) => setTimeout(r, 300));
  copyFileSync(await screenshot(browser, 'desktop'), out);
} finally {
  await browser?.deleteSession().catch(() => {});
  driver?.stop();
  xvfb.stop();
  home.cleanup();
}
