// Extensions whose behaviour comes with later editor features (code folding, heading growth,
// table handles, image extras, typewriter scrolling, find and replace). They are registered
// under their names now so that the order of the list, and their plugin keys, stay fixed.
import { Extension } from '@tiptap/core';

const named = (name: string) => Extension.create({ name });

export const CodeFold = named('codeFold');
export const HeadingGrow = named('headingGrow');
export const TableHandles = named('tableHandles');
export const ImageExtras = named('imageExtras');
export const Typewriter = named('typewriter');
export const FindReplace = named('findReplace');
