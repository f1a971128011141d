// The seven looks on the real page: each look set on the document element of the running
// program, its colour variables read back and compared with the table below, a sample of its
// colours and note text drawn, and a screenshot saved (looks-<name>.png). The page's fonts
// come from its own assets.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { call, screenshot, startProgram, until } from './harness.mjs';

const columns = ['light', 'paper', 'dark', 'basalt', 'tokyo-techno', 'early-ember', 'neon-noir'];
// Each look's value of each variable; `accent` stands for that look's own --accent.
const table = {
  '--bg': ["#fff", "#fefae9", "#121417", "#040608", "#0f0916", "#0a100f", "#0d0f13"],
  '--panel': ["#f9f9fa", "#fdf5e5", "#17191d", "#090c0f", "#17111e", "#111816", "#14161c"],
  '--sunken': ["#e9e9e6", "#f3e7c8", "#0d0f11", "#010202", "#0b0610", "#050a09", "#090b0e"],
  '--statusbar': ["#f7f7f8", "#f9f0dc", "#1a1c20", "#0f1318", "#1f1a29", "#1a231f", "#1a1c24"],
  '--menu': ["#f7f7f8", "#f9f0dc", "#121417", "#0f1318", "#1f1a29", "#1a231f", "#1a1c24"],
  '--ink': ["#191919", "#2f2d26", "#ebebe8", "#e6e9ed", "#ededed", "#ededed", "#f9fbff"],
  '--note-ink': ["#191919", "#3a372f", "#cbd0d2", "#c4cbd4", "#d4d4d4", "#d4d4d4", "#d4e9f3"],
  '--muted': ["#6e6e6a", "#6e6a58", "#8f8f8a", "#848f9e", "#9a94ad", "#95a7a4", "#98a2b0"],
  '--faint': ["#a3a39e", "#9a947b", "#64645f", "#5b6573", "#756f8b", "#70857f", "#6c7a8e"],
  '--line': ["#e3e3e0", "#e7dbb9", "#292927", "#1c222a", "#312b3c", "#2b3633", "#282a36"],
  '--line-soft': ["#ececea", "#f3e7c8", "#202020", "#151a20", "#262031", "#212b28", "#21232d"],
  '--hover': ["#1919190d", "#2a261f0d", "#ebebe80f", "#e6e9ed0f", "#ededed0f", "#ededed0f", "#f9fbff0f"],
  '--active': ["#19191917", "#2a261f17", "#ebebe81a", "#e6e9ed1a", "#ededed1a", "#ededed1a", "#f9fbff1a"],
  '--invert': ["#1c1c1c", "#2a261f", "#ebebe8", "#e6e9ed", "#ededed", "#ededed", "#f9fbff"],
  '--invert-ink': ["#fbfbfa", "#fcf8ed", "#131313", "#040608", "#0f0916", "#0a100f", "#0d0f13"],
  '--danger': ["#b3261e", "#b3261e", "#e5484d", "#e5484d", "#e5484d", "#e5484d", "#e5484d"],
  '--success': ["#4d8660", "#4d8660", "#72b588", "#72b588", "#72b588", "#72b588", "#72b588"],
  '--accent': ["#167a6e", "#4f7b5e", "#4cc3b0", "#9aabbc", "#ebd647", "#f9af5f", "#ff79c6"],
  '--accent-ink': ["#fff", "#fffdf3", "#131313", "#040608", "#0f0916", "#0a100f", "#0d0f13"],
  '--todo': ["#7bc1c1", "#79aa88", "accent", "accent", "accent", "accent", "accent"],
  '--caret': ["accent", "#7db7a4", "accent", "#b8c5d4", "#ebd647", "#f9af5f", "#ff79c6"],
  '--caret-opacity': ["1", ".7", "1", ".7", "1", "1", ".7"],
  '--caret-glow': ["none", "drop-shadow(0 0 2px #7db7a4)", "none", "drop-shadow(0 0 2px #b8c5d4)", "none", "none", "drop-shadow(0 0 2px #ff79c6)"],
  '--caret-block': ["0", "1", "0", "1", "0", "0", "1"],
  '--graph-1': ["#2a78d6", "#2a78d6", "#3987e5", "#3987e5", "#3987e5", "#3987e5", "#3987e5"],
  '--graph-2': ["#eda100", "#eda100", "#c98500", "#c98500", "#c98500", "#c98500", "#c98500"],
  '--graph-3': ["#e87ba4", "#e87ba4", "#d55181", "#d55181", "#d55181", "#d55181", "#d55181"],
  '--graph-4': ["#008300", "#008300", "#008300", "#008300", "#008300", "#008300", "#008300"],
  '--code-surface': ["#f7f7f5", "#f9f0dc", "#1f1f1e", "#0f1318", "#1f1a29", "#1a231f", "#1a1c24"],
  '--diagram-surface': ["#fbfbfa", "#fdf5e5", "#232321", "#0c0f13", "#17111e", "#111816", "#14161c"],
  '--diagram-node': ["#f0f0ed", "#f3e7c8", "#2b2b29", "#151a20", "#262031", "#212b28", "#21232d"],
  '--code-shadow': ["0 0 0 1px #0000000b,0 1px 2px -1px #0000000d,0 4px 12px -8px #0000001f", "0 0 0 1px #2a261f0f,0 1px 2px -1px #2a261f0f,0 4px 12px -8px #2a261f24", "0 0 0 1px #ffffff13,0 1px 2px #0000002e", "0 0 0 1px #ffffff14,0 1px 2px #0006", "0 0 0 1px #ffffff14,0 1px 2px #0006", "0 0 0 1px #ffffff14,0 1px 2px #0006", "0 0 0 1px #ffffff14,0 1px 2px #0006"],
  '--syntax-plain': ["#24292f", "#4c483d", "#c9d1d9", "#c4cbd4", "#d4d4d4", "#d4d4d4", "#d4e9f3"],
};

