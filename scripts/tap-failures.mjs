// Prints the failed tests of a TAP log (node --test's output) in a few lines each: the test's
// name, where it is and the start of its error. The end of a long run's output is often all
// that is kept of it, so the runner prints this last.
//
//   node scripts/tap-failures.mjs <tap log>
import { readFileSync } from 'node:fs';

const maxErrorLines = 12;
const lines = readFileSync(process.argv[2], 'utf8').split('\n');
const failures = [];
for (let i = 0; i < lines.length; i += 1) {
  const head = /^(\s*)not ok \d+ - (.*)$/.exec(lines[i]);
  if (!head) continue;
  const indent = head[1];
  const block = [];
  // The YAML block after the line, up to its closing "...".
  for (let j = i + 1; j < lines.length && lines[j] !== `${indent}  ...`; j += 1) block.push(lines[j]);
  // A suite fails with its tests; its own entry says nothing more.
  if (block.some((l) => l.trim() === "failureType: 'subtestsFailed'")) continue;
  const location = block.find((l) => l.trim().startsWith('location:'))?.trim() ?? '';
  const error = [];
  const at = block.findIndex((l) => l.trim().startsWith('error:'));
  if (at >= 0) {
    const first = block[at].trim().replace(/^error:\s*(\|-)?\s*/, '');
    if (first) error.push(first);
    const depth = block[at].length - block[at].trimStart().length;
    for (let k = at + 1; k < block.length && error.length < maxErrorLines; k += 1) {
      const line = block[k];
      if (line.trim() !== '' && line.length - line.trimStart().length <= depth) break;
      error.push(line.trim());
    }
  }
  failures.push([`not ok: ${head[2]}`, location && `  ${location}`, ...error.map((l) => `    ${l}`)].filter(Boolean));
}
if (failures.length > 0) {
  console.log(`failed tests: ${String(failures.length)}`);
  for (const failure of failures) console.log(failure.join('\n'));
}
