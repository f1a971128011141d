import { Extension } from '@tiptap/core';
export const TaskTokens = Extension.create({ name: 'taskTokens' });
