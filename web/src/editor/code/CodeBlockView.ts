// The view of a code block: a toolbar that is not part of the text (collapse, language chip with
// its menu, copy) over the code, and for diagram blocks the drawing above the source. The toolbar
// reads the block's collapse from the fold plugin's decorations on every update.
import type { Node as PmNode } from '@tiptap/pm/model';
import { TextSelection } from '@tiptap/pm/state';
import type { Decoration, EditorView, NodeView, ViewMutationRecord } from '@tiptap/pm/view';
import { uiText } from '../../text';
import { codeFoldKey, collapseLabel } from './fold';
import { codeLanguages, isMermaid } from './languages';
import { MermaidPreview } from './MermaidPreview';

const copiedMs = 1400;

function button(className: string, label: string): HTMLButtonElement {
  const el = document.createElement('button');
  el.type = 'button';
  el.className = className;
  el.setAttribute('aria-label', label);
  el.title = label;
  return el;
}

const chevron = (open: boolean): string =>
  `<svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="${open ? 'M6 9l6 6l6 -6' : 'M9 6l6 6l-6 6'}"/></svg>`;

interface MenuEntry {
  label: string;
  checked?: boolean;
  run: () => void;
}

/** A small menu under the chip; it closes on a press outside, Escape or a choice. */
function openMenu(anchor: HTMLElement, entries: () => MenuEntry[], onClose: () => void): () => void {
  const menu = document.createElement('div');
  menu.setAttribute('role', 'menu');
  menu.className = 'code-language-menu fixed z-[900] min-w-[168px] overflow-y-auto rounded-lg border border-border bg-menu p-1 text-[13px] shadow-lg';
  const fill = () => {
    menu.replaceChildren(
      ...entries().map((entry) => {
        const item = document.createElement('button');
        item.type = 'button';
        item.setAttribute('role', entry.checked === undefined ? 'menuitem' : 'menuitemradio');
        if (entry.checked !== undefined) item.setAttribute('aria-checked', String(entry.checked));
        item.className = 'flex w-full items-center gap-2 rounded px-2 py-1.5 text-left hover:bg-hover focus:bg-hover focus:outline-none';
        const mark = document.createElement('span');
        mark.className = 'inline-block w-3 text-center';
        mark.textContent = entry.checked ? '✓' : '';
        item.append(mark, document.createTextNode(entry.label));
        item.addEventListener('mousedown', (e) => {
          e.preventDefault();
        });
        item.addEventListener('click', () => {
          entry.run();
          if (menu.isConnected) fill();
        });
        return item;
      }),
    );
  };
  fill();
  const box = anchor.getBoundingClientRect();
  menu.style.left = `${String(Math.max(8, Math.min(box.left, window.innerWidth - 200)))}px`;
  menu.style.top = `${String(box.bottom + 4)}px`;
  menu.style.maxHeight = `${String(Math.max(120, window.innerHeight - box.bottom - 16))}px`;
  document.body.append(menu);
  const close = () => {
    menu.remove();
    document.removeEventListener('mousedown', outside, true);
    document.removeEventListener('keydown', escape, true);
    onClose();
  };
  const outside = (e: Event) => {
    if (!(e.target instanceof Node) || (!menu.contains(e.target) && !anchor.contains(e.target))) close();
  };
  const escape = (e: KeyboardEvent) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      close();
    }
  };
  document.addEventListener('mousedown', outside, true);
  document.addEventListener('keydown', escape, true);
  return close;
}

