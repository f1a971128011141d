import { describe, expect, it } from 'vitest';

import { cssUrls, selfContainedCss, type SheetRule } from './printRenderingSheet';

// Rules as the web view writes them out.
const face =
  '@font-face { font-family: "Cascadia Code"; font-style: normal; font-display: swap; font-weight: 200 700; src: url("/assets/cascadia-latin.woff2") format("woff2-variations"); unicode-range: U+0-ff, U+131; }';
const inlinedFace = '@font-face { font-family: Blank; src: url(data:font/woff2;base64,AAAA) format("woff2"); }';
const svgBackground = `.paper { background: url("data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg'%3E%3Crect filter='url(%23a)'/%3E%3C/svg%3E"); }`;
const note = '.prose-note { font-family: var(--font-note); }';

describe('the style rules of a saved page', () => {
  it('keep what stays inside the file and leave out faces, imports and rules that name a file outside', () => {
    const rules: SheetRule[] = [
      { text: ':root { --font-note: "Cascadia Code", ui-monospace, monospace; }' },
      { text: face },
      { text: inlinedFace },
      { text: '@import url("/assets/extra.css");', imported: true },
      { text: '.logo { background: url(/assets/logo.png) no-repeat; }' },
      { text: ".remote { background-image: url('https://example.com/x.png'); }" },
      { text: '@media print { .x { background: url("tamsel-app://localhost/x.png"); } }' },
      { text: svgBackground },
      { text: '.marker { marker-end: url(#arrow); }' },
      { text: note },
    ];
    expect(selfContainedCss(rules).split('\n')).toEqual([
      ':root { --font-note: "Cascadia Code", ui-monospace, monospace; }',
      inlinedFace,
      svgBackground,
      '.marker { marker-end: url(#arrow); }',
      note,
    ]);
  });

  it('read a url() inside a quoted data URL as part of it', () => {
    expect(cssUrls(svgBackground)).toHaveLength(1);
    expect(cssUrls(`a { b: url( '/x' ), url(y) }`)).toEqual(['/x', 'y']);
  });
});
