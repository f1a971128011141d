// Tools for tables: the "+" buttons under and beside the table the pointer is over, and the items
// of the table's context menu, with the alignment of whole columns.
import { Extension, type Editor } from '@tiptap/core';
import { Plugin, PluginKey, TextSelection } from '@tiptap/pm/state';
import { selectedRect, TableMap } from '@tiptap/pm/tables';
import type { EditorView } from '@tiptap/pm/view';
import type { ContextMenuItem } from '../components/ContextMenu';
import { uiText } from '../text';

type Align = 'center' | 'right' | null;

/** Sets the alignment of every cell of the selected columns, in every row. */
export function setColumnAlign(editor: Editor, align: Align): boolean {
  const { state } = editor;
  let rect;
  try {
    rect = selectedRect(state);
  } catch {
    return false;
  }
  const tr = state.tr;
  const seen = new Set<number>();
  for (let row = 0; row < rect.map.height; row += 1) {
    for (let col = rect.left; col < rect.right; col += 1) {
      const offset = rect.map.map[row * rect.map.width + col];
      if (offset === undefined || seen.has(offset)) continue;
      seen.add(offset);
      const pos = rect.tableStart + offset;
      const cell = tr.doc.nodeAt(pos);
      if (cell) tr.setNodeMarkup(pos, undefined, { ...cell.attrs, align });
    }
  }
  editor.view.dispatch(tr);
  return true;
}

/** The alignment of the selection's first cell (none counts as left). */
export function currentAlign(editor: Editor): 'left' | 'center' | 'right' {
  try {
    const rect = selectedRect(editor.state);
    const offset = rect.map.map[rect.top * rect.map.width + rect.left];
    const align = offset === undefined ? null : (editor.state.doc.nodeAt(rect.tableStart + offset)?.attrs.align as unknown);
    return align === 'center' || align === 'right' ? align : 'left';
  } catch {
    return 'left';
  }
}

export function tableMenuItems(editor: Editor): ContextMenuItem[] {
  const run = (f: () => boolean) => () => {
    f();
  };
  const c = () => editor.chain().focus();
  const aligns: Array<['left' | 'center' | 'right', Align]> = [
    ['left', null],
    ['center', 'center'],
    ['right', 'right'],
  ];
  const current = currentAlign(editor);
  const alignKey = { left: 'table.alignLeft', center: 'table.alignCenter', right: 'table.alignRight' } as const;
  return [
    { label: uiText('table.rowAbove'), onSelect: run(() => c().addRowBefore().run()) },
    { label: uiText('table.rowBelow'), onSelect: run(() => c().addRowAfter().run()) },
    { label: uiText('table.columnLeft'), onSelect: run(() => c().addColumnBefore().run()) },
    { label: uiText('table.columnRight'), onSelect: run(() => c().addColumnAfter().run()) },
    ...aligns.filter(([name]) => name !== current).map(([name, align]) => ({ label: uiText(alignKey[name]), onSelect: run(() => setColumnAlign(editor, align)) })),
    { label: uiText('table.deleteRow'), onSelect: run(() => c().deleteRow().run()) },
    { label: uiText('table.deleteColumn'), onSelect: run(() => c().deleteColumn().run()) },
    { label: uiText('table.delete'), danger: true, onSelect: run(() => c().deleteTable().run()) },
  ];
}

/** Puts the caret into the last cell of the table's last row, or of its first row. */
function caretInto(view: EditorView, table: HTMLTableElement, lastRow: boolean): boolean {
  let pos: number;
  try {
    pos = view.posAtDOM(table, 0);
  } catch {
    return false;
  }
  const $pos = view.state.doc.resolve(pos);
  let depth = $pos.depth;
  while (depth > 0 && $pos.node(depth).type.name !== 'table') depth -= 1;
  const node = depth > 0 ? $pos.node(depth) : view.state.doc.nodeAt(pos);
  const start = depth > 0 ? $pos.start(depth) : pos + 1;
  if (!node || node.type.name !== 'table') return false;
  const map = TableMap.get(node);
  const row = lastRow ? map.height - 1 : 0;
  const cellOffset = map.map[row * map.width + map.width - 1];
  if (cellOffset === undefined) return false;
  const cellPos = start + cellOffset;
  view.dispatch(view.state.tr.setSelection(TextSelection.near(view.state.doc.resolve(cellPos + 1))));
  return true;
}

const nearLeftTop = 4;
const nearRightBottom = 24;

class TableHandleView {
  private readonly row: HTMLButtonElement;
  private readonly column: HTMLButtonElement;
  private table: HTMLTableElement | null = null;
  private readonly host: HTMLElement | null;
  private readonly pane: HTMLElement | null;

