// The motion around the rich editor of the shown note view: the drawn caret and selection on the
// view's overlay while "Animated cursor" is on, and the typewriter plugin's settings with the page
// marked for the theme ("data-typewriter", "data-paragraph-focus").
import type { Editor } from '@tiptap/core';
import { useEffect, useRef } from 'react';
import { useUiStore } from '../../stores/uiStore';
import { useVaultStore } from '../../stores/vaultStore';
import { useMountedView } from '../mountedView';
import { CursorMotion } from './CursorMotion';
import { SelectionMotion } from './SelectionMotion';
import { typewriterKey } from './typewriter';

export function EditorMotion({ editor, shown }: { editor: Editor; shown: boolean }) {
  const layer = useRef<HTMLDivElement>(null);
  const animated = useVaultStore((s) => s.cursorAnimation);
  const focusMode = useUiStore((s) => s.focusMode);
  const typewriterScroll = useUiStore((s) => s.typewriterScroll);
  const paragraphFocus = useUiStore((s) => s.paragraphFocus);
  const center = shown && focusMode && typewriterScroll;
  const dim = shown && paragraphFocus;
  const view = useMountedView(editor);

  useEffect(() => {
    if (!view) return;
    const page = view.dom.closest<HTMLElement>('.page-scroll');
    if (page) {
      page.dataset.typewriter = String(center);
      page.dataset.paragraphFocus = String(dim);
    }
    const now = typewriterKey.getState(editor.state);
    if (now && (now.center !== center || now.dim !== dim)) {
      view.dispatch(editor.state.tr.setMeta(typewriterKey, { center, dim }).setMeta('addToHistory', false));
    }
  }, [editor, view, center, dim]);

  useEffect(() => {
    const overlay = layer.current;
    if (!overlay || !animated || !shown || !view) return;
    const caret = new CursorMotion(view, overlay);
    const selection = new SelectionMotion(view, overlay);
    const sync = ({ transaction }: { transaction: { docChanged: boolean; getMeta: (key: string) => unknown } }) => {
      // A text put in whole (a note loaded or taken over) places the caret without a move.
      const snap = transaction.docChanged && transaction.getMeta('addToHistory') === false;
      caret.sync(snap);
      selection.sync(snap);
    };
    const onFocus = () => {
      caret.sync(true);
      selection.sync(true);
    };
    const onBlur = () => {
      selection.sync();
    };
    editor.on('transaction', sync);
    editor.on('focus', onFocus);
    editor.on('blur', onBlur);
    caret.sync(true);
    selection.sync(true);
    return () => {
      editor.off('transaction', sync);
      editor.off('focus', onFocus);
      editor.off('blur', onBlur);
      caret.destroy();
      selection.destroy();
    };
  }, [editor, view, animated, shown]);

  return animated && shown ? <div ref={layer} className="cursor-layer" /> : null;
}
