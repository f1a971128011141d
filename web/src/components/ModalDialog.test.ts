// @vitest-environment jsdom
import { act, createElement, Fragment, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { describe, expect, it, vi } from 'vitest';

import { ModalDialog } from './ModalDialog';

// Renders are awaited with act().
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe('ModalDialog', () => {
  it('a control that took the focus away with it leaves Escape and Tab working', async () => {
    const onClose = vi.fn();
    let dropButton: () => void = () => {};
    function Host() {
      const [shown, setShown] = useState(true);
      dropButton = () => {
        setShown(false);
      };
      const children = createElement(
        Fragment,
        null,
        createElement('input', { 'data-field': '' }),
        shown ? createElement('button', { type: 'button', 'data-go': '' }, 'Restore') : null,
      );
      return createElement(ModalDialog, { open: true, onClose, label: 'History', children });
    }
    const host = document.createElement('div');
    document.body.append(host);
    const root = createRoot(host);
    await act(async () => {
      root.render(createElement(Host));
      // The frame on which the dialog puts the focus on its first control.
      await new Promise((resolve) => setTimeout(resolve, 50));
    });
    expect(document.activeElement).toBe(document.querySelector('[data-field]'));
    const button = document.querySelector<HTMLButtonElement>('[data-go]');
    button?.focus();
    expect(document.activeElement).toBe(button);
    await act(async () => {
      dropButton();
      await Promise.resolve();
    });
    expect(document.activeElement).toBe(document.body);

    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', bubbles: true, cancelable: true }));
    expect(document.activeElement).toBe(document.querySelector('[data-field]'));
    expect(onClose).not.toHaveBeenCalled();

    // Gone again: Escape from the body closes.
    (document.activeElement as HTMLElement).blur();
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    expect(onClose).toHaveBeenCalledTimes(1);
    await act(async () => {
      root.unmount();
      await Promise.resolve();
    });
  });
});
