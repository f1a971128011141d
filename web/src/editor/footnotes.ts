import { Extension } from '@tiptap/core';
export const FootnoteView = Extension.create({ name: 'footnoteView' });