// Every palette id with the column of its colours and the settings that choose it.
const looks = [
  { name: 'light', column: 'light', theme: 'light', light: 'default', dark: 'default' },
  { name: 'paper', column: 'paper', theme: 'light', light: 'paper', dark: 'default' },
  { name: 'paper-textured', column: 'paper', theme: 'light', light: 'paper-textured', dark: 'default' },
  { name: 'dark', column: 'dark', theme: 'dark', light: 'default', dark: 'default' },
  { name: 'basalt', column: 'basalt', theme: 'dark', light: 'default', dark: 'basalt' },
  { name: 'tokyo-techno', column: 'tokyo-techno', theme: 'dark', light: 'default', dark: 'tokyo-techno' },
  { name: 'early-ember', column: 'early-ember', theme: 'dark', light: 'default', dark: 'early-ember' },
  { name: 'neon-noir', column: 'neon-noir', theme: 'dark', light: 'default', dark: 'neon-noir' },
];

function expected(column) {
  const at = columns.indexOf(column);
  const accent = table['--accent'][at];
  return Object.fromEntries(Object.entries(table).map(([name, values]) => [name, values[at] === 'accent' ? accent : values[at]]));
}

// One spelling for values that mean the same: no spaces, lower case, colours as #rrggbbaa,
// numbers without a leading zero.
function canonical(value) {
  return value
    .toLowerCase()
    .replace(/\s+/g, '')
    .replace(/#([0-9a-f]+)\b/g, (whole, hex) => {
      if (hex.length === 3 || hex.length === 4) hex = [...hex].map((c) => c + c).join('');
      if (hex.length === 6) hex += 'ff';
      return hex.length === 8 ? `#${hex}` : whole;
    })
    .replace(/(^|[^0-9.])0\.(\d)/g, '$1.$2');
}

