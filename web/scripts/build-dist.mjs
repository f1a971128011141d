// Build step of the desktop library: makes web/dist, the page it embeds, from web/src.
//
//   node web/scripts/build-dist.mjs <stamp file>
//
// Installs the web interface's packages first when they are missing or older than the lock
// file (as scripts/setup does), then runs the Vite build and touches the stamp file the
// embedding step depends on. Any failure ends the build with its reason: the desktop
// library is never built around a page that is not the interface's own.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const stamp = process.argv[2];
if (!stamp) {
  console.error('usage: node web/scripts/build-dist.mjs <stamp file>');
  process.exit(2);
}
const web = resolve(dirname(fileURLToPath(import.meta.url)), '..');

/** @param {string} message */
function fail(message) {
  console.error(`web build: ${message}`);
  process.exit(1);
}

/**
 * @param {string} command
 * @param {string[]} args
 */
function run(command, args) {
  try {
    execFileSync(command, args, { cwd: web, stdio: 'inherit' });
  } catch (error) {
    const failure = /** @type {{ code?: string, status?: number | null, signal?: string | null }} */ (error);
    if (failure.code === 'ENOENT') fail(`${command} is not installed; scripts/setup installs it`);
    fail(`${command} ${args.join(' ')} failed (exit ${String(failure.status ?? failure.signal)})`);
  }
}

const installed = join(web, 'node_modules/.package-lock.json');
const lock = join(web, 'package-lock.json');
if (!existsSync(installed) || statSync(lock).mtimeMs > statSync(installed).mtimeMs) {
  console.log('web build: installing the web interface\'s packages (npm ci)');
  run('npm', ['ci', '--no-audit', '--no-fund', '--loglevel=error']);
}
run(process.execPath, [join(web, 'node_modules/vite/bin/vite.js'), 'build', '--logLevel', 'warn']);
if (!existsSync(join(web, 'dist/index.html'))) fail('the build wrote no dist/index.html');

mkdirSync(dirname(resolve(stamp)), { recursive: true });
writeFileSync(stamp, `${new Date().toISOString()}\n`);
