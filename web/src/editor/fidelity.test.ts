// @vitest-environment jsdom
// (jsdom, not happy-dom: named character references are decoded by the page, and happy-dom knows
// only a few of them.)
// Every CommonMark example (the commonmark-spec package) is loaded into the editor and written back; the reference
// renderer must give the same HTML for the original and the written text, after the
// normalisations listed below (forms the editor writes by design).
import { HtmlRenderer, Parser } from 'commonmark';
import { createRequire } from 'node:module';
import { describe, expect, it } from 'vitest';
import { convertWikiLinks } from './links';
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

const BLOCK_TAG_SPACE = /\s*(<\/?(?:li|ul|ol|p|blockquote|pre|h[1-6]|hr)\b[^>]*>)\s*/g;

/** Whitespace collapsed outside code blocks and dropped next to block tags, as HTML shows it. */
function collapseSpace(html: string): string {
  return html
    .split(/(<pre>[\s\S]*?<\/pre>)/)
    .map((part) => (part.startsWith('<pre>') ? part : part.replace(/\s+/g, ' ').replace(BLOCK_TAG_SPACE, '$1')))
    .join('')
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
        .replace(/<ol start="1">/g, '<ol>')
        // The reader is GFM: a bare web or mail address is a link (written in the link form).
        .replace(/<a href="(?:mailto:)?([^"<>]*)">\1<\/a>/g, '$1'),
    ),
  );
}

describe('CommonMark examples survive a load and a write', () => {
  // 652 loads and writes: room for a busy machine, not a speed goal.
  it('every example', { timeout: 120_000 }, () => {
    const editor = makeEditor();
    const failing: number[] = [];
    for (const ex of examples) {
      let same: boolean;
      try {
        // Wiki links are this system's own syntax and are read as Markdown links.
        const read = convertWikiLinks(ex.markdown, []);
        same = normalise(render(roundTrip(editor, ex.markdown))) === normalise(render(read));
      } catch {
        same = false;
      }
      if (!same) failing.push(ex.number);
    }
    editor.destroy();
    console.log(`fidelity: ${String(examples.length - failing.length)} of ${String(examples.length)} examples pass`);
    expect(failing).toEqual([]);
  });
});