describe('the looks', () => {
  let program;
  let browser;

  before(async () => {
    // The look is the open vault's: without one the welcome screen follows the system.
    program = await startProgram('looks', { vaultName: 'Looks', notes: { 'Sample.md': '# Sample\n' }, waitForRel: 'Sample.md' });
    ({ browser } = program);
  });

  after(() => program?.stop());

  // Chooses the look the way the settings do (the back end's settings and the page's storage,
  // then a reload), and waits until the page has started in it: on a loaded machine the
  // page's start can take longer than any fixed pause.
  async function showLook(look) {
    for (const [command, args] of [
      ['set_theme', { theme: look.theme }],
      ['set_light_palette', { palette: look.light }],
      ['set_dark_palette', { palette: look.dark }],
    ]) {
      const answer = await call(browser, command, args);
      assert.equal(answer.ok, true, `${command}: ${JSON.stringify(answer)}`);
    }
    await browser.execute((look) => {
      localStorage.setItem('tamsel:theme', look.theme);
      localStorage.setItem('tamsel:palettes', JSON.stringify({ light: look.light, dark: look.dark }));
    }, look);
    await browser.refresh();
    await until('the page with its tree', () => browser.execute(() => !!document.querySelector('[role="tree"] [data-rel="Sample.md"]')));
    await until(`the page in the look ${look.name}`, () =>
      browser.execute((look) => {
        const root = document.documentElement;
        const dark = look.theme === 'dark';
        const palette = dark ? look.dark : look.light;
        const shown = root.getAttribute('data-palette') ?? 'default';
        return root.classList.contains('dark') === dark && shown === palette;
      }, look),
    );
  }

  // Draws the look's colours and a short note beside whatever the page shows.
  async function drawSample(names) {
    await browser.executeAsync((names, done) => {
      document.getElementById('look-sample')?.remove();
      const panel = document.createElement('div');
      panel.id = 'look-sample';
      panel.style.cssText =
        'position:fixed;top:16px;right:16px;bottom:16px;width:560px;overflow:auto;z-index:1000;' +
        'background:var(--bg);color:var(--ink);border:1px solid var(--line);border-radius:10px;padding:16px;font-family:var(--font-sans)';
      const grid = document.createElement('div');
      grid.style.cssText = 'display:grid;grid-template-columns:repeat(3,1fr);gap:6px;margin-bottom:14px';
      for (const name of names) {
        const cell = document.createElement('div');
        cell.style.cssText = 'display:flex;align-items:center;gap:6px;font-size:11px;color:var(--muted)';
        const chip = document.createElement('span');
        chip.style.cssText = `width:22px;height:22px;border-radius:5px;border:1px solid var(--line);background:var(${name})`;
        cell.append(chip, name);
        grid.append(cell);
      }
      const note = document.createElement('div');
      note.className = 'prose-note';
      note.style.paddingBottom = '0';
      note.innerHTML =
        '<h1>Field notes 0</h1><p>Plain <strong>strong</strong> text, a <a class="tamsel-link" href="#">link</a> ' +
        'and <code>inline_code(0)</code>.</p><blockquote><p>A quoted line.</p></blockquote>' +
        '<ul data-type="taskList"><li data-checked="false"><label><input type="checkbox"><span></span></label><div><p>Open task</p></div></li>' +
        '<li data-checked="true"><label><input type="checkbox" checked><span></span></label><div><p>Done task</p></div></li>' +
        '<li data-checked="false" data-status="doing"><label><input type="checkbox"><span></span></label><div><p>Doing</p></div></li>' +
        '<li data-checked="false" data-status="canceled"><label><input type="checkbox"><span></span></label><div><p>Canceled</p></div></li></ul>' +
        '<hr><pre><code>const zero = 0; // mono</code></pre>';
      const buttons = document.createElement('div');
      buttons.style.cssText = 'display:flex;gap:8px;margin-top:12px';
      buttons.innerHTML =
        '<span style="padding:6px 12px;border-radius:6px;background:var(--invert);color:var(--invert-ink)">Primary</span>' +
        '<span style="padding:6px 12px;border-radius:6px;background:var(--hover);color:var(--ink)">Hover</span>' +
        '<span style="padding:6px 12px;border-radius:6px;background:var(--accent);color:var(--accent-ink)">Accent</span>' +
        '<span style="padding:6px 12px;border-radius:6px;color:var(--danger)">Danger</span>' +
        '<span style="padding:6px 12px;border-radius:6px;color:var(--success)">Saved</span>';
      panel.append(grid, note, buttons);
      document.body.append(panel);
      document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done())));
    }, names);
  }

  for (const look of looks) {
    test(`${look.name}: the variables hold the look's values`, async () => {
      await showLook(look);
      const want = expected(look.column);
      const names = Object.keys(want);
      const got = await browser.execute((names) => {
        const style = getComputedStyle(document.documentElement);
        return Object.fromEntries(names.map((name) => [name, style.getPropertyValue(name).trim()]));
      }, names);
      const wrong = names
        .filter((name) => canonical(got[name]) !== canonical(want[name]))
        .map((name) => `${name}: ${got[name]} (want ${want[name]})`);
      assert.deepEqual(wrong, []);

      // The page frame takes the look's background and ink.
      const frame = await browser.execute(() => {
        const probe = document.createElement('div');
        probe.style.cssText = 'background:var(--bg);color:var(--ink)';
        document.body.append(probe);
        const want = getComputedStyle(probe);
        const body = getComputedStyle(document.body);
        const out = { bg: [body.backgroundColor, want.backgroundColor], ink: [body.color, want.color] };
        probe.remove();
        return out;
      });
      assert.equal(frame.bg[0], frame.bg[1]);
      assert.equal(frame.ink[0], frame.ink[1]);

      await drawSample(names);
      await screenshot(browser, `looks-${look.name}`);
    });
  }

  test('the texture covers the window only with "paper-textured"', async () => {
    const layer = () => browser.execute(() => getComputedStyle(document.body, '::after').backgroundImage.startsWith('url('));
    await showLook(looks.find((l) => l.name === 'paper-textured'));
    assert.equal(await layer(), true);
    await showLook(looks.find((l) => l.name === 'paper'));
    assert.equal(await layer(), false);
  });

  test('the three font families load from the page itself', async () => {
    const loaded = await browser.executeAsync((done) => {
      const families = ['Inter Variable', 'Cascadia Code', 'Fira Code'];
      Promise.all(families.map((family) => document.fonts.load(`16px "${family}"`, 'Az0'))).then(
        (faces) => done(faces.map((list, i) => ({ family: families[i], count: list.length }))),
        (error) => done(String(error)),
      );
    });
    assert.deepEqual(loaded, [
      { family: 'Inter Variable', count: 1 },
      { family: 'Cascadia Code', count: 1 },
      { family: 'Fira Code', count: 1 },
    ]);
  });

  test('the note variables set the note text: larger at zoom 1.6 is 28.8 px, a narrow page stops at 760 px', async () => {
    const sizes = await browser.execute(() => {
      const root = document.documentElement;
      root.style.setProperty('--note-size', '18px');
      root.style.setProperty('--note-zoom', '1.6');
      root.style.setProperty('--note-width', '760px');
      const page = document.createElement('div');
      page.className = 'note-page';
      page.innerHTML = '<div class="prose-note"><p>text</p><h1>Heading</h1><h5>Five</h5></div>';
      document.body.append(page);
      const px = (selector, property) => getComputedStyle(page.querySelector(selector))[property];
      const out = {
        text: px('p', 'fontSize'),
        h1: px('h1', 'fontSize'),
        h5: px('h5', 'fontSize'),
        width: getComputedStyle(page).maxWidth,
      };
      page.remove();
      for (const name of ['--note-size', '--note-zoom', '--note-width']) root.style.removeProperty(name);
      return out;
    });
    // The web view computes in floating point: 28.799999px is 28.8px.
    const near = (text, px) => Math.abs(parseFloat(text) - px) < 0.01;
    assert.ok(near(sizes.text, 28.8), sizes.text);
    assert.ok(near(sizes.h1, 28.8 * 1.9), sizes.h1);
    assert.ok(near(sizes.h5, 28.8), sizes.h5);
    assert.equal(sizes.width, '760px');
  });
});
