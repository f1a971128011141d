import { describe, expect, it, vi } from 'vitest';

import { dispatchPageEvent, onPageEvent } from './pageEvents';

describe('page events', () => {
  it('carry their detail to listeners of the same window until they stop', () => {
    const page = new EventTarget();
    const other = new EventTarget();
    const handler = vi.fn();
    const stop = onPageEvent('tamsel:note-action', handler, page);
    dispatchPageEvent('tamsel:note-action', { action: 'print-pdf' }, page);
    dispatchPageEvent('tamsel:note-action', { action: 'delete' }, other);
    stop();
    dispatchPageEvent('tamsel:note-action', { action: 'copy' }, page);
    expect(handler.mock.calls).toEqual([[{ action: 'print-pdf' }]]);
  });
});
