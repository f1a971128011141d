// Notes for the editor's round-trip tests and benchmark: CommonMark's examples plus outline and
// callout pages in the shapes other note programs write (tab-indented outlines many levels deep,
// "key:: value" properties lines, block references, a table inside a deep item, callouts with and
// without a title). Test support only.
import { createRequire } from 'node:module';

interface Example { markdown: string; number: number }

export function commonMarkExamples(): Array<{ name: string; text: string }> {
  const require = createRequire(import.meta.url);
  const examples = (require('commonmark-spec') as { tests: Example[] }).tests;
  return examples.map((ex) => ({ name: `example ${String(ex.number)}`, text: ex.markdown }));
}

export const outlineFixtures: Record<string, string> = {
  'tab outline': '- Inbox\n\t- first thought\n\t\t- detail one\n\t\t- detail two\n\t- second thought\n- Done\n',
  'deep outline': [
    '- level 1',
    '\t- level 2',
    '\t\t- level 3',
    '\t\t\t- level 4',
    '\t\t\t\t- level 5',
    '\t\t\t\t\t- level 6',
    '\t\t\t\t\t\t- level 7 with **bold** and [[Wiki Page]]',
    '',
  ].join('\n'),
  'properties lines': 'title:: Weekly review\ntags:: review, planning\n\n- agenda\n  id:: 64f1c2a0-1111-4222-8333-444455556666\n\t- item one\n\t  collapsed:: true\n\t\t- hidden child\n',
  'block references': '- See ((64f1c2a0-1111-4222-8333-444455556666)) for context\n\t- and {{embed ((64f1c2a0-1111-4222-8333-444455556666))}}\n- TODO call back\n- DONE write notes\n',
  'table in a deep item': [
    '- Project',
    '\t- Phase one',
    '\t\t- Budget',
    '\t\t\t- | Item | Cost |',
    '\t\t\t  | --- | ---: |',
    '\t\t\t  | Tools | 12 |',
    '\t\t\t  | Food | 30 |',
    '\t\t- Notes after the table',
    '',
  ].join('\n'),
  'list opening with a nested list': '- - inner first\n  - inner second\n- outer\n',
  'star and plus bullets': '* one\n* two\n    + nested plus\n',
  'fence with tabs in an item': '- step\n\n  ```sh\n  \tindented\twith tabs\n  ```\n',
  'quoted example fence': '> [!example]\n> ```md\n> - [-] Eggs\n> - [/] Milk\n> ```\n',
};

export const calloutFixtures: Record<string, string> = {
  'empty title': '> [!example]\n> The body of the example.\n',
  'titled': '> [!warning] Mind the gap\n> Between the train and the platform.\n',
  'folded': '> [!tip]- Folded\n> Hidden at first.\n',
  'nested': '> [!note]\n> Outer\n>\n> > [!bug] Inner\n> > Broken thing.\n',
  'escapes kept': 'A line with \\*stars\\* and a <u>underline</u> and <https://example.com> and https://example.org.\n',
  'doing item': '- [?] unknown marker\n- [/] doing\n- [-] canceled\n',
};

/**
 * A generated outline page from a seed: nested bullets indented by tabs or spaces, pipe tables in
 * deep items, properties lines, long paragraphs, task items, code in items.
 */
export function generatedOutline(seed: number, size: number): string {
  let s = seed;
  const rand = (): number => {
    s = (s * 1103515245 + 12345) & 0x7fffffff;
    return s / 0x7fffffff;
  };
  const lines: string[] = [];
  let depth = 0;
  let length = 0;
  const add = (line: string) => {
    lines.push(line);
    length += line.length + 1;
  };
  const unit = rand() < 0.5 ? '\t' : '  ';
  while (length < size) {
    depth = Math.max(0, Math.min(9, depth + Math.floor(rand() * 3) - 1));
    const ind = unit.repeat(depth);
    const k = rand();
    if (k < 0.12) {
      add(`${ind}- | Item | Cost \\| note | Code |`);
      add(`${ind}  | --- | ---: | :---: |`);
      for (let i = 0; i < 1 + rand() * 6; i++) add(`${ind}  | row ${String(i)} | ${String(i * 3)} | \`a|b\` **x** [[Page ${String(i)}]] |`);
    } else if (k < 0.2) add(`${ind}- ${'a long paragraph of words, 中文 and more '.repeat(Math.floor(rand() * 30))}`);
    else if (k < 0.26) add(`${ind}  collapsed:: true`);
    else if (k < 0.32) add(`${ind}- [${['x', ' ', '/', '-'][Math.floor(rand() * 4)] ?? ' '}] task ${String(lines.length)}`);
    else if (k < 0.36) {
      add(`${ind}- code:`);
      add(`${ind}  \`\`\`js`);
      add(`${ind}  \tif (a) { b(); }`);
      add(`${ind}  \`\`\``);
    } else add(`${ind}- item ${String(lines.length)} with *em*, \`code\` and ((64f1c2a0-1111-4222-8333-444455556666))`);
  }
  return `${lines.join('\n')}\n`;
}
