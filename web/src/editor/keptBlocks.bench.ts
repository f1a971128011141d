// @vitest-environment jsdom
// Figures for keeping what the user wrote (npx vitest bench --run src/editor/keptBlocks.bench.ts):
// over CommonMark's examples plus outline and callout pages, and over the Markdown files found
// under node_modules (text nobody here wrote), the share of notes that come back byte-identical
// when opened and closed, the share where a one-word edit changes only the edited block, where
// the edited note reads back as the edited document, and where the whole note in the writer's
// form reads back as itself; then the time to write a long note after a one-word edit.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import type { Editor } from '@tiptap/core';
import { bench, describe } from 'vitest';
import { calloutFixtures, commonMarkExamples, outlineFixtures } from './corpus';
import { loadMarkdown, writeMarkdown } from './markdown';
import { makeEditor } from './testEditor';

function markdownFiles(dir: string, out: string[], limit: number): string[] {
  let names: string[];
  try {
    names = readdirSync(dir);
  } catch {
    return out;
  }
  for (const name of names.sort()) {
    if (out.length >= limit) break;
    const path = join(dir, name);
    let isDir: boolean;
    try {
      isDir = statSync(path).isDirectory();
    } catch {
      continue;
    }
    if (isDir) markdownFiles(path, out, limit);
    else if (name.toLowerCase().endsWith('.md')) out.push(path);
  }
  return out;
}

/** The end of the first text outside code, where the edit goes, and its top-level block. */
function editPoint(ed: Editor): { pos: number; block: number } | null {
  let found: { pos: number; block: number } | null = null;
  ed.state.doc.descendants((node, pos, parent) => {
    if (found) return false;
    if (node.type.spec.code) return false;
    if (node.isText && parent?.isTextblock && !node.marks.some((m) => m.type.spec.code)) {
      found = { pos: pos + node.nodeSize, block: ed.state.doc.resolve(pos).index(0) };
    }
    return true;
  });
  return found;
}

interface Figures { notes: number; identical: number; edited: number; onlyEdited: number; readBack: number; stable: number; failures: string[] }

function measure(ed: Editor, notes: Array<{ name: string; text: string }>): Figures {
  const f: Figures = { notes: notes.length, identical: 0, edited: 0, onlyEdited: 0, readBack: 0, stable: 0, failures: [] };
  for (const note of notes) {
    try {
      loadMarkdown(ed, note.text, []);
      if (writeMarkdown(ed) === note.text) f.identical += 1;
      else f.failures.push(`reopen: ${note.name}`);
      const units = ed.storage.markdownText.sources?.units ?? [];
      const at = editPoint(ed);
      if (!at) continue;
      const child = ed.state.doc.child(at.block);
      const index = units.findIndex((u) => u.nodes.includes(child));
      if (index < 0) continue;
      f.edited += 1;
      ed.view.dispatch(ed.state.tr.insertText(' word', at.pos));
      const out = writeMarkdown(ed);
      const before = units.slice(0, index).map((u) => u.text).join('');
      const after = units.slice(index + 1).map((u) => u.text).join('').replace(/(?:\r?\n)+$/, '');
      if (out.startsWith(before) && out.replace(/(?:\r?\n)+$/, '').endsWith(after) && out.includes(' word')) f.onlyEdited += 1;
      else f.failures.push(`edit: ${note.name}`);
      // The edited note read back is the edited document, and the whole note in the writer's
      // form reads back as itself.
      const edited = JSON.stringify(ed.getJSON());
      loadMarkdown(ed, out, []);
      if (JSON.stringify(ed.getJSON()) === edited) f.readBack += 1;
      else f.failures.push(`read back: ${note.name}`);
      ed.storage.markdownText.sources = null;
      const fresh = writeMarkdown(ed);
      loadMarkdown(ed, fresh, []);
      ed.storage.markdownText.sources = null;
      if (writeMarkdown(ed) === fresh) f.stable += 1;
      else f.failures.push(`writer form: ${note.name}`);
    } catch (e) {
      f.failures.push(`error: ${note.name}: ${String(e)}`);
    }
  }
  return f;
}

const pct = (n: number, of: number): string => `${(of ? (100 * n) / of : 100).toFixed(2)}%`;

function report(label: string, f: Figures): void {
  console.log(
    `${label}: ${String(f.notes)} notes; reopened byte-identical ${pct(f.identical, f.notes)}; ` +
      `one-word edit changed only its block in ${pct(f.onlyEdited, f.edited)} of ${String(f.edited)}, ` +
      `read back as edited in ${pct(f.readBack, f.edited)}; writer form stable in ${pct(f.stable, f.edited)}`,
  );
  for (const line of f.failures.slice(0, 40)) console.log(`  ${line}`);
}

const editor = makeEditor();
const fixtures = Object.entries({ ...outlineFixtures, ...calloutFixtures }).map(([name, text]) => ({ name, text }));
report('corpus (CommonMark examples, outlines, callouts)', measure(editor, [...commonMarkExamples(), ...fixtures]));
const outside = markdownFiles(join(process.cwd(), 'node_modules'), [], 400)
  .map((path) => ({ name: path.slice(process.cwd().length + 1), text: readFileSync(path, 'utf8') }))
  .filter((n) => n.text.length < 200_000);
report('Markdown under node_modules', measure(editor, outside));

const long = `${Array.from({ length: 5000 }, (_, i) => `Line ${String(i + 1)} of the long note, with *some* words in it.`).join('\n\n')}\n`;
const longEditor = makeEditor();
loadMarkdown(longEditor, long, []);
longEditor.commands.insertContentAt(3, 'x');

describe('saving a long note after a one-word edit', () => {
  bench('5,000 blocks, one edited', () => {
    writeMarkdown(longEditor);
  }, { iterations: 10, time: 0 });
});