  constructor(
    private readonly view: EditorView,
    private readonly editor: Editor,
  ) {
    this.host = view.dom.parentElement;
    // The buttons are placed against the editor's own box.
    if (this.host && getComputedStyle(this.host).position === 'static') this.host.style.position = 'relative';
    this.pane = view.dom.closest('[data-note-view]') ?? this.host;
    const make = (className: string, label: string, lastRow: boolean) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = className;
      b.textContent = '+';
      b.title = label;
      b.setAttribute('aria-label', label);
      b.addEventListener('mousedown', (e) => {
        e.preventDefault();
      });
      b.addEventListener('click', () => {
        const table = this.table;
        if (!table || !this.view.editable || !caretInto(this.view, table, lastRow)) return;
        if (lastRow) this.editor.chain().focus().addRowAfter().run();
        else this.editor.chain().focus().addColumnAfter().run();
        this.place();
      });
      this.host?.append(b);
      return b;
    };
    this.row = make('table-add-row', uiText('table.addRow'), true);
    this.column = make('table-add-column', uiText('table.addColumn'), false);
    this.pane?.addEventListener('mousemove', this.onMove);
    this.pane?.addEventListener('mouseleave', this.hide);
  }

  private readonly onMove = (event: MouseEvent): void => {
    if (!this.view.editable) {
      this.hide();
      return;
    }
    if (event.target instanceof Node && (this.row.contains(event.target) || this.column.contains(event.target))) return;
    const hit = event.target instanceof Element ? event.target.closest('table') : null;
    const table = hit && this.view.dom.contains(hit) ? hit : this.near(event);
    if (!table) {
      this.hide();
      return;
    }
    this.table = table;
    this.place();
  };

  /** The table the pointer has just left by a little (so it can reach the buttons). */
  private near(event: MouseEvent): HTMLTableElement | null {
    const current = this.table;
    if (!current?.isConnected) return null;
    const box = current.getBoundingClientRect();
    const inside =
      event.clientX >= box.left - nearLeftTop &&
      event.clientX <= box.right + nearRightBottom &&
      event.clientY >= box.top - nearLeftTop &&
      event.clientY <= box.bottom + nearRightBottom;
    return inside ? current : null;
  }

  private place(): void {
    const table = this.table;
    const host = this.host;
    if (!table || !host) return;
    const box = table.getBoundingClientRect();
    const origin = host.getBoundingClientRect();
    const left = box.left - origin.left;
    const top = box.top - origin.top;
    Object.assign(this.row.style, { left: `${String(left)}px`, top: `${String(top + box.height + 4)}px`, width: `${String(box.width)}px` });
    Object.assign(this.column.style, { left: `${String(left + box.width + 4)}px`, top: `${String(top)}px`, height: `${String(box.height)}px` });
    this.row.dataset.shown = 'true';
    this.column.dataset.shown = 'true';
    if (this.pane) this.pane.dataset.tableHot = 'true';
  }

  private readonly hide = (): void => {
    this.table = null;
    this.row.dataset.shown = 'false';
    this.column.dataset.shown = 'false';
    if (this.pane) delete this.pane.dataset.tableHot;
  };

  update(): void {
    if (this.table && !this.table.isConnected) this.hide();
    else if (this.table) this.place();
  }

  destroy(): void {
    this.pane?.removeEventListener('mousemove', this.onMove);
    this.pane?.removeEventListener('mouseleave', this.hide);
    this.row.remove();
    this.column.remove();
    if (this.pane) delete this.pane.dataset.tableHot;
  }
}

export const TableHandles = Extension.create({
  name: 'tableHandles',
  addProseMirrorPlugins() {
    const editor = this.editor;
    return [
      new Plugin({
        key: new PluginKey('tableHandles'),
        view: (view) => new TableHandleView(view, editor),
      }),
    ];
  },
});

/** Whether a right click at this target opens the table menu. */
export function tableCellAt(target: EventTarget | null, view: EditorView): boolean {
  return tableCellElement(target, view) !== null;
}

function tableCellElement(target: EventTarget | null, view: EditorView): Element | null {
  if (!(target instanceof Element) || target.closest('img')) return null;
  const cell = target.closest('td, th');
  return cell !== null && view.dom.contains(cell) && view.editable ? cell : null;
}

/**
 * Puts the caret into the cell under a right click unless the selection already reaches into it.
 * The cell is taken from the event's target rather than from the pointer's coordinates: over an
 * empty cell the web view can answer a place in another row or column, and the menu would then
 * act on a column the user did not point at.
 */
export function selectCellAt(target: EventTarget | null, view: EditorView): void {
  const cell = tableCellElement(target, view);
  if (!cell) return;
  let inside: number;
  try {
    inside = view.posAtDOM(cell, 0);
  } catch {
    return;
  }
  const { doc, selection } = view.state;
  const $inside = doc.resolve(inside);
  let depth = $inside.depth;
  while (depth > 0 && !['tableCell', 'tableHeader'].includes($inside.node(depth).type.name)) depth -= 1;
  if (depth === 0) return;
  const start = $inside.start(depth);
  const end = $inside.end(depth);
  if (selection.from <= end && selection.to >= start) return;
  view.dispatch(view.state.tr.setSelection(TextSelection.near(doc.resolve(start))));
}

