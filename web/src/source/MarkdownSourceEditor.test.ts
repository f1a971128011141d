// @vitest-environment jsdom
import { EditorView } from '@codemirror/view';
import { createElement, useLayoutEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { describe, expect, it } from 'vitest';

import MarkdownSourceEditor from './MarkdownSourceEditor';

function viewIn(host: HTMLElement): EditorView {
  const dom = host.querySelector<HTMLElement>('.cm-editor');
  const view = dom && EditorView.findFromDOM(dom);
  if (!view) throw new Error('no source editor in the page');
  return view;
}

function typeAtCaret(view: EditorView, text: string): void {
  const at = view.state.selection.main.head;
  view.dispatch({ changes: { from: at, insert: text }, selection: { anchor: at + text.length }, userEvent: 'input.type' });
}

// The editor measures text ranges after each change; this document model draws nothing, so
// every range has no boxes.
Object.assign(Range.prototype, {
  getClientRects: () => [],
  getBoundingClientRect: () => new DOMRect(),
});

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits for `check`, then a little longer, so that the effects of the renders it waited for
// have run too (they are queued ahead of the pause's timer).
async function settled(check: () => boolean): Promise<void> {
  for (const started = Date.now(); !check(); await pause(10)) {
    if (Date.now() - started > 10000) throw new Error('timed out waiting for the source editor');
  }
  await pause(50);
}

const editorIn = (host: HTMLElement) => !!host.querySelector('.cm-editor');

describe('MarkdownSourceEditor', () => {
  it('a keystroke that lands before the page has caught up keeps the caret and the text', async () => {
    // The owner keeps the text in its state, as the note view does. Right after the render that
    // echoes the first keystroke, and before any effect of a later turn, the next key arrives:
    // on a loaded machine that is an ordinary order of events.
    const host = document.createElement('div');
    document.body.append(host);
    let second = false;
    let setFromOutside: (text: string) => void = () => {};
    function Owner() {
      const [text, setText] = useState('- [ ] first\n\nlast\n');
      setFromOutside = setText;
      useLayoutEffect(() => {
        if (text.includes('\ns\n') && !second) {
          second = true;
          typeAtCaret(viewIn(host), 'e');
        }
      }, [text]);
      return createElement(MarkdownSourceEditor, { value: text, onChange: setText });
    }
    const root = createRoot(host);
    root.render(createElement(Owner));
    await settled(() => editorIn(host));
    const view = viewIn(host);
    view.dispatch({ selection: { anchor: '- [ ] first\n'.length } });
    typeAtCaret(view, 's');
    await settled(() => second);
    expect(view.state.doc.toString()).toBe('- [ ] first\nse\nlast\n');
    expect(view.state.selection.main.head).toBe('- [ ] first\nse'.length);
    // A text from elsewhere (the note read again from disk) still replaces what is shown.
    setFromOutside('other\n');
    await settled(() => view.state.doc.toString() === 'other\n');
    expect(viewIn(host)).toBe(view);
    root.unmount();
    host.remove();
  });

  it('Enter and Backspace see the list around the caret before the background parse reaches it', async () => {
    // The editor parses a long text's start at once and the rest a little later: keys pressed
    // in that gap, far down the text, still continue the list and remove its markup.
    const host = document.createElement('div');
    document.body.append(host);
    const text = `${'A paragraph of filler text.\n\n'.repeat(400)}- [ ] last task\n`;
    const root = createRoot(host);
    root.render(createElement(MarkdownSourceEditor, { value: text, onChange: () => {} }));
    await settled(() => editorIn(host));
    const view = viewIn(host);
    const press = (key: string) => view.contentDOM.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    view.dispatch({ selection: { anchor: text.length - 1 } });
    press('Enter');
    expect(view.state.doc.toString()).toBe(`${text.slice(0, -1)}\n- [ ] \n`);
    // Backspace takes the new item's markup away and keeps its width as the item's indent.
    press('Backspace');
    expect(view.state.doc.toString()).toBe(`${text.slice(0, -1)}\n${' '.repeat(6)}\n`);
    root.unmount();
    host.remove();
  });
});
