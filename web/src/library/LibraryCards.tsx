// The library's two cards. A note card is a paper face with the note's preview and name;
// a folder card is drawn as a folder: its back, up to three papers of its cover notes
// peeking out, and a translucent front sheet that lifts on a spring while the card is
// hovered, focused or has a dragged entry over it. Both can be dragged and take menus;
// their names turn into a rename field. Each card reads its own preview text from the head
// cache, so a batch of heads re-renders only the cards it changed.
import { useDraggable, useDroppable } from '@dnd-kit/core';
import { IconDots, IconFilePlus, IconFileText, IconFolder, IconPin } from '@tabler/icons-react';
import { motion, useSpring, useTransform, type MotionValue } from 'motion/react';
import { memo, useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';

import type { TreeNode } from '../api';
import { NotePreview } from '../components/NotePreview';
import { useReducedMotion } from '../components/motion';
import { useText } from '../text';
import { useHead } from './headStore';
import { folderBackPath, frontSheetPath, sketchBars } from './libraryModel';

export interface CardActions {
  open: (node: TreeNode) => void;
  menu: (node: TreeNode, at: { x: number; y: number }) => void;
  rename: (node: TreeNode, name: string) => void;
  newNoteIn: (folder: string) => void;
}

/** The name as a text field: Enter or leaving it commits once; Escape keeps the old name. */
function RenameField({ name, className, onDone }: { name: string; className: string; onDone: (value: string) => void }) {
  const field = useRef<HTMLInputElement>(null);
  const done = useRef(false);
  const finish = (value: string) => {
    if (done.current) return;
    done.current = true;
    onDone(value);
  };
  useEffect(() => {
    field.current?.focus();
    field.current?.select();
  }, []);
  return (
    <input
      ref={field}
      defaultValue={name}
      aria-label={name}
      data-rename=""
      className={`w-full min-w-0 rounded border border-accent bg-bg px-1 text-ink outline-none ${className}`}
      onClick={(event) => {
        event.stopPropagation();
      }}
      onPointerDown={(event) => {
        event.stopPropagation();
      }}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === 'Enter') {
          event.preventDefault();
          finish(event.currentTarget.value);
        } else if (event.key === 'Escape') {
          event.preventDefault();
          finish(name);
        }
      }}
      onBlur={(event) => {
        finish(event.currentTarget.value);
      }}
    />
  );
}

const menuBelow = (button: HTMLElement) => {
  const box = button.getBoundingClientRect();
  return { x: box.left, y: box.bottom + 4 };
};

function activateKeys(event: KeyboardEvent, run: () => void) {
  if (event.target !== event.currentTarget) return;
  if (event.key === 'Enter' || event.key === ' ') {
    event.preventDefault();
    run();
  }
}

export interface NoteCardProps {
  node: TreeNode;
  vaultRoot: string;
  width: number;
  height: number;
  pinned: boolean;
  renaming: boolean;
  menuOpen: boolean;
  dragging: boolean;
  actions: CardActions;
}

export const NoteCard = memo(function NoteCard({ node, vaultRoot, width, height, pinned, renaming, menuOpen, dragging, actions }: NoteCardProps) {
  const t = useText();
  const head = useHead(node.rel);
  const { setNodeRef, attributes, listeners } = useDraggable({ id: `entry:${node.rel}`, data: { node }, disabled: renaming });
  const name = node.name;
  return (
    <div
      ref={setNodeRef}
      {...attributes}
      {...listeners}
      role="button"
      tabIndex={0}
      title={node.rel}
      data-card="note"
      data-rel={node.rel}
      data-menu={menuOpen ? 'true' : 'false'}
      className="library-note group relative outline-none"
      style={{ width, height, opacity: dragging ? 0.4 : 1 }}
      onClick={() => {
        actions.open(node);
      }}
      onKeyDown={(event) => {
        activateKeys(event, () => {
          actions.open(node);
        });
      }}
      onContextMenu={(event: MouseEvent) => {
        event.preventDefault();
        actions.menu(node, { x: event.clientX, y: event.clientY });
      }}
    >
      <div className="library-note-ring" aria-hidden />
      <div className="library-note-shadow" aria-hidden />
      <div className="library-note-face">
        <div className="library-note-title library-title">
          {renaming ? (
            <RenameField
              name={name}
              className="text-[14px]"
              onDone={(value) => {
                actions.rename(node, value);
              }}
            />
          ) : (
            <span className="truncate">{name}</span>
          )}
        </div>
        <div className="library-note-body">{head !== null ? <NotePreview head={head} title={name} vaultRoot={vaultRoot} /> : null}</div>
      </div>
      {pinned && <IconPin size={14} className="library-note-pin" aria-hidden />}
      <button
        type="button"
        aria-label={t('library.more')}
        className="library-note-more library-pill"
        onPointerDown={(event) => {
          event.stopPropagation();
        }}
        onClick={(event) => {
          event.stopPropagation();
          actions.menu(node, menuBelow(event.currentTarget));
        }}
      >
        <IconDots size={15} aria-hidden />
      </button>
    </div>
  );
});

