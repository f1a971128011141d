// Prints the tests that did not run, one name a line, sorted: the ctest tests that ctest
// reports as not run (its JUnit file) and the GoogleTest tests that skipped themselves or were
// disabled (the XML report each suite of tamsel_tests writes), named "Suite.Test".
//
//   node scripts/skipped-tests.mjs <ctest junit file> <folder of GoogleTest reports>
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const [junit, reports] = process.argv.slice(2);
const unescape = (text) =>
  text.replace(/&(lt|gt|quot|apos|amp);/g, (_, name) => ({ lt: '<', gt: '>', quot: '"', apos: "'", amp: '&' })[name]);
const attribute = (tag, name) => {
  const match = new RegExp(`\\s${name}="([^"]*)"`).exec(tag);
  return match ? unescape(match[1]) : null;
};

const names = new Set();
for (const tag of readFileSync(junit, 'utf8').match(/<testcase\s[^>]*>/g) ?? []) {
  if (attribute(tag, 'status') === 'notrun') names.add(attribute(tag, 'name'));
}
const files = existsSync(reports) ? readdirSync(reports).filter((f) => f.endsWith('.xml')) : [];
for (const file of files) {
  for (const tag of readFileSync(join(reports, file), 'utf8').match(/<testcase\s[^>]*>/g) ?? []) {
    if (attribute(tag, 'result') === 'skipped' || attribute(tag, 'status') === 'notrun') {
      names.add(`${attribute(tag, 'classname')}.${attribute(tag, 'name')}`);
    }
  }
}
for (const name of [...names].sort()) console.log(name);
