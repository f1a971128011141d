// @vitest-environment happy-dom
// Every example of the CommonMark spec is loaded into the editor and written back; the reference
// renderer must give the same HTML for the original and the written text, after the
// normalisations listed below (forms the editor writes by design).
import { HtmlRenderer, Parser } from 'commonmark';
import { createRequire } from 'node:module';
import { afterAll, describe, expect, it } from 'vitest';
import { makeEditor, roundTrip } from './testEditor';

interface Example { markdown: string; html: string; number: number; section: string }
const require = createRequire(import.meta.url);
const examples = (require('commonmark-spec') as { tests: Example[] }).tests;

const parser = new Parser();
const renderer = new HtmlRenderer();
const render = (md: string): string => renderer.render(parser.parse(md));

/** Paragraph tags inside list items dropped: lists are written tight or loose by the editor's rule. */
function tightLists(html: string): string {
  const stack: string[] = [];
  return html.replace(/<(\/?)(li|p|ul|ol|blockquote)\b[^>]*>/g, (tag, close: string, name: string) => {
    if (name === 'p') return stack.at(-1) === 'li' ? '' : tag;
    if (close) stack.pop();
    else stack.push(name);
    return tag;
  });
}

/** Whitespace runs collapsed outside code blocks, where HTML shows them as one space. */
function collapseSpace(html: string): string {
  return html
    .split(/(<pre>[\s\S]*?<\/pre>)/)
    .map((part) => (part.startsWith('<pre>') ? part : part.replace(/\s+/g, ' ')))
    .join('')
    .replace(/> </g, '><')
    .trim();
}

/** The normalisations of the editor's fixed Markdown form, each applied to both sides. */
function normalise(html: string): string {
  return collapseSpace(
    tightLists(
      html
        // Single line breaks are read as hard breaks and written as two spaces and a break.
        .replace(/<br \/>\n/g, '\n')
        // An empty code block is written with one blank line between its fences.
        .replace(/(<pre><code[^>]*>)\n<\/code>/g, '$1</code>')
        // Ordered lists are written from their start number; "1" is the default.
        .replace(/<ol start="1">/g, '<ol>'),
    ),
  );
}

describe('CommonMark examples survive a load and a write', () => {
  const failing: number[] = [];
  const editor = makeEditor();
  afterAll(() => {
    editor.destroy();
    console.log(`fidelity: ${String(examples.length - failing.length)} of ${String(examples.length)} examples pass`);
    if (failing.length) console.log(`fidelity failures: ${failing.join(' ')}`);
  });
  for (const ex of examples) {
    it(`example ${String(ex.number)} (${ex.section})`, () => {
      let written: string;
      try {
        written = roundTrip(editor, ex.markdown);
      } catch (e) {
        failing.push(ex.number);
        throw e;
      }
      const same = normalise(render(written)) === normalise(render(ex.markdown));
      if (!same) failing.push(ex.number);
      expect(normalise(render(written))).toBe(normalise(render(ex.markdown)));
    });
  }
});
