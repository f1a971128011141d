// The print window's root: printed pages use the light look without a palette. The print
// view replaces the body.
import { useLayoutEffect } from 'react';

export function PrintView() {
  useLayoutEffect(() => {
    const root = document.documentElement;
    root.classList.remove('dark');
    root.removeAttribute('data-palette');
  }, []);
  return <div data-root="print" className="min-h-screen w-full bg-white text-black" />;
}
