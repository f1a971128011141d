// The page's own language store and text functions, on the page's client. Outside the
// desktop program every command fails with the shell's "not available" message, which is
// what a failed save looks like here.

import { beforeEach, describe, expect, it, vi } from 'vitest';

const toastError = vi.hoisted(() => vi.fn());
vi.mock('sonner', () => ({ toast: { error: toastError } }));

const { isFirstStart, uiText, useLanguageStore } = await import('./index');

describe('the page language', () => {
  beforeEach(() => {
    toastError.mockClear();
    useLanguageStore.getState().applyRemoteLanguage('en');
  });

  it('starts in English without storage, not as a first start', () => {
    expect(isFirstStart()).toBe(false);
    expect(uiText('common.untitled')).toBe('Untitled');
  });

  it('follows the store in uiText', () => {
    useLanguageStore.getState().applyRemoteLanguage('zh-CN');
    expect(uiText('session.leftClosedMany', { count: 2 })).toBe('2 篇笔记未重新打开');
  });

  it('shows an error toast with the message when saving the language fails', async () => {
    await useLanguageStore.getState().setLanguage('zh-CN');
    expect(useLanguageStore.getState().language).toBe('zh-CN');
    expect(toastError).toHaveBeenCalledWith('the desktop shell is not available');
  });
});
