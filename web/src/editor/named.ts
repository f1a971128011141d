// The extensions the list names whose behaviour lives in modules of their own, gathered here so
// that the order of the list, and their plugin keys, stay fixed.
export { CodeFold } from './code/codeBlock';
export { FindReplace } from './findReplace';
export { HeadingGrow } from './motion/headingGrow';
export { TableHandles } from './tableTools';
export { Typewriter } from './motion/typewriter';
export { ImageExtras } from './imageExtras';
