// The extensions the list names whose behaviour lives in modules of their own, and those still to
// come (image extras, find and replace), registered under their names so that the order of the
// list, and their plugin keys, stay fixed.
import { Extension } from '@tiptap/core';

const named = (name: string) => Extension.create({ name });

export { CodeFold } from './code/codeBlock';
export const HeadingGrow = named('headingGrow');
export { TableHandles } from './tableTools';
export const ImageExtras = named('imageExtras');
export const Typewriter = named('typewriter');
export const FindReplace = named('findReplace');
