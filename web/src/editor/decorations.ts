import { Extension } from '@tiptap/core';
export const WikiLink = Extension.create({ name: 'wikiLink' });
export const BrokenLinks = Extension.create({ name: 'brokenLinks' });
export const HeadingFold = Extension.create({ name: 'headingFold' });
export const MoveBlock = Extension.create({ name: 'moveBlock' });
export const BlockPlus = Extension.create({ name: 'blockPlus' });
export const ChangeMarks = Extension.create({ name: 'changeMarks' });
export const SlashHighlight = Extension.create({ name: 'slashHighlight' });
