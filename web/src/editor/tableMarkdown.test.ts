// @vitest-environment happy-dom
// Tables written as padded pipe tables, whatever their alignment.
import { describe, expect, it } from 'vitest';
import { padPipeTable, splitRow } from './tableMarkdown';
import { makeEditor, roundTrip } from './testEditor';

describe('padded pipe tables', () => {
  it.each([
    ['short cells are padded to three', '| a | b |\n| - | - |\n| 1 | 2 |', '| a   | b   |\n| --- | --- |\n| 1   | 2   |'],
    ['right and center markers fit their column', '|a|b|c|\n|-:|:-:|:-|\n|1|2|3|', '| a    | b     | c    |\n| ---: | :---: | :--- |\n| 1    | 2     | 3    |'],
    ['a wide cell widens the markers too', '|a|\n|--:|\n|12345|', '| a     |\n| ----: |\n| 12345 |'],
    ['escaped pipes stay in their cell', '|a|\n|-|\n|x \\| y|', '| a      |\n| ---    |\n| x \\| y |'.replace('---   ', '------')],
    ['characters are counted, not bytes', '|名字|\n|-|\n|ab|', '| 名字  |\n| --- |\n| ab  |'],
  ])('%s', (_name, input, expected) => {
    expect(padPipeTable(input)).toBe(expected);
  });

  it('splits rows at unescaped pipes only, keeping empty cells', () => {
    expect(splitRow('| a \\| b |  | c |')).toEqual(['a \\| b', '', 'c']);
  });

  it('the editor writes a right-aligned column as ---:', () => {
    const editor = makeEditor();
    expect(roundTrip(editor, '| name | n |\n| --- | --: |\n| x | 10 |')).toBe('| name | n    |\n| ---- | ---: |\n| x    | 10   |');
  });
});
