import { Extension } from '@tiptap/core';
export const CalloutView = Extension.create({ name: 'calloutView' });