export class CodeBlockView implements NodeView {
  dom: HTMLElement;
  contentDOM: HTMLElement;
  private readonly toolbar: HTMLElement;
  private readonly toggle: HTMLButtonElement;
  private readonly chip: HTMLButtonElement;
  private readonly copy: HTMLButtonElement;
  private readonly preview: MermaidPreview | null;
  private collapsed = false;
  private closeMenu: (() => void) | null = null;
  private copiedTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private node: PmNode,
    private readonly view: EditorView,
    private readonly getPos: () => number | undefined,
  ) {
    this.dom = document.createElement('div');
    this.dom.className = 'code-block-wrap';
    this.toolbar = document.createElement('div');
    this.toolbar.className = 'code-block-toolbar';
    this.toolbar.contentEditable = 'false';
    const lead = document.createElement('div');
    lead.className = 'code-block-lead';
    this.toggle = button('code-block-toggle', collapseLabel(false));
    this.toggle.addEventListener('mousedown', (e) => {
      e.preventDefault();
    });
    this.toggle.addEventListener('click', () => {
      this.sendCollapse();
    });
    this.chip = button('code-block-language code-block-chip', uiText('code.setLanguage'));
    this.chip.addEventListener('mousedown', (e) => {
      e.preventDefault();
    });
    this.chip.addEventListener('click', () => {
      this.toggleMenu();
    });
    lead.append(this.toggle, this.chip);
    this.copy = button('code-block-copy', uiText('editor.copyCode'));
    this.copy.textContent = uiText('common.copy');
    this.copy.addEventListener('mousedown', (e) => {
      e.preventDefault();
    });
    this.copy.addEventListener('click', () => {
      void this.copyCode();
    });
    this.toolbar.append(lead, this.copy);
    const pre = document.createElement('pre');
    this.contentDOM = document.createElement('code');
    pre.append(this.contentDOM);
    if (isMermaid(node.attrs.language)) {
      this.preview = new MermaidPreview();
      const details = document.createElement('details');
      details.className = 'mermaid-details';
      const summary = document.createElement('summary');
      summary.className = 'mermaid-summary';
      summary.contentEditable = 'false';
      summary.append(this.preview.dom);
      details.append(summary, pre);
      this.dom.append(this.toolbar, details);
    } else {
      this.preview = null;
      this.dom.append(this.toolbar, pre);
    }
    this.render([]);
  }

  private multiLine(): boolean {
    return this.node.textContent.includes('\n');
  }

  private sendCollapse(): void {
    const pos = this.getPos();
    if (pos === undefined) return;
    this.view.dispatch(this.view.state.tr.setMeta(codeFoldKey, { collapse: pos }));
  }

  private render(decorations: readonly Decoration[]): void {
    const language = typeof this.node.attrs.language === 'string' ? this.node.attrs.language : '';
    this.chip.textContent = language || 'plaintext';
    this.contentDOM.className = language ? `language-${language}` : '';
    this.collapsed = decorations.some((d) => (d.spec as { codeCollapsed?: boolean }).codeCollapsed === true);
    const showToggle = this.multiLine() && !this.preview;
    this.toggle.hidden = !showToggle;
    this.toggle.innerHTML = chevron(!this.collapsed);
    const label = collapseLabel(this.collapsed);
    this.toggle.setAttribute('aria-label', label);
    this.toggle.title = label;
    this.toggle.setAttribute('aria-expanded', String(!this.collapsed));
    this.preview?.update(this.node.textContent);
  }

  private setLanguage(id: string): void {
    const pos = this.getPos();
    if (pos === undefined) return;
    const language = id === 'plaintext' ? null : id;
    this.view.dispatch(this.view.state.tr.setNodeAttribute(pos, 'language', language));
  }

  private toggleMenu(): void {
    if (this.closeMenu) {
      this.closeMenu();
      return;
    }
    let languages = false;
    const entries = (): MenuEntry[] => {
      const current = typeof this.node.attrs.language === 'string' && this.node.attrs.language ? this.node.attrs.language : 'plaintext';
      if (languages) {
        return codeLanguages.map((l) => ({
          label: l.id,
          checked: l.id === current,
          run: () => {
            this.setLanguage(l.id);
            this.closeMenu?.();
          },
        }));
      }
      const list: MenuEntry[] = [
        {
          label: uiText('code.selectBlock'),
          run: () => {
            const pos = this.getPos();
            if (pos !== undefined) {
              this.view.dispatch(this.view.state.tr.setSelection(TextSelection.create(this.view.state.doc, pos + 1, pos + 1 + this.node.content.size)));
              this.view.focus();
            }
            this.closeMenu?.();
          },
        },
        {
          label: uiText('editor.copyCode'),
          run: () => {
            void this.copyCode();
            this.closeMenu?.();
          },
        },
      ];
      if (this.multiLine()) {
        list.push({
          label: collapseLabel(this.collapsed),
          run: () => {
            this.sendCollapse();
            this.closeMenu?.();
          },
        });
      }
      if (this.view.editable) {
        list.push({
          label: uiText('code.setLanguage'),
          run: () => {
            languages = true;
          },
        });
      }
      return list;
    };
    this.closeMenu = openMenu(this.chip, entries, () => {
      this.closeMenu = null;
    });
  }

  private async copyCode(): Promise<void> {
    try {
      await navigator.clipboard.writeText(this.node.textContent);
    } catch {
      return;
    }
    this.copy.textContent = uiText('common.copied');
    if (this.copiedTimer !== null) clearTimeout(this.copiedTimer);
    this.copiedTimer = setTimeout(() => {
      this.copy.textContent = uiText('common.copy');
      this.copiedTimer = null;
    }, copiedMs);
  }

  update(node: PmNode, decorations: readonly Decoration[]): boolean {
    if (node.type !== this.node.type || isMermaid(node.attrs.language) !== Boolean(this.preview)) return false;
    this.node = node;
    this.render(decorations);
    return true;
  }

  stopEvent(event: Event): boolean {
    return event.target instanceof Node && (this.toolbar.contains(event.target) || (this.preview?.dom.contains(event.target) ?? false));
  }

  ignoreMutation(mutation: ViewMutationRecord): boolean {
    if (mutation.type === 'selection') return false;
    return !this.contentDOM.contains(mutation.target) || (mutation.target === this.contentDOM && mutation.type === 'attributes');
  }

  destroy(): void {
    this.closeMenu?.();
    this.preview?.destroy();
    if (this.copiedTimer !== null) clearTimeout(this.copiedTimer);
  }
}
