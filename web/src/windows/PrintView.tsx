// The print window's root: it renders the pending print or export job with the note editor,
// read-only and in the light look, waits for its pictures and fonts, and hands the HTML, the
// page's style rules and the outline back to the back end, which prints or exports it. A
// failed hand-over is announced as "tamsel-export-failed" so the main window can say so;
// answers about a job that is no longer pending are not failures of this export.
import type { Editor } from '@tiptap/core';
import { useCallback, useEffect, useLayoutEffect, useState } from 'react';

import { api, emitEvent, errorMessage, listenEvent, subscribe } from '../api';
import type { PrintJob } from '../api';
import { RichEditor } from '../editor/RichEditor';
import { loadMarkdown } from '../editor/markdown';
import { buildOutline, collectHeadings } from './printOutline';

const printViewStyle = `
html, body, #root { height: auto !important; overflow: visible !important; background: #fff !important; }
body { background: #fff !important; }
.prose-note { box-sizing: border-box !important; padding: 12mm 16mm 16mm !important; }
.prose-note .code-block-copy, .prose-note .code-block-toggle, .prose-note .heading-fold { display: none !important; }
@page { margin: 12mm 14mm; }
@media print { html, body, #root { height: auto !important; overflow: visible !important; background: #fff !important; } }
`;

const pageMarginStyle = (mm: number) => `.prose-note { padding: 0 !important; }\n@page { margin: ${String(mm)}mm; }`;

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function isJob(value: unknown): value is PrintJob {
  return typeof value === 'object' && value !== null && typeof (value as PrintJob).markdown === 'string';
}

function pageCss(): string {
  const rules: string[] = [];
  for (const sheet of [...document.styleSheets]) {
    try {
      for (const rule of [...sheet.cssRules]) rules.push(rule.cssText);
    } catch {
      // A sheet whose rules cannot be read is left out.
    }
  }
  return rules.join('\n');
}

// The note as it is handed over: without the editor's interactive widgets, and without the
// attribute in which pictures keep the source the note names (a local path that an exported
// page must not carry).
function printedHtml(root: HTMLElement): string {
  const copy = root.cloneNode(true) as HTMLElement;
  for (const widget of copy.querySelectorAll('.heading-fold')) widget.remove();
  for (const img of copy.querySelectorAll('[data-vault-src]')) img.removeAttribute('data-vault-src');
  return copy.outerHTML;
}

const staleAnswers = ['stale print job', 'no print job'];

export function PrintView() {
  useLayoutEffect(() => {
    const root = document.documentElement;
    root.classList.remove('dark');
    root.removeAttribute('data-palette');
  }, []);
  const [job, setJob] = useState<PrintJob | null>(null);
  const [editor, setEditor] = useState<Editor | null>(null);
  const onReady = useCallback((e: Editor) => {
    setEditor(e);
  }, []);

  useEffect(() => {
    let live = true;
    const accept = (value: unknown) => {
      if (live && isJob(value)) setJob(value);
    };
    api.currentPrintJob().then(accept, () => {});
    const stop = subscribe(() => listenEvent('tamsel-print', (event) => {
      accept(event.payload);
    }));
    return () => {
      live = false;
      stop();
    };
  }, []);

  useEffect(() => {
    if (job === null || editor === null || editor.isDestroyed) return;
    const run = { cancelled: false };
    loadMarkdown(editor, job.markdown, []);
    const afterPrint = () => {
      void api.hidePrintWindow().catch(() => {});
    };
    window.addEventListener('afterprint', afterPrint);
    void (async () => {
      for (let i = 0; i < 40; i++) {
        if (run.cancelled) return;
        const images = [...editor.view.dom.querySelectorAll('img')];
        if (images.every((img) => img.complete)) break;
        await sleep(125);
      }
      await document.fonts.ready.catch(() => {});
      if (run.cancelled) return;
      const root = editor.view.dom;
      try {
        await api.printViewReady({
          id: job.id,
          bodyHtml: printedHtml(root),
          pageCss: pageCss(),
          headings: buildOutline(collectHeadings(root)),
        });
      } catch (error) {
        const message = errorMessage(error);
        if (!staleAnswers.some((s) => message.includes(s))) {
          void emitEvent('tamsel-export-failed', message).catch(() => {});
        }
      }
    })();
    return () => {
      run.cancelled = true;
      window.removeEventListener('afterprint', afterPrint);
    };
  }, [job, editor]);

  return (
    <div data-root="print" className="bg-white text-black">
      <style>{printViewStyle}</style>
      {job?.pageMarginMm != null && <style>{pageMarginStyle(job.pageMarginMm)}</style>}
      <RichEditor vaultRoot={job?.vaultRoot ?? ''} editable={false} onReady={onReady} />
    </div>
  );
}
