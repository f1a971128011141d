import { createElement } from 'react';
import { renderToString } from 'react-dom/server';
import { describe, expect, it, vi } from 'vitest';

import { useVaultStore } from '../stores/vaultStore';
import { TabStrip, wheelToSideways } from './TabStrip';
import { useTabsStore } from './tabsStore';

vi.mock('../api/instance', async () => {
  const { createClient } = await import('../api/client');
  const { backend } = await import('./testBackend');
  return { client: createClient(backend) };
});

// A server render reads a store's initial state, so that is where the test puts its state.
function serverState<T extends object>(store: { getInitialState: () => T }, patch: Partial<T>): void {
  Object.assign(store.getInitialState(), patch);
}

describe('TabStrip', () => {
  it('draws nothing without tabs', () => {
    serverState(useTabsStore, { tabs: [] });
    expect(renderToString(createElement(TabStrip))).toBe('');
  });

  it('draws each tab with its title and close name; only the shown tab takes the Tab key', () => {
    serverState(useTabsStore, { tabs: [{ kind: 'vault', rel: 'f/Plan.md' }, { kind: 'graph' }, { kind: 'external', path: 'C:\\d\\Out.markdown' }] });
    serverState(useVaultStore, { view: { type: 'graph' } });
    const html = renderToString(createElement(TabStrip));
    expect(html.match(/role="tab"/g)).toHaveLength(3);
    expect(html).toContain('aria-label="Close Plan"');
    expect(html).toContain('aria-label="Close Out"');
    expect(html).toContain('>Link graph<');
    expect(html.match(/tabindex="0"/g)).toHaveLength(1);
    expect(html).toMatch(/data-tab-key="graph" role="tab" aria-selected="true" tabindex="0"/);
  });

  it.each([
    ['pixels', { deltaX: 0, deltaY: 30, deltaMode: 0 }, 30],
    ['lines of 16 px', { deltaX: 0, deltaY: -3, deltaMode: 1 }, -48],
    ['pages of the strip width', { deltaX: 0, deltaY: 1, deltaMode: 2 }, 500],
    ['mostly sideways movement is left alone', { deltaX: 20, deltaY: 10, deltaMode: 0 }, 0],
  ])('a vertical wheel scrolls sideways in %s', (_unit, event, expected) => {
    expect(wheelToSideways(event, 500)).toBe(expected);
  });
});
