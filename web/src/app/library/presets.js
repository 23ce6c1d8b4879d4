// The preset patches compiled into the page: sorted by file name, each titled by its own
// "meta"."title" or else its file name.
import { patchTitle, readPatchText, titleFromFileName } from '../codec/patchText.js';

export const noPresetsMessage = 'VeskMurl: no preset patches found';

/**
 * The presets of {path or file name: text}: [{file, name, text}] in file-name order. Throws when
 * there are none; a preset whose text is unreadable is a build fault and throws too.
 */
export function presetsFrom(texts) {
  const presets = Object.entries(texts).map(([path, text]) => {
    const file = String(path).split('/').pop();
    const document = readPatchText(text);
    if (!document) throw new Error(`VeskMurl: the preset ${file} is not a readable patch`);
    return { file, name: patchTitle(document, titleFromFileName(file)), text };
  });
  if (presets.length === 0) throw new Error(noPresetsMessage);
  return presets.sort((a, b) => (a.file < b.file ? -1 : a.file > b.file ? 1 : 0));
}
