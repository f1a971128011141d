// The extensions the list names whose behaviour lives in modules of their own, and those still to
// come (image extras, find and replace), registered under their names so that the order of the
// list, and their plugin keys, stay fixed.
import { Extension } from '@tiptap/core';

const named = (name: string) => Extension.create({ name });

export { CodeFold } from './code/codeBlock';
export { HeadingGrow } from './motion/headingGrow';
export { TableHandles } from './tableTools';
export { Typewriter } from './motion/typewriter';
export const ImageExtras = named('imageExtras');
export const FindReplace = named('findReplace');
