// What the note view puts around its rich editor: the "/" and "@" menu, the note link picker,
// the selection toolbar and the table's context menu. All of them show only while the view is
// active and the rich view is shown.
import type { Editor } from '@tiptap/core';
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { ContextMenu, type ContextMenuItem } from '../components/ContextMenu';
import { useMountedView } from './mountedView';
import { EditorMotion } from './motion/EditorMotion';
import { slashHighlightKey } from './decorations';
import { noteLinkParts } from './links';
import { NoteLinkPicker } from './NoteLinkPicker';
import { SelectionToolbar } from './SelectionToolbar';
import { SlashMenu } from './SlashMenu';
import { updateSlashMenu, type MenuState } from './slashMenu';
import { selectCellAt, tableCellAt, tableMenuItems } from './tableTools';

export interface EditorToolsProps {
  editor: Editor | null;
  /** Shown: the view is active and shows the rich editor. */
  shown: boolean;
  /** The vault note shown, or null for an outside note. */
  rel: string | null;
}

const sameMenu = (a: MenuState | null, b: MenuState | null): boolean =>
  a === b ||
  (a !== null &&
    b !== null &&
    a.trigger === b.trigger &&
    a.query === b.query &&
    a.range.from === b.range.from &&
    a.range.to === b.range.to &&
    a.position.left === b.position.left &&
    a.position.top === b.position.top);

interface PickerState {
  range: { from: number; to: number };
  position: { left: number; top: number };
  side: 'bottom' | 'top';
}

export function EditorTools({ editor, shown, rel }: EditorToolsProps) {
  const view = useMountedView(editor);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [picker, setPicker] = useState<PickerState | null>(null);
  const [tableMenu, setTableMenu] = useState<{ x: number; y: number; items: ContextMenuItem[] } | null>(null);
  const dismissed = useRef<number | null>(null);
  const pickerRef = useRef(picker);
  useLayoutEffect(() => {
    pickerRef.current = picker;
  }, [picker]);

  // The menu follows every change of the text and the caret.
  useEffect(() => {
    if (!editor || !shown) return;
    const follow = () => {
      if (editor.isDestroyed) return;
      let next = pickerRef.current || !editor.isEditable ? null : updateSlashMenu(editor);
      if (next && dismissed.current === next.range.from) next = null;
      if (!next) dismissed.current = null;
      setMenu((old) => (sameMenu(old, next) ? old : next));
    };
    editor.on('transaction', follow);
    return () => {
      editor.off('transaction', follow);
      setMenu(null);
    };
  }, [editor, shown]);

  // The range of the open menu is drawn as the trigger.
  const from = menu?.range.from ?? null;
  const to = menu?.range.to ?? null;
  useEffect(() => {
    if (!editor || editor.isDestroyed) return;
    const range = from !== null && to !== null ? { from, to } : null;
    const current = slashHighlightKey.getState(editor.state)?.range ?? null;
    if (current === range || (current && range && current.from === range.from && current.to === range.to)) return;
    editor.view.dispatch(editor.state.tr.setMeta(slashHighlightKey, range).setMeta('addToHistory', false));
  }, [editor, from, to]);

  // A right click in a table cell opens the table's menu.
  useEffect(() => {
    if (!editor || !view || !shown) return;
    const dom = view.dom;
    const onContext = (event: MouseEvent) => {
      if (!tableCellAt(event.target, editor.view)) return;
      event.preventDefault();
      selectCellAt(event.target, editor.view);
      editor.view.focus();
      setTableMenu({ x: event.clientX, y: event.clientY, items: tableMenuItems(editor) });
    };
    dom.addEventListener('contextmenu', onContext);
    return () => {
      dom.removeEventListener('contextmenu', onContext);
    };
  }, [editor, view, shown]);

  const closeMenu = useCallback(() => {
    setMenu((old) => {
      if (old) dismissed.current = old.range.from;
      return null;
    });
  }, []);

  const closePicker = useCallback(() => {
    setPicker(null);
  }, []);

  if (!editor) return null;
  if (!shown) return <EditorMotion editor={editor} shown={false} />;
  return (
    <>
      <EditorMotion editor={editor} shown />
      {menu ? (
        <SlashMenu
          editor={editor}
          menu={menu}
          noteLinks={rel !== null}
          onClose={closeMenu}
          onLinkToNote={(m) => {
            setMenu(null);
            setPicker({ range: m.range, position: m.position, side: m.side });
          }}
        />
      ) : null}
      {picker ? (
        <NoteLinkPicker
          position={picker.position}
          side={picker.side}
          currentRel={rel}
          onClose={() => {
            closePicker();
            editor.commands.focus();
          }}
          onPick={(target, title, heading) => {
            const parts = noteLinkParts(target, title, heading);
            setPicker(null);
            editor
              .chain()
              .focus()
              .deleteRange(picker.range)
              .insertContent([
                { type: 'text', text: parts.text, marks: [{ type: 'link', attrs: { href: parts.href } }] },
                { type: 'text', text: ' ' },
              ])
              .run();
          }}
        />
      ) : null}
      <SelectionToolbar editor={editor} rel={rel} />
      {tableMenu ? (
        <ContextMenu
          position={{ x: tableMenu.x, y: tableMenu.y }}
          items={tableMenu.items}
          onClose={() => {
            setTableMenu(null);
          }}
        />
      ) : null}
    </>
  );
}
