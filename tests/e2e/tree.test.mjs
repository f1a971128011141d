// The note tree in the real program on a real vault: Ctrl-click two notes and Delete sends
// both to the trash, a note dragged onto a folder moves there with the links to it
// rewritten, a folder dragged onto its own child stays where it is, F2 renames on disk,
// and the context menu is shown, all in the main window's sidebar. A folder of 1,000 notes is
// expanded and scrolled with only the rows near the view in the page (the times printed),
// and the keys, F2, the menu and dragging still reach the rows that scroll into view.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { measureFolderExpand, measureTreeScroll, screenshot, sleep, startProgram, until } from './harness.mjs';

const ctrl = '\uE009';
const bigCount = 1000;

describe('the note tree', () => {
  let program;
  let browser;
  let vault;
  const notes = (...parts) => join(vault, 'notes', ...parts);

  before(async () => {
    const big = {};
    for (let i = 0; i < bigCount; i++) big[`Big/Note ${String(i).padStart(4, '0')}.md`] = `# Note ${i}\n`;
    program = await startProgram('tree', {
      vaultName: 'Tree Vault',
      notes: {
        'Alpha.md': '# Alpha\n\nSee [Beta](Beta.md). #plan\n',
        'Beta.md': '# Beta\n',
        'Gamma.md': '# Gamma\n',
        'Delta.md': '# Delta\n',
        'Projects/Inside.md': '# Inside\n\n#plan #solo\n',
        'Projects/Sub/Deep.md': '# Deep\n',
        ...big,
      },
      waitForRel: 'Alpha.md',
    });
    ({ browser, vault } = program);
  });

  after(() => program?.stop());

  const row = (rel) => browser.$(`[role="tree"] [data-rel="${rel}"]`);
  const rels = () => browser.execute(() => [...document.querySelectorAll('[role="tree"] [data-rel]')].map((e) => e.getAttribute('data-rel')));
  const toasts = () =>
    browser.execute(() =>
      [...document.querySelectorAll('[data-sonner-toast]')].filter((t) => t.getAttribute('data-removed') !== 'true').map((t) => t.textContent),
    );
  const ctrlClick = async (rel) => {
    const target = await row(rel);
    await browser.actions([
      browser.action('key').down(ctrl).pause(10).pause(10).up(ctrl),
      browser.action('pointer').move({ origin: target }).down().up(),
    ]);
  };
  /** Opens a row's menu by the event a right click gives. The driver's own right click
   *  leaves its button held in the web view, so every later press would be chorded into it
   *  and no drag could start. */
  const openMenu = (rel) =>
    browser.execute((rel) => {
      const el = document.querySelector(`[role="tree"] [data-rel="${CSS.escape(rel)}"]`);
      const box = el.getBoundingClientRect();
      el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2, clientX: box.left + 30, clientY: box.top + 15 }));
    }, rel);
  /** A pointer drag from one row to another in small steps, as a hand would make it. */
  const drag = async (fromRel, toRel) => {
    const from = await row(fromRel);
    const to = await row(toRel);
    const a = await from.getLocation();
    const b = await to.getLocation();
    const start = { x: Math.round(a.x + 30), y: Math.round(a.y + 15) };
    const end = { x: Math.round(b.x + 30), y: Math.round(b.y + 15) };
    const pointer = browser.action('pointer').move({ x: start.x, y: start.y }).down();
    for (let i = 1; i <= 8; i++) {
      pointer.move({ x: Math.round(start.x + ((end.x - start.x) * i) / 8), y: Math.round(start.y + ((end.y - start.y) * i) / 8), duration: 30 });
    }
    pointer.pause(100).up();
    await pointer.perform();
  };

  test('Ctrl-clicking two notes and pressing Delete moves both to the trash', async () => {
    await ctrlClick('Gamma.md');
    await ctrlClick('Delta.md');
    const selected = await browser.execute(() =>
      [...document.querySelectorAll('[role="tree"] [aria-selected="true"]')].map((e) => e.getAttribute('data-rel')).sort(),
    );
    assert.deepEqual(selected, ['Delta.md', 'Gamma.md']);
    await browser.keys(['Delete']);
    await until('the trash toast', async () => (await toasts()).some((t) => t.includes('Moved 2 items to the Trash')));
    assert.ok(!existsSync(notes('Gamma.md')) && !existsSync(notes('Delta.md')), 'both files left the notes folder');
    await until('the tree without them', async () => !(await rels()).some((r) => r === 'Gamma.md' || r === 'Delta.md'));
    assert.ok(existsSync(notes('Alpha.md')) && existsSync(notes('Beta.md')), 'nothing else went');
  });

  test('a note dragged onto a folder moves there and the links to it follow', async () => {
    await drag('Beta.md', 'Projects');
    await until('the moved file', () => existsSync(notes('Projects', 'Beta.md')));
    assert.ok(!existsSync(notes('Beta.md')));
    await until('the rewritten link', () => readFileSync(notes('Alpha.md'), 'utf8').includes('](Projects/Beta.md)'));
    await until('the tree showing it in the folder', async () => (await rels()).includes('Projects/Beta.md'));
  });

  test('a folder dragged onto its own child stays where it is', async () => {
    // Projects was opened by the move into it; its child folder is on screen.
    await until('the child folder shown', async () => (await rels()).includes('Projects/Sub'));
    const before = await rels();
    await drag('Projects', 'Projects/Sub');
    await sleep(800);
    assert.ok(existsSync(notes('Projects', 'Sub', 'Deep.md')), 'the folder is where it was');
    assert.ok(!existsSync(notes('Projects', 'Sub', 'Projects')));
    assert.deepEqual(await rels(), before, 'the tree is unchanged');
  });

  test('F2 renames the focused note on disk', async () => {
    await (await row('Alpha.md')).click();
    await browser.keys(['F2']);
    const field = await browser.$('[role="tree"] input[data-rename]');
    await field.waitForExist({ timeout: 5000 });
    assert.equal(await field.getValue(), 'Alpha');
    await browser.keys(['O', 'm', 'e', 'g', 'a', 'Enter']);
    await until('the renamed file', () => existsSync(notes('Omega.md')));
    assert.ok(!existsSync(notes('Alpha.md')));
    await until('the tree with the new name', async () => (await rels()).includes('Omega.md'));
  });

  test('the context menu of a folder offers its actions', async () => {
    await openMenu('Projects');
    const items = await until('the menu', async () => {
      const labels = await browser.execute(() => [...document.querySelectorAll('[role="menu"] [role="menuitem"]')].map((e) => e.textContent));
      return labels.length > 0 ? labels : null;
    });
    assert.deepEqual(items, ['New note', 'New folder', 'Set as project', 'Show in Files', 'Rename', 'Move to Trash']);
    assert.ok((await rels()).includes('Projects/Sub'), 'the right click left the folder open');
    await screenshot(browser, 'tree-context-menu');
    await browser.keys(['Escape']);
  });

  test('a note pinned from its menu shows above the tree until it is unpinned', async () => {
    await openMenu('Omega.md');
    const pin = await browser.$('button=Pin note');
    await pin.waitForExist({ timeout: 5000 });
    await pin.click();
    const pinned = await browser.$('[data-pinned] [data-pinned-rel="Omega.md"]');
    await pinned.waitForExist({ timeout: 5000 });
    assert.equal(await browser.execute(() => document.querySelector('[data-pinned] h2')?.textContent), 'Pinned');
    assert.equal(await browser.execute((el) => el.textContent, pinned), 'Omega');
    await browser.execute(() => document.querySelector('[data-pinned] button[aria-label="Unpin note"]').click());
    await until('the pinned section gone', () => browser.execute(() => !document.querySelector('[data-pinned]')));
  });

  test('the tags dialog lists the tags and shows a note of the chosen one', async () => {
    await (await browser.$('[data-tree-header] button[aria-label="Tags"]')).click();
    const tags = await until('the tag list', async () => {
      const found = await browser.execute(() => [...document.querySelectorAll('[data-tag]')].map((e) => e.textContent));
      return found.length > 0 ? found : null;
    });
    // The vault's guide notes bring tags of their own; these two are the test's. One note
    // reads "1 notes": the dialog has one text for every count.
    assert.ok(tags.includes('plan2 notes') && tags.includes('solo1 notes'), JSON.stringify(tags));
    await sleep(400); // the dialog's fade-in
    await screenshot(browser, 'tree-tags-dialog');
    await (await browser.$('[data-tag="solo"]')).click();
    const note = await browser.$('[data-tag-note="Projects/Inside.md"]');
    await note.waitForExist({ timeout: 5000 });
    assert.equal(await browser.execute((el) => el.textContent, note), 'Projects/Inside');
    await note.click();
    await until('the dialog closed and the note shown', () =>
      browser.execute(
        () => !document.querySelector('[data-tags-dialog]') && document.querySelector('[role="tree"] [aria-current="page"]')?.getAttribute('data-rel') === 'Projects/Inside.md',
      ),
    );
  });

  test('a folder of 1,000 notes expands and scrolls (times printed)', async () => {
    const expand = await measureFolderExpand(browser, 'Big', 'Big/Note 0000.md');
    const scroll = await measureTreeScroll(browser);
    // The same scroll over a plain list of as many static rows, for the machine's own pace.
    const plain = await browser.executeAsync((count, done) => {
      const box = document.createElement('div');
      box.style.cssText = 'position:fixed;left:0;top:0;bottom:0;width:260px;overflow-y:auto;z-index:9999;background:white';
      for (let i = 0; i < count; i++) {
        const line = document.createElement('div');
        line.style.cssText = 'height:30px;display:flex;align-items:center;padding-left:23px;font-size:13px';
        line.textContent = `Note ${i}`;
        box.appendChild(line);
      }
      document.body.appendChild(box);
      let last = performance.now();
      const t0 = last;
      let frames = 0;
      const step = () => {
        frames++;
        last = performance.now();
        if (box.scrollTop === before || frames > 400) {
          box.remove();
          done({ total: last - t0, frames });
          return;
        }
        before = box.scrollTop;
        box.scrollTop += 240;
        requestAnimationFrame(step);
      };
      let before = -1;
      requestAnimationFrame(step);
    }, bigCount + 10);
    console.log(
      `tree benchmark: expand ${bigCount} notes ${expand.toFixed(1)} ms; scroll to the end ${scroll.total.toFixed(0)} ms over ${scroll.frames} frames ` +
        `(${(scroll.total / scroll.frames).toFixed(1)} ms a frame, worst ${scroll.worst.toFixed(1)} ms, ${scroll.rendered} rows rendered); ` +
        `a plain list of as many rows: ${(plain.total / plain.frames).toFixed(1)} ms a frame`,
    );
    const last = `Big/Note ${String(bigCount - 1).padStart(4, '0')}.md`;
    await until('the last note rendered', async () => (await rels()).includes(last));
    assert.ok(scroll.rendered < 200, `only the rows near the view are in the page (${scroll.rendered})`);
    await screenshot(browser, 'tree-big-folder');
  });

  test('in the big folder the keys, F2 and the menu reach rows that come into view', async () => {
    const focused = () => browser.execute(() => document.activeElement?.getAttribute('data-rel') ?? null);
    const inView = (rel) =>
      browser.execute((rel) => {
        const el = document.querySelector(`[role="tree"] [data-rel="${CSS.escape(rel)}"]`);
        if (!el) return false;
        const r = el.getBoundingClientRect();
        return r.top >= 0 && r.bottom <= window.innerHeight;
      }, rel);
    const lastBig = `Big/Note ${String(bigCount - 1).padStart(4, '0')}.md`;
    await (await row(lastBig)).click();
    await browser.keys(['Home']);
    await until('the first item focused', async () => (await focused()) === 'Big');
    assert.ok(await inView('Big'), 'Home scrolls the top of the tree into view');
    assert.ok(!(await rels()).includes('Big/Note 0500.md'), 'the middle of the big folder left the page');
    await browser.keys(['End']);
    const end = await until('the last item focused', async () => {
      const rel = await focused();
      return rel !== null && rel !== 'Big' ? rel : null;
    });
    assert.equal(end, (await rels()).at(-1), 'End goes to the last item of the tree');
    assert.ok(await inView(end));
    // Up from the end of the tree, over the items below the big folder, to its last note.
    for (let i = 0; i < 30 && (await focused()) !== lastBig; i++) await browser.keys(['ArrowUp']);
    assert.equal(await focused(), lastBig);
    assert.ok(await inView(lastBig));
    await browser.keys(['F2']);
    const field = await browser.$('[role="tree"] input[data-rename]');
    await field.waitForExist({ timeout: 5000 });
    assert.equal(await field.getValue(), `Note ${String(bigCount - 1).padStart(4, '0')}`);
    await browser.keys(['Escape']);
    await until('the field gone', () => browser.execute(() => !document.querySelector('[role="tree"] input[data-rename]')));
    assert.ok(existsSync(notes(...lastBig.split('/'))), 'Escape renamed nothing');
    await openMenu(lastBig);
    const items = await until('the note menu', async () => {
      const labels = await browser.execute(() => [...document.querySelectorAll('[role="menu"] [role="menuitem"]')].map((e) => e.textContent));
      return labels.length > 0 ? labels : null;
    });
    assert.deepEqual(items, ['Open to the side', 'Pin note', 'Show in Files', 'Rename', 'Move to Trash']);
    await until('the menu focused', () => browser.execute(() => !!document.activeElement?.closest('[role="menu"]')));
    await browser.keys(['Escape']);
    await until('the menu closed', () => browser.execute(() => !document.querySelector('[role="menu"]')));
    // A row that came into view is dragged onto a folder that came into view with it.
    const moving = `Big/Note ${String(bigCount - 5).padStart(4, '0')}.md`;
    assert.ok((await inView(moving)) && (await inView('Projects')));
    await drag(moving, 'Projects');
    await until('the dragged note moved', () => existsSync(notes('Projects', `Note ${String(bigCount - 5).padStart(4, '0')}.md`)));
  });
});
