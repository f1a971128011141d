// The drawing of a diagram block: nothing for an empty source, else the diagram made 200 ms after
// the source last changed, an error line when it cannot be drawn. A drawing overtaken by a newer
// source is dropped. It draws again when the look of the page changes (theme, palette, dark).
import { uiText } from '../../text';

let nextId = 0;
const settleMs = 200;

type DiagramModule = typeof import('./mermaid');
let diagramModule: Promise<DiagramModule> | null = null;
const loadDiagrams = (): Promise<DiagramModule> => {
  diagramModule ??= import('./mermaid');
  diagramModule.catch(() => {
    diagramModule = null;
  });
  return diagramModule;
};

const themeVariableSources: Array<[string, string[]]> = [
  ['--diagram-surface', ['background', 'tertiaryColor', 'edgeLabelBackground']],
  ['--diagram-node', ['primaryColor', 'mainBkg', 'noteBkgColor', 'actorBkg']],
  ['--ink', ['primaryTextColor', 'textColor', 'noteTextColor', 'actorTextColor', 'signalColor', 'signalTextColor']],
  ['--muted', ['primaryBorderColor', 'lineColor', 'nodeBorder', 'noteBorderColor', 'actorBorder']],
  ['--code-surface', ['secondaryColor', 'clusterBkg']],
  ['--line', ['clusterBorder']],
];

function pageLook(): { fontFamily: string; themeVariables: Record<string, string> } {
  const style = getComputedStyle(document.documentElement);
  const themeVariables: Record<string, string> = {};
  for (const [property, names] of themeVariableSources) {
    const value = style.getPropertyValue(property).trim();
    if (value) for (const name of names) themeVariables[name] = value;
  }
  return { fontFamily: style.getPropertyValue('--font-sans').trim(), themeVariables };
}

export class MermaidPreview {
  readonly dom: HTMLElement;
  private readonly id = `tamsel-mermaid-${String((nextId += 1))}`;
  private source: string | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private generation = 0;
  private readonly looks: MutationObserver;

  constructor() {
    this.dom = document.createElement('div');
    this.dom.className = 'mermaid-preview';
    this.looks = new MutationObserver(() => {
      this.draw();
    });
    this.looks.observe(document.documentElement, { attributes: true, attributeFilter: ['class', 'data-palette'] });
  }

  update(source: string): void {
    if (source === this.source) return;
    this.source = source;
    this.draw();
  }

  private show(className: string, text: string, role?: string): void {
    const el = document.createElement('div');
    el.className = className;
    el.textContent = text;
    if (role) el.setAttribute('role', role);
    this.dom.replaceChildren(el);
  }

  private draw(): void {
    const source = this.source ?? '';
    const generation = (this.generation += 1);
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    if (source.trim() === '') {
      this.show('mermaid-empty mermaid-rendering', uiText('editor.mermaidEmpty'));
      return;
    }
    if (!this.dom.querySelector('.mermaid-diagram')) this.show('mermaid-rendering', uiText('editor.mermaidRendering'));
    this.timer = setTimeout(() => {
      this.timer = null;
      loadDiagrams()
        .then((m) => m.renderDiagram(this.id, source, pageLook()))
        .then((svg) => {
          if (generation !== this.generation) return;
          const el = document.createElement('div');
          el.className = 'mermaid-diagram';
          el.innerHTML = svg;
          this.dom.replaceChildren(el);
        })
        .catch((error: unknown) => {
          if (generation !== this.generation) return;
          document.getElementById(this.id)?.remove();
          document.getElementById(`d${this.id}`)?.remove();
          const message = error instanceof Error ? error.message : String(error);
          this.show('mermaid-error', `${uiText('editor.mermaidError')}: ${message}`, 'status');
        });
    }, settleMs);
  }

  destroy(): void {
    this.generation += 1;
    if (this.timer !== null) clearTimeout(this.timer);
    this.looks.disconnect();
  }
}
