// The toolbar over a selection: marks, a link field, and for vault notes "Create task". The link
// field takes only the link targets the editor allows; another scheme is refused in the field.
import type { Editor } from '@tiptap/core';
import { NodeSelection } from '@tiptap/pm/state';
import { useContext, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useText } from '../text';
import { linkFieldValue } from './linkSchemes';
import { TaskCaptureContext } from './taskCapture';

interface Shown {
  left: number;
  top: number;
  bottom: number;
}

function selectionBox(editor: Editor): Shown | null {
  const { state, view } = editor;
  const { selection } = state;
  if (selection.empty) return null;
  if (selection instanceof NodeSelection && selection.node.type.name === 'image') return null;
  try {
    const from = view.coordsAtPos(selection.from);
    const to = view.coordsAtPos(selection.to, -1);
    const left = from.top === to.top ? (from.left + to.left) / 2 : (view.dom.getBoundingClientRect().left + view.dom.getBoundingClientRect().right) / 2;
    return { left, top: Math.min(from.top, to.top), bottom: Math.max(from.bottom, to.bottom) };
  } catch {
    return null;
  }
}

const marks = [
  { name: 'bold', key: 'editor.bold', glyph: 'B', cls: 'font-bold', toggle: (e: Editor) => e.chain().focus().toggleBold().run() },
  { name: 'italic', key: 'editor.italic', glyph: 'I', cls: 'italic', toggle: (e: Editor) => e.chain().focus().toggleItalic().run() },
  { name: 'underline', key: 'editor.underline', glyph: 'U', cls: 'underline', toggle: (e: Editor) => e.chain().focus().toggleUnderline().run() },
  { name: 'strike', key: 'editor.strikethrough', glyph: 'S', cls: 'line-through', toggle: (e: Editor) => e.chain().focus().toggleStrike().run() },
  { name: 'code', key: 'editor.code', glyph: '<>', cls: 'font-mono text-[11px]', toggle: (e: Editor) => e.chain().focus().toggleCode().run() },
] as const;

function ToolButton({ label, active, onPress, children }: { label: string; active?: boolean; onPress: (el: HTMLElement) => void; children: React.ReactNode }) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      aria-pressed={active}
      className={`flex h-7 min-w-7 items-center justify-center rounded px-1.5 text-[13px] hover:bg-hover ${active ? 'bg-active text-ink' : 'text-muted'}`}
      onMouseDown={(e) => {
        e.preventDefault();
      }}
      onClick={(e) => {
        onPress(e.currentTarget);
      }}
    >
      {children}
    </button>
  );
}

