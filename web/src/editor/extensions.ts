// The extension list of the rich editor, in its fixed order; the print view builds the same
// list read-only. The vault root is where relative images resolve.
import type { AnyExtension } from '@tiptap/core';
import Link from '@tiptap/extension-link';
import { renderTableToMarkdown, Table, TableCell, TableHeader, TableRow } from '@tiptap/extension-table';
import Typography from '@tiptap/extension-typography';
import { Placeholder } from '@tiptap/extensions';
import { Markdown } from '@tiptap/markdown';
import StarterKit from '@tiptap/starter-kit';
import { uiText } from '../text';
import { BlockPlus, BrokenLinks, ChangeMarks, MoveBlock, SlashHighlight, WikiLink } from './decorations';
import { HeadingFold } from './headingFold';
import { CalloutView } from './callouts';
import { FootnoteView } from './footnotes';
import { ImageElement, InlineImage, VaultImage } from './images';
import { ImagePaste, type ImageSaving } from './imagePaste';
import { BlockMath, InlineMath } from './math';
import { CodeFold, FindReplace, HeadingGrow, ImageExtras, TableHandles, Typewriter } from './named';
import { createReader, MarkdownText } from './markdown';
import { RawBlock, RawInline } from './rawMarkdown';
import { StarTask, StarTaskList, StatusTaskItem, TaskStatusInput } from './tasks';
import { TaskTokens } from './taskTokens';
import { PlusUnderline } from './underline';
import { scopedTableTokenizer } from './blockScope';
import { padPipeTable } from './tableMarkdown';
import { linkDestination, linkTitle } from './escape';
import { decodeNoteHref } from './links';
import { isAllowedLink } from './linkSchemes';
import { SafeBlockquote, SafeBulletList, SafeHeading, SafeListItem, SafeOrderedList, SafeParagraph } from './writer';
import { ToolCodeBlock } from './code/codeBlock';

/**
 * The table as a block like any other: its rows without the blank lines the table writer puts
 * around them, as blocks are already separated by one.
 */
const ScopedTable = Table.extend({
  ...(Table.config.markdownTokenizer ? { markdownTokenizer: scopedTableTokenizer(Table.config.markdownTokenizer) } : {}),
  renderMarkdown: (node, h) => padPipeTable(renderTableToMarkdown(node, h).replace(/^\n+|\n+$/g, '')),
});

/**
 * `notes` gives the vault's note rels at the moment a wiki link is typed or pasted: the list
 * is built once per editor, so it reads the current tree rather than holding a copy.
 */
export function editorExtensions(
  vaultRoot: string,
  notes: () => readonly string[] = () => [],
  saving: ImageSaving | null = null,
  folder: () => string = () => '',
): AnyExtension[] {
  return [
    Markdown.configure({ marked: createReader() as never, markedOptions: { gfm: true, breaks: true } }),
    StarterKit.configure({ link: false, codeBlock: false, underline: false, paragraph: false, heading: false, orderedList: false, bulletList: false, listItem: false, blockquote: false }),
    SafeParagraph,
    SafeHeading,
    SafeBulletList,
    SafeOrderedList,
    SafeListItem,
    SafeBlockquote,
    PlusUnderline,
    ToolCodeBlock.configure({ languageClassPrefix: 'language-' }),
    CodeFold,
    BlockMath,
    InlineMath,
    Typography,
    Link.configure({
      openOnClick: false,
      autolink: true,
      defaultProtocol: 'https',
      HTMLAttributes: { class: 'tamsel-link', rel: null, target: null },
      isAllowedUri: (url) => isAllowedLink(url),
    }).extend({
      inclusive: false,
      addAttributes() {
        return {
          ...this.parent?.(),
          // The note the href names, for the pane and the tooltip; never written to Markdown.
          decodedHref: {
            default: null,
            parseHTML: (el) => decodeNoteHref(el.getAttribute('href') ?? ''),
            renderHTML: (attrs) => {
              const rel = typeof attrs.href === 'string' ? decodeNoteHref(attrs.href) : null;
              return rel ? { title: rel } : {};
            },
          },
        };
      },
      renderMarkdown: (node, h) => {
        const href = typeof node.attrs?.href === 'string' ? node.attrs.href : '';
        const title = typeof node.attrs?.title === 'string' ? node.attrs.title : '';
        const dest = linkDestination(href);
        return `[${h.renderChildren(node)}](${title ? `${dest} ${linkTitle(title)}` : dest})`;
      },
    }),
    VaultImage.configure({ allowBase64: true, inline: false, vaultRoot, folder }),
    InlineImage.configure({ vaultRoot, folder }),
    ImageElement,
    StarTaskList,
    StatusTaskItem,
    StarTask,
    TaskStatusInput,
    TaskTokens,
    ChangeMarks,
    ScopedTable.configure({ resizable: false }),
    TableRow,
    TableHeader,
    TableCell,
    Placeholder.configure({ placeholder: () => uiText('editor.placeholder') }),
    WikiLink.configure({ notes }),
    BrokenLinks,
    HeadingFold,
    HeadingGrow,
    BlockPlus,
    TableHandles,
    CalloutView,
    FootnoteView,
    ImageExtras.configure({ vaultRoot }),
    ImagePaste.configure({ root: vaultRoot, saving }),
    Typewriter,
    MoveBlock,
    FindReplace,
    SlashHighlight,
    RawBlock,
    RawInline,
    MarkdownText,
  ];
}
