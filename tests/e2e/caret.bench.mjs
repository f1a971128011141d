// What a resting caret costs (prints figures; never fails on a time): a note is opened, the
// caret placed at the end of a paragraph, and the CPU each process of the program takes is read
// from /proc/<pid>/stat (utime + stime) over 10 s, twice: the first 10 s after the caret was
// placed and the 10 s after that. The anchor is the same wait with the focus outside the editor
// (the note still shown). Rounds are interleaved so that the load of the machine falls on both.
// Only the processes this run started are counted: the driver's process tree, by PID.
//
//   TAMSEL_BIN=build/bench/tamsel E2E_OUT=build/test/e2e node tests/e2e/caret.bench.mjs [rounds]
import { readFileSync } from 'node:fs';
import { sleep, startProgram, treeOf, until } from './harness.mjs';

const rounds = Number(process.argv[2] ?? 2);
const seconds = 10;
const rel = 'Rest.md';
const text = 'the caret rests at the end of this line';

const program = await startProgram('caret-bench', {
  vaultName: 'Caret Vault',
  notes: { [rel]: `# Rest\n\nA first paragraph with a few words in it.\n\n${text}\n\n- an item\n- another item\n` },
  waitForRel: rel,
});
const { browser } = program;

/** {pid: name} of the program's processes, looked up afresh (the web process may be replaced). */
function processes() {
  const out = new Map();
  for (const pid of treeOf(program.driver.pid)) {
    if (pid === program.driver.pid) continue;
    try {
      out.set(pid, readFileSync(`/proc/${pid}/comm`, 'utf8').trim());
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

function ticksOf(pid) {
  try {
    // The fields follow the command name's last ")": utime and stime are the 14th and 15th.
    const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ').at(-1).split(' ');
    return Number(fields[11]) + Number(fields[12]);
  } catch {
    return 0;
  }
}

/** % of a core per process name over `seconds`; clock ticks are 100 a second on Linux. */
async function cpuOver(span) {
  const procs = processes();
  const start = new Map([...procs.keys()].map((pid) => [pid, ticksOf(pid)]));
  const t0 = Date.now();
  await sleep(span * 1000);
  const elapsed = (Date.now() - t0) / 1000;
  const byName = {};
  for (const [pid, name] of procs) {
    if (name === 'launch.sh' || name === 'sh') continue;
    byName[name] = (byName[name] ?? 0) + (ticksOf(pid) - (start.get(pid) ?? 0)) / elapsed;
  }
  return byName;
}

const show = (figures) =>
  Object.entries(figures)
    .map(([name, pct]) => `${name} ${pct.toFixed(2)}%`)
    .join(', ');

async function placeCaret() {
  const p = await browser.$(`//div[@data-note-view="vault:${rel}"]//div[contains(@class,"prose-note")]//p[contains(., "${text}")]`);
  await p.click();
  await browser.keys(['End']);
  await until('the caret in the note', () => browser.execute(() => document.activeElement?.classList.contains('prose-note') ?? false));
}

async function focusOutside() {
  await browser.execute(() => {
    document.activeElement?.blur();
    window.getSelection()?.removeAllRanges();
  });
  await until('the focus outside the editor', () => browser.execute(() => !document.activeElement?.classList.contains('prose-note')));
}

try {
  await browser.execute((r) => window.__tamselStores.vault().setView({ type: 'note', note: { kind: 'vault', rel: r } }), rel);
  await until('the note', () => browser.execute((r, t) => document.querySelector(`[data-note-view="vault:${r}"] .prose-note`)?.textContent.includes(t) ?? false, rel, text));
  await sleep(2000);
  for (let round = 1; round <= rounds; round++) {
    await placeCaret();
    const first = await cpuOver(seconds);
    const rest = await cpuOver(seconds);
    const drawn = await browser.execute(() => document.querySelector('.cursor-motion')?.getAttribute('data-visible') ?? 'none');
    await focusOutside();
    await sleep(1000);
    const anchor = await cpuOver(seconds);
    console.log(`caret round ${round} (drawn caret visible: ${drawn})`);
    console.log(`  caret placed, first ${seconds} s:   ${show(first)}`);
    console.log(`  caret resting, next ${seconds} s:   ${show(rest)}`);
    console.log(`  anchor, focus outside, ${seconds} s: ${show(anchor)}`);
  }
} finally {
  await program.stop();
}
