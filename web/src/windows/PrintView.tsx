// The print window's root: it renders the pending print or export job with the note editor,
// read-only and in the light look, in the note's default size and leading (a printed page does
// not follow the window's reading settings), waits until all of it is drawn, and hands the HTML, the page's style rules, the outline and the pictures
// that did not load back to the back end, which prints or exports it and tells the main
// window what came of it.
import type { Editor } from '@tiptap/core';
import { useCallback, useEffect, useLayoutEffect, useState } from 'react';

import { api, listenEvent, subscribe } from '../api';
import type { PrintJob } from '../api';
import { RichEditor } from '../editor/RichEditor';
import { imagesPending } from '../editor/imageExtras';
import { loadMarkdown } from '../editor/markdown';
import { buildOutline, collectHeadings } from './printOutline';
import { waitForRendering } from './printRendering';
import { selfContainedCss, type SheetRule } from './printRenderingSheet';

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

// The page's rules as a saved page can carry them (the printed page itself keeps them all).
function pageCss(): string {
  const rules: SheetRule[] = [];
  for (const sheet of [...document.styleSheets]) {
    try {
      for (const rule of [...sheet.cssRules]) rules.push({ text: rule.cssText, imported: rule instanceof CSSImportRule });
    } catch {
      // A sheet whose rules cannot be read is left out.
    }
  }
  return selfContainedCss(rules);
}

// A transparent pixel in the place of a picture that did not load, as the back end puts in
// for one it cannot inline: the saved page keeps its layout and names no file it cannot show.
const BLANK_IMAGE = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';

// The pictures of the note that did not load, each with the source the note names. A
// picture that is shown has decoded; one the web view could not read refuses to.
async function failedImages(root: HTMLElement): Promise<Map<HTMLImageElement, string>> {
  const failed = new Map<HTMLImageElement, string>();
  const images = [...root.querySelectorAll('img')].filter((img) => img.hasAttribute('src'));
  await Promise.all(
    images.map(async (img) => {
      if (!img.complete || img.naturalWidth > 0) return;
      try {
        await img.decode();
      } catch {
        failed.set(img, img.getAttribute('data-vault-src') ?? img.getAttribute('src') ?? '');
      }
    }),
  );
  return failed;
}

// The note as it is handed over: without the editor's interactive widgets, and without the
// attribute in which pictures keep the source the note names (a local path that an exported
// page must not carry).
function printedHtml(root: HTMLElement, failed: ReadonlyMap<HTMLImageElement, string>): string {
  const originals = [...root.querySelectorAll('img')];
  const copy = root.cloneNode(true) as HTMLElement;
  // The clone lists its pictures in the same order as the shown note.
  const copies = [...copy.querySelectorAll('img')];
  originals.forEach((img, i) => {
    if (failed.has(img)) copies[i]?.setAttribute('src', BLANK_IMAGE);
  });
  // The other places a picture was looked for are the editor's own business.
  for (const img of copies) img.removeAttribute('data-fallback');
  for (const widget of copy.querySelectorAll('.heading-fold')) widget.remove();
  for (const img of copy.querySelectorAll('[data-vault-src]')) img.removeAttribute('data-vault-src');
  for (const button of copy.querySelectorAll('.image-remote-load')) button.remove();
  for (const img of copy.querySelectorAll('img[data-remote-src]')) {
    // A web picture that was not allowed stays out of the page (its placeholder says where it lives).
    if (img.hasAttribute('src')) img.removeAttribute('data-remote-src');
    else img.remove();
  }
  return copy.outerHTML;
}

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
    const isCancelled = () => run.cancelled;
    loadMarkdown(editor, job.markdown, []);
    const afterPrint = () => {
      void api.hidePrintWindow().catch(() => {});
    };
    window.addEventListener('afterprint', afterPrint);
    void (async () => {
      for (let i = 0; i < 40; i++) {
        if (run.cancelled) return;
        const images = [...editor.view.dom.querySelectorAll('img')];
        // Pictures from the web the user allowed come through the back end, as data URLs.
        if (images.every((img) => img.complete) && !imagesPending(editor)) break;
        await sleep(125);
      }
      await document.fonts.ready.catch(() => {});
      await waitForRendering(editor, () => run.cancelled);
      if (run.cancelled) return;
      const root = editor.view.dom;
      const failed = await failedImages(root);
      // A newer job may have arrived while the pictures were checked.
      if (isCancelled()) return;
      try {
        await api.printViewReady({
          id: job.id,
          bodyHtml: printedHtml(root, failed),
          pageCss: pageCss(),
          headings: buildOutline(collectHeadings(root)),
          missingImages: [...new Set(failed.values())],
        });
      } catch {
        // The back end has told the main window of a job it could not finish; an answer
        // about a job that is no longer pending needs no word.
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