export function SelectionToolbar({ editor, rel }: { editor: Editor; rel: string | null }) {
  const t = useText();
  const capture = useContext(TaskCaptureContext);
  const [box, setBox] = useState<Shown | null>(null);
  const [, setVersion] = useState(0);
  const [linking, setLinking] = useState(false);
  const [value, setValue] = useState('');
  const [refused, setRefused] = useState<string | null>(null);
  const bar = useRef<HTMLDivElement>(null);
  const [size, setSize] = useState({ width: 0, height: 0 });

  useEffect(() => {
    let frame: number | null = null;
    const follow = () => {
      frame ??= requestAnimationFrame(() => {
        frame = null;
        if (editor.isDestroyed) return;
        const focused = editor.view.hasFocus() || (bar.current?.contains(document.activeElement) ?? false);
        setBox(focused ? selectionBox(editor) : null);
        setVersion((v) => v + 1);
      });
    };
    const onSelection = () => {
      setLinking(false);
      setRefused(null);
      follow();
    };
    editor.on('selectionUpdate', onSelection);
    editor.on('focus', follow);
    editor.on('blur', follow);
    editor.on('update', follow);
    return () => {
      editor.off('selectionUpdate', onSelection);
      editor.off('focus', follow);
      editor.off('blur', follow);
      editor.off('update', follow);
      if (frame !== null) cancelAnimationFrame(frame);
    };
  }, [editor]);

  // The bar is measured once it is drawn, to sit centred above the selection.
  useLayoutEffect(() => {
    const el = bar.current;
    if (el && (el.offsetWidth !== size.width || el.offsetHeight !== size.height)) setSize({ width: el.offsetWidth, height: el.offsetHeight });
  }, [box, linking, refused, size.width, size.height]);

  if (!box || !editor.isEditable) return null;

  const apply = () => {
    const result = linkFieldValue(value);
    if (result.kind === 'refused') {
      setRefused(result.scheme);
      return;
    }
    const chain = editor.chain().focus().extendMarkRange('link');
    if (result.kind === 'unset') chain.unsetLink().run();
    else chain.setLink({ href: result.href }).run();
    setLinking(false);
  };

  const left = Math.max(8, Math.min(box.left - size.width / 2, window.innerWidth - size.width - 8));
  const top = Math.max(8, box.top - 8 - size.height);
  return createPortal(
    <div
      ref={bar}
      data-selection-toolbar=""
      className="fixed z-[850] flex items-center gap-0.5 rounded-lg border border-border bg-menu p-1 shadow-lg"
      style={{ left, top, visibility: size.width ? 'visible' : 'hidden' }}
    >
      {linking ? (
        <div className="flex flex-col">
          <div className="flex items-center gap-1">
            <input
              autoFocus
              value={value}
              placeholder={t('editor.pasteLink')}
              spellCheck={false}
              aria-invalid={refused !== null}
              className="h-7 w-[240px] rounded bg-transparent px-2 text-[13px] text-ink outline-none placeholder:text-faint"
              onChange={(e) => {
                setValue(e.target.value);
                setRefused(null);
              }}
              onKeyDown={(e) => {
                if (e.key === 'Enter') {
                  e.preventDefault();
                  apply();
                } else if (e.key === 'Escape') {
                  e.preventDefault();
                  setLinking(false);
                  editor.commands.focus();
                }
              }}
              onBlur={(e) => {
                if (!bar.current?.contains(e.relatedTarget)) setLinking(false);
              }}
            />
            <button
              type="button"
              className="h-7 rounded px-2 text-[12px] text-ink hover:bg-hover"
              onMouseDown={(e) => {
                e.preventDefault();
              }}
              onClick={apply}
            >
              {t('editor.setLink')}
            </button>
          </div>
          {refused ? (
            <div role="alert" data-link-refused="" className="px-2 pb-1 text-[12px] text-danger">
              {t('editor.linkRefused', { text: refused })}
            </div>
          ) : null}
        </div>
      ) : (
        <>
          {marks.map((m) => (
            <ToolButton key={m.name} label={t(m.key)} active={editor.isActive(m.name)} onPress={() => m.toggle(editor)}>
              <span className={m.cls}>{m.glyph}</span>
            </ToolButton>
          ))}
          <span className="mx-1 h-4 w-px bg-border" aria-hidden="true" />
          <ToolButton
            label={t('editor.link')}
            active={editor.isActive('link')}
            onPress={() => {
              const href = editor.getAttributes('link').href as unknown;
              setValue(typeof href === 'string' ? href : '');
              setRefused(null);
              setLinking(true);
            }}
          >
            <span aria-hidden="true">🔗︎</span>
          </ToolButton>
          {rel !== null && capture ? (
            <ToolButton
              label={t('projects.capture')}
              onPress={(el) => {
                const { from, to } = editor.state.selection;
                const parts: string[] = [];
                editor.state.doc.nodesBetween(from, to, (node, pos) => {
                  if (node.isText) parts.push((node.text ?? '').slice(Math.max(0, from - pos), to - pos));
                });
                const r = el.getBoundingClientRect();
                capture(parts.join(' '), rel, { x: r.left, y: r.bottom + 4 });
              }}
            >
              <span className="text-[12px]">{t('projects.capture')}</span>
            </ToolButton>
          ) : null}
        </>
      )}
    </div>,
    document.body,
  );
}
