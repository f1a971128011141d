// The Markdown source view of a note: its whole text, front matter included, in a plain-text
// editor with Markdown key bindings (list and quote continuation), its own search panel and
// the page's colours. It only shows and edits text; the note view owns the text and saves it.
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { markdown, commonmarkLanguage } from '@codemirror/lang-markdown';
import { forceParsing, HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { search, searchKeymap } from '@codemirror/search';
import { Annotation, EditorState, Prec } from '@codemirror/state';
import { drawSelection, EditorView, highlightActiveLine, keymap } from '@codemirror/view';
import { tags } from '@lezer/highlight';
import { useEffect, useLayoutEffect, useRef } from 'react';

export interface MarkdownSourceEditorProps {
  value: string;
  onChange: (text: string) => void;
}

// Marks the transactions that only follow `value`, so they are not reported as edits.
const following = Annotation.define<boolean>();

const highlight = HighlightStyle.define([
  { tag: tags.heading, color: 'var(--ink)', fontWeight: '700' },
  { tag: tags.strong, color: 'var(--ink)', fontWeight: '700' },
  { tag: tags.emphasis, color: 'var(--ink)', fontStyle: 'italic' },
  { tag: [tags.link, tags.url], color: 'var(--muted)', textDecoration: 'underline' },
  { tag: [tags.monospace, tags.string], color: 'var(--muted)' },
  { tag: [tags.meta, tags.processingInstruction, tags.punctuation, tags.quote], color: 'var(--faint)' },
]);

const theme = EditorView.theme({
  '&': { height: '100%', backgroundColor: 'transparent', color: 'var(--ink)' },
  '&.cm-focused': { outline: 'none' },
  '.cm-scroller': { overflow: 'visible', fontFamily: '"Fira Code Variable", "Fira Code", monospace', fontSize: '13px', lineHeight: '1.5rem' },
  '.cm-content': { minHeight: 'calc(100vh - 190px)', paddingBottom: '5rem', caretColor: 'var(--ink)' },
  '.cm-cursor, .cm-dropCursor': { borderLeftColor: 'var(--ink)' },
  '&.cm-focused .cm-selectionBackground, .cm-selectionBackground, .cm-content ::selection': { backgroundColor: 'var(--active)' },
  '.cm-activeLine': { backgroundColor: 'color-mix(in srgb, var(--hover) 55%, transparent)' },
});

// The editor parses the start of a text at once and the rest in the background, a little later.
// The list bindings read the parse: before it reaches the caret they find no list and Enter
// only breaks the line. So these keys first carry the parse to the caret's line, then fall
// through to the bindings themselves.
function parseToCaretLine(view: EditorView): boolean {
  forceParsing(view, view.state.doc.lineAt(view.state.selection.main.head).to, 200);
  return false;
}

const parseBeforeListKeys = Prec.highest(
  keymap.of([
    { key: 'Enter', run: parseToCaretLine },
    { key: 'Backspace', run: parseToCaretLine },
  ]),
);

export default function MarkdownSourceEditor({ value, onChange }: MarkdownSourceEditorProps) {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const changed = useRef(onChange);
  useEffect(() => {
    changed.current = onChange;
  });

  useEffect(() => {
    if (!host.current) return;
    const made = new EditorView({
      parent: host.current,
      state: EditorState.create({
        doc: value,
        extensions: [
          history(),
          drawSelection(),
          highlightActiveLine(),
          keymap.of([...defaultKeymap, ...historyKeymap, ...searchKeymap]),
          search({ top: true }),
          // The Markdown bindings come with the language and take precedence: Enter continues
          // list items, task items and quotes; Backspace removes their markup first.
          markdown({ base: commonmarkLanguage, codeLanguages: [], pasteURLAsLink: true }),
          parseBeforeListKeys,
          syntaxHighlighting(highlight),
          EditorView.lineWrapping,
          theme,
          EditorView.updateListener.of((update) => {
            if (!update.docChanged) return;
            if (update.transactions.some((tr) => tr.annotation(following))) return;
            changed.current(update.state.doc.toString());
          }),
        ],
      }),
    });
    view.current = made;
    made.focus();
    return () => {
      made.destroy();
      view.current = null;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- one editor per mount; `value` is followed below
  }, []);

  // Compared in the commit that brings `value`, before any later key can reach the editor: a
  // passive effect may run after the next keystroke, find the editor ahead of a `value` that
  // merely echoes its own last change, and throw that keystroke's caret to the start.
  useLayoutEffect(() => {
    const shown = view.current;
    if (!shown) return;
    const current = shown.state.doc.toString();
    // The editor holds LF line ends whatever the text had: a text that differs only in its
    // line ends is the same text, and replacing it would throw the caret away.
    if (current === value.replace(/\r\n?/g, '\n')) return;
    shown.dispatch({ changes: { from: 0, to: current.length, insert: value }, annotations: following.of(true) });
  }, [value]);

  return <div ref={host} data-source-editor="" className="h-full" />;
}
