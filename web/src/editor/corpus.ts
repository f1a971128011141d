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
  'table beside unevenly indented items': '- a\n   - b\n  - | x | `a|b` |\n    | --- | --- |\n    | 1 | 2 |\n\t- c\n- d\n',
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

/**
 * A generated outline in the shapes people leave in their notes: items indented by tabs, by even
 * or uneven runs of spaces, or a mix; nesting up to eight levels; pipe tables in items (with and
 * without pipes inside code); "key:: value" lines, block references, ordered items, long
 * paragraphs, indented and fenced code with tabs.
 */
export function outlineShape(seed: number, lines: number): string {
  let s = seed;
  const rand = (): number => {
    s = (s * 1103515245 + 12345) & 0x7fffffff;
    return s / 0x7fffffff;
  };
  const pick = <T>(items: readonly T[]): T => items[Math.floor(rand() * items.length)] as T;
  const style = pick(['tab', 'even', 'uneven', 'mixed'] as const);
  const indent = (depth: number): string => {
    let out = '';
    for (let d = 0; d < depth; d += 1) {
      const tab = style === 'tab' || (style === 'mixed' && rand() < 0.5);
      out += tab ? '\t' : style === 'uneven' ? ' '.repeat(2 + Math.floor(rand() * 2)) : '  ';
    }
    return out;
  };
  const out: string[] = [];
  let depth = 0;
  while (out.length < lines) {
    depth = Math.max(0, Math.min(7, depth + Math.floor(rand() * 3) - 1));
    const ind = indent(depth);
    const k = rand();
    const n = String(out.length);
    if (k < 0.12) {
      const code = rand() < 0.5;
      out.push(`${ind}- | Item ${n} | Cost |`, `${ind}  | --- | ---: |`);
      for (let i = 0; i < 1 + rand() * 3; i += 1) out.push(`${ind}  | row ${String(i)} | ${code ? '`a|b`' : String(i)} |`);
    } else if (k < 0.2) out.push(`${ind}- ${'a long paragraph of words and more '.repeat(2 + Math.floor(rand() * 12))}end ${n}`);
    else if (k < 0.28) out.push(`${ind}  ${pick(['collapsed:: true', 'id:: 64f1c2a0-1111-4222-8333-444455556666', 'tags:: [[Page]], review'])}`);
    else if (k < 0.36) out.push(`${ind}- see ((64f1c2a0-1111-4222-8333-44445555666${String(out.length % 10)})) item ${n}`);
    else if (k < 0.42) out.push(`${ind}${pick(['1.', '2.', '3)'])} ordered ${n}`);
    else if (k < 0.46) out.push(`${ind}- code ${n}`, '', `${ind}      \tif (a)\t{ b(); }`, '');
    else if (k < 0.5) out.push(`${ind}- fence ${n}`, `${ind}  \`\`\``, `${ind}  \tx\t= 1`, `${ind}  \`\`\``);
    else if (k < 0.55) out.push(`${ind}- [${pick(['x', ' ', '/', '-'])}] task ${n}`);
    else out.push(`${ind}- item ${n} with *em* and \`code\``);
  }
  return `${out.join('\n')}\n`;
}