const paperSprings = [
  { stiffness: 320, damping: 21, rest: [0, 0.16, 0], rise: [0, -0.07, 0] },
  { stiffness: 230, damping: 18, rest: [0.03, 0.135, 2.5], rise: [0.03, -0.055, 2] },
  { stiffness: 170, damping: 15.5, rest: [-0.035, 0.115, -3], rise: [-0.03, -0.05, -2.5] },
] as const;

/** A spring towards `target` that jumps there when motion is reduced. */
function useLiftSpring(target: number, stiffness: number, damping: number, reduced: boolean): MotionValue<number> {
  const value = useSpring(target, { stiffness, damping });
  useEffect(() => {
    if (reduced) value.jump(target);
    else value.set(target);
  }, [value, target, reduced]);
  return value;
}

function Paper({ index, lifted, w, h, reduced, children }: { index: number; lifted: number; w: number; h: number; reduced: boolean; children: React.ReactNode }) {
  const spec = paperSprings[index] ?? paperSprings[0];
  const p = useLiftSpring(lifted, spec.stiffness, spec.damping, reduced);
  const x = useTransform(p, (v) => (spec.rest[0] + spec.rise[0] * v) * w + 0.1 * w);
  const y = useTransform(p, (v) => (spec.rest[1] + spec.rise[1] * v) * h);
  const rotate = useTransform(p, (v) => spec.rest[2] + spec.rise[2] * v);
  return (
    <motion.div className="library-paper" style={{ width: 0.8 * w, height: 0.64 * h, x, y, rotate, zIndex: 3 - index }}>
      {children}
    </motion.div>
  );
}

const Sketch = memo(function Sketch({ rel, w, h }: { rel: string; w: number; h: number }) {
  const bars = useMemo(() => sketchBars(rel, w, h), [rel, w, h]);
  return (
    <div aria-hidden className="relative h-full w-full">
      {bars.map((bar, i) => (
        <div
          key={i}
          className={i === 0 ? 'library-sketch-heading' : 'library-sketch-line'}
          style={{ top: bar.y, width: bar.width, height: bar.height, borderRadius: bar.height / 2 }}
        />
      ))}
    </div>
  );
});

export interface FolderCardProps {
  node: TreeNode;
  covers: readonly TreeNode[];
  vaultRoot: string;
  width: number;
  height: number;
  renaming: boolean;
  menuOpen: boolean;
  dragging: boolean;
  dropEnabled: boolean;
  actions: CardActions;
}

