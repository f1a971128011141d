// The code block of the editor: the reader's and writer's block with its toolbar view and lazy
// highlighting, and the fold extension that the block's view and toolbar talk to.
import { Extension } from '@tiptap/core';
import { SafeCodeBlock } from '../writer';
import { CodeBlockView } from './CodeBlockView';
import { codeFoldPlugin } from './fold';
import { codeHighlightPlugin } from './highlight';

export const ToolCodeBlock = SafeCodeBlock.extend({
  addNodeView() {
    return ({ node, view, getPos }) => new CodeBlockView(node, view, getPos);
  },
  addProseMirrorPlugins() {
    return [...(this.parent?.() ?? []), codeHighlightPlugin()];
  },
});

export const CodeFold = Extension.create({
  name: 'codeFold',
  addProseMirrorPlugins() {
    return [codeFoldPlugin()];
  },
});
