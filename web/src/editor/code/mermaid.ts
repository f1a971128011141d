// The diagram module, only ever imported on demand: the first diagram of a session loads it.
// Diagrams are drawn at the strict security level, and the settings that guard it cannot be
// changed by a diagram's own directives; the SVG is cleaned once more before it is shown.
import DOMPurify from 'dompurify';
import mermaid from 'mermaid';

export interface DiagramLook {
  fontFamily: string;
  themeVariables: Record<string, string>;
}

/** The settings a diagram's directives may never override. */
const guarded = ['secure', 'securityLevel', 'startOnLoad', 'maxTextSize', 'suppressErrorRendering', 'maxEdges', 'htmlLabels', 'dompurifyConfig'];

let lastLook = '';

function configure(look: DiagramLook): void {
  const key = JSON.stringify(look);
  if (key === lastLook) return;
  lastLook = key;
  mermaid.initialize({
    startOnLoad: false,
    securityLevel: 'strict',
    suppressErrorRendering: true,
    logLevel: 'fatal',
    theme: 'base',
    htmlLabels: false,
    secure: guarded,
    fontFamily: look.fontFamily,
    themeVariables: look.themeVariables,
  });
}

/** Cleans diagram markup for innerHTML: SVG only, no scripts, handlers or script URLs. */
export function cleanSvg(svg: string): string {
  return DOMPurify.sanitize(svg, {
    USE_PROFILES: { svg: true, svgFilters: true },
    ADD_TAGS: ['style'],
    FORBID_ATTR: ['onclick', 'onload', 'onerror'],
  });
}

export async function renderDiagram(id: string, source: string, look: DiagramLook): Promise<string> {
  configure(look);
  const { svg } = await mermaid.render(id, source);
  return cleanSvg(svg);
}