export const FolderCard = memo(function FolderCard(props: FolderCardProps) {
  const { node, covers, vaultRoot, width: w, height: h, renaming, menuOpen, dragging, dropEnabled, actions } = props;
  const t = useText();
  const firstHead = useHead(covers[0]?.rel);
  const reduced = useReducedMotion() ?? false;
  const drag = useDraggable({ id: `entry:${node.rel}`, data: { node }, disabled: renaming });
  const drop = useDroppable({ id: `into:${node.rel}`, data: { folder: node.rel }, disabled: !dropEnabled });
  const [hover, setHover] = useState(false);
  const [focused, setFocused] = useState(false);
  const lifted = !dragging && (hover || focused || menuOpen || (drop.isOver && dropEnabled)) ? 1 : 0;
  const lift = useLiftSpring(lifted, 260, 21, reduced);
  const rise = useTransform(lift, (l) => -5 * l);
  const sheet = useTransform(lift, (l) => frontSheetPath(w, h, l));
  const pillOpacity = useTransform(lift, (l) => Math.min(1, Math.max(0, l)));
  const pillScale = useTransform(pillOpacity, (o) => 0.7 + 0.3 * o);
  const count = node.children?.length ?? 0;
  const gradient = `lib-${node.rel.replace(/[^A-Za-z0-9]/g, '_')}`;
  const setRefs = (element: HTMLDivElement | null) => {
    drag.setNodeRef(element);
    drop.setNodeRef(element);
  };
  return (
    <div
      ref={setRefs}
      {...drag.attributes}
      {...drag.listeners}
      role="button"
      tabIndex={0}
      title={node.rel}
      data-card="folder"
      data-rel={node.rel}
      data-menu={menuOpen ? 'true' : 'false'}
      data-over={drop.isOver && dropEnabled ? 'true' : 'false'}
      className="library-folder relative outline-none"
      style={{ width: w, height: h, opacity: dragging ? 0.4 : 1 }}
      onPointerEnter={() => {
        setHover(true);
      }}
      onPointerLeave={() => {
        setHover(false);
      }}
      onFocus={(event) => {
        if (event.target === event.currentTarget) setFocused(event.currentTarget.matches(':focus-visible'));
      }}
      onBlur={() => {
        setFocused(false);
      }}
      onClick={() => {
        actions.open(node);
      }}
      onKeyDown={(event) => {
        activateKeys(event, () => {
          actions.open(node);
        });
      }}
      onContextMenu={(event: MouseEvent) => {
        event.preventDefault();
        actions.menu(node, { x: event.clientX, y: event.clientY });
      }}
    >
      <motion.div className="absolute inset-0" style={{ y: rise }}>
        <svg width={w} height={h} className="absolute inset-0 overflow-visible" aria-hidden>
          <defs>
            <linearGradient id={`${gradient}-back`} x1="0" y1="0" x2="0" y2="1">
              <stop offset="0" className="library-folder-back-top" />
              <stop offset="1" className="library-folder-back-bottom" />
            </linearGradient>
          </defs>
          <path d={folderBackPath(w, h)} fill={`url(#${gradient}-back)`} />
        </svg>
        {covers.map((cover, i) => (
          <Paper key={cover.rel} index={i} lifted={lifted} w={w} h={h} reduced={reduced}>
            {i === 0 ? (
              <div className="library-paper-preview">{firstHead !== null ? <NotePreview head={firstHead} title={cover.name} vaultRoot={vaultRoot} /> : null}</div>
            ) : (
              <Sketch rel={cover.rel} w={0.8 * w} h={0.64 * h} />
            )}
          </Paper>
        ))}
        <div className="library-folder-shadow" style={{ top: 0.54 * h + 10 }} aria-hidden />
        <svg width={w} height={h} className="absolute inset-0 z-10 overflow-visible" aria-hidden>
          <defs>
            <linearGradient id={`${gradient}-glass`} x1="0" y1="0.49" x2="0" y2="1">
              <stop offset="0" className="library-glass-top" />
              <stop offset="0.42" className="library-glass-solid" />
              <stop offset="1" className="library-glass-solid" />
            </linearGradient>
            <linearGradient id={`${gradient}-tint`} x1="0" y1="0.49" x2="0" y2="1">
              <stop offset="0" className="library-glass-tint-top" />
              <stop offset="1" className="library-glass-tint-bottom" />
            </linearGradient>
          </defs>
          <motion.path d={sheet} fill={`url(#${gradient}-glass)`} />
          <motion.path d={sheet} fill={`url(#${gradient}-tint)`} className="library-glass-hairline" />
        </svg>
        <div className="absolute right-0 bottom-0 left-0 z-20 flex items-end gap-2 px-4 pb-3">
          <div className="min-w-0 flex-1">
            {renaming ? (
              <RenameField
                name={node.name}
                className="text-[15px] font-semibold"
                onDone={(value) => {
                  actions.rename(node, value);
                }}
              />
            ) : (
              <div className="library-title truncate text-[15px] font-semibold text-ink">{node.name}</div>
            )}
            <div data-items="" className="text-[12px] text-muted">
              {count === 1 ? t('library.item') : t('library.items', { count })}
            </div>
          </div>
          {(['new', 'more'] as const).map((which) => (
            <motion.button
              key={which}
              type="button"
              aria-label={which === 'new' ? t('library.newNoteHere') : t('library.more')}
              className="library-pill flex h-7 w-7 items-center justify-center rounded-full text-muted"
              style={{ opacity: pillOpacity }}
              onPointerDown={(event) => {
                event.stopPropagation();
              }}
              onClick={(event) => {
                event.stopPropagation();
                if (which === 'new') actions.newNoteIn(node.rel);
                else actions.menu(node, menuBelow(event.currentTarget));
              }}
            >
              <motion.span style={{ scale: pillScale }} className="flex">
                {which === 'new' ? <IconFilePlus size={15} aria-hidden /> : <IconDots size={15} aria-hidden />}
              </motion.span>
            </motion.button>
          ))}
        </div>
      </motion.div>
    </div>
  );
});

/** The floating label that follows the pointer while an entry is dragged. */
export function DragLabel({ node }: { node: TreeNode }) {
  return (
    <div
      className="pointer-events-none flex items-center gap-2 rounded-md border border-line bg-bg px-2 text-[13px] text-ink shadow-lg"
      style={{ height: 30, maxWidth: 240, transform: 'rotate(-2deg)', width: 'max-content' }}
    >
      {node.kind === 'folder' ? <IconFolder size={15} className="shrink-0 text-muted" aria-hidden /> : <IconFileText size={15} className="shrink-0 text-muted" aria-hidden />}
      <span className="truncate">{node.name}</span>
    </div>
  );
}
