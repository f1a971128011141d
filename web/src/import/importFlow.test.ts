import { describe, expect, test } from 'vitest';

import type { ImportReport, ImportSource, SourceKind } from '../api';
import { translate } from '../text/lookup';
import { createImportFlow, kindLabelKey, reportTexts, runningLabels, type ImportState } from './importFlow';

/** A promise the test settles when it wants. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

const vault: ImportSource = { kind: 'obsidian', name: 'Vault', path: '/home/me/Vault', notes: 3 };
const graph: ImportSource = { kind: 'logseq', name: 'Graph', path: '/home/me/Graph', notes: 2 };
const report: ImportReport = { folder: 'Vault', notes: 3, images: 0, files: 0, unresolved: 0 };

function harness() {
  const scans: ReturnType<typeof deferred<ImportSource[]>>[] = [];
  const runs: { path: string; kind: SourceKind; answer: ReturnType<typeof deferred<ImportReport>> }[] = [];
  const pickers: ReturnType<typeof deferred<string | null>>[] = [];
  const imported: ImportReport[] = [];
  const failed: unknown[] = [];
  const flow = createImportFlow({
    sources: () => {
      const d = deferred<ImportSource[]>();
      scans.push(d);
      return d.promise;
    },
    chooseFolder: () => {
      const d = deferred<string | null>();
      pickers.push(d);
      return d.promise;
    },
    importLibrary: (path, kind) => {
      const answer = deferred<ImportReport>();
      runs.push({ path, kind, answer });
      return answer.promise;
    },
    imported: (r) => imported.push(r),
    failed: (e) => failed.push(e),
    changed: () => {},
  });
  return { flow, scans, runs, pickers, imported, failed };
}

describe('the import flow', () => {
  test('each opening scans again; a late answer of an earlier opening, or one after closing, is dropped', async () => {
    const h = harness();
    h.flow.open();
    expect(h.flow.state().sources).toBeNull();
    h.flow.close();
    h.flow.open();
    expect(h.scans).toHaveLength(2);
    h.scans[1]?.resolve([graph]);
    await flush();
    h.scans[0]?.resolve([vault]);
    await flush();
    expect(h.flow.state().sources).toEqual([graph]);

    h.flow.close();
    h.flow.open();
    h.flow.close();
    h.scans[2]?.resolve([vault]);
    await flush();
    expect(h.flow.state().sources).toBeNull();
  });

  test('a failed scan gives the empty list', async () => {
    const h = harness();
    h.flow.open();
    h.scans[0]?.reject(new Error('no vault'));
    await flush();
    expect(h.flow.state().sources).toEqual([]);
  });

  test('one import at a time, no closing while it runs, and the report once it is done', async () => {
    const h = harness();
    h.flow.open();
    h.scans[0]?.resolve([vault, graph]);
    await flush();
    h.flow.importSource(vault.path, vault.kind);
    h.flow.importSource(graph.path, graph.kind);
    h.flow.chooseFolder();
    expect(h.runs.map((r) => r.path)).toEqual([vault.path]);
    expect(h.pickers).toHaveLength(0);
    expect(h.flow.state().running).toBe(vault.path);
    expect(h.flow.close()).toBe(false);

    h.runs[0]?.answer.resolve(report);
    await flush();
    expect(h.flow.state().running).toBeNull();
    expect(h.imported).toEqual([report]);
    expect(h.flow.close()).toBe(true);
  });

  test('a failed import is reported and leaves the list for another try', async () => {
    const h = harness();
    h.flow.open();
    h.scans[0]?.resolve([vault]);
    await flush();
    h.flow.importSource(vault.path, vault.kind);
    h.runs[0]?.answer.reject(new Error('no Markdown notes in /home/me/Vault'));
    await flush();
    expect(h.failed).toHaveLength(1);
    expect(h.imported).toHaveLength(0);
    expect(h.flow.state()).toEqual({ sources: [vault], running: null });
  });

  test('a chosen folder is imported as Markdown; cancelled, failed or chosen after closing it is not', async () => {
    const h = harness();
    h.flow.open();
    h.flow.chooseFolder();
    h.pickers[0]?.resolve('/home/me/Typora');
    await flush();
    expect(h.runs.map((r) => [r.path, r.kind])).toEqual([['/home/me/Typora', 'markdown']]);
    h.runs[0]?.answer.resolve(report);
    await flush();

    h.flow.chooseFolder();
    h.pickers[1]?.resolve(null);
    h.flow.chooseFolder();
    h.pickers[2]?.reject(new Error('no display'));
    h.flow.chooseFolder();
    h.flow.close();
    h.pickers[3]?.resolve('/home/me/Late');
    await flush();
    expect(h.runs).toHaveLength(1);
    expect(h.failed).toHaveLength(0);
  });
});

describe('the button labels', () => {
  const cases: [string, ImportState, { rowPath: string | null; folder: boolean }][] = [
    ['nothing runs', { sources: [vault], running: null }, { rowPath: null, folder: false }],
    ['a listed library', { sources: [vault, graph], running: graph.path }, { rowPath: graph.path, folder: false }],
    ['a chosen folder that is a listed library', { sources: [vault], running: '/home/me/Vault' }, { rowPath: vault.path, folder: false }],
    ['another folder', { sources: [vault], running: '/home/me/Typora' }, { rowPath: null, folder: true }],
    ['a folder while the list is still loading', { sources: null, running: '/x' }, { rowPath: null, folder: true }],
  ];
  test.each(cases)('%s', (_name, state, expected) => {
    expect(runningLabels(state)).toEqual(expected);
  });

  test('every kind has its label', () => {
    for (const kind of ['obsidian', 'logseq', 'iaWriter', 'markdown'] as const) {
      expect(translate('en', kindLabelKey(kind))).not.toBe(kindLabelKey(kind));
      expect(translate('zh-CN', kindLabelKey(kind))).not.toBe(kindLabelKey(kind));
    }
    expect(translate('en', kindLabelKey('iaWriter'))).toBe('iA Writer');
  });
});

describe('the report toast', () => {
  const en = (key: string, params: Record<string, string | number>) => translate('en', key, params);
  test('says how many notes went where, and names the unresolved links only when there are some', () => {
    expect(reportTexts(report, en)).toEqual({ title: 'Imported 3 notes into “Vault”' });
    expect(reportTexts({ ...report, folder: 'Vault 2', unresolved: 4 }, en)).toEqual({
      title: 'Imported 3 notes into “Vault 2”',
      description: '4 links point to notes that were not imported and are left as written.',
    });
  });
});
