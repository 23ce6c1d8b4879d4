// The user interface texts (L10n) and the first block menu table built from them. Block entries
// are keyed by the catalogue's menu id; names and descriptions come from the catalogue, so the
// menus and the catalogue never disagree. Plug-in mode renames two blocks once at start-up.
import { blockCatalogue } from '../generated/blocks.gen-1IsnkuPv.js';

const categories = [
  ['Source', ['ToneSource', 'Noise', 'Microphone', 'Sample', 'Granular', 'Recorder', 'SampleGen']],
  ['Effect', ['AutoWah', 'BitCrusher', 'Chomp', 'Chopper', 'Chorus', 'Convolver', 'StereoDelay', 'Distortion',
    'Envelope', 'EQ', 'Filter', 'Vibrato', 'Phaser', 'PitchShifter', 'Reverb', 'Scuzz', 'Volume']],
  ['Power', ['ParticleEmitter', 'Power', 'Toggle', 'Void', 'Pulse', 'Laser']],
  ['Interaction', ['ComputerKeyboard', 'MIDIController']],
];

export const pluginRenames = Object.freeze({
  Microphone: Object.freeze({
    Name: 'Audio Input',
    Description: 'The audio coming into VeskMurl from your DAW track (or its side-chain). Connect effects to it.',
  }),
  MIDIController: Object.freeze({
    Name: 'MIDI Input',
    Description: "Trigger sources with your DAW's MIDI: notes, plus per-note bend, pressure and slide with MPE.",
  }),
});

const catalogueByMenuId = new Map(blockCatalogue.map((row) => [row.menuId, row]));

export function catalogueRowOfMenuId(menuId) {
  return catalogueByMenuId.get(menuId) ?? null;
}

// A fresh text table (each page makes one; tests make their own).
export function makeTextTable() {
  const Blocks = {};
  for (const [label, menuIds] of categories) {
    const blocks = {};
    for (const menuId of menuIds) {
      const row = catalogueByMenuId.get(menuId);
      blocks[menuId] = { Name: row.name, Description: row.description };
    }
    Blocks[label] = { Label: label, Blocks: blocks };
  }
  return {
    Blocks,
    UI: { CreateNew: { Verify: 'Clear the Stage?' } },
  };
}

// The block menu table as it starts: the categories of the text table with their items.
export function makeBlockMenu(texts) {
  return Object.values(texts.Blocks).map((category) => ({
    name: category.Label,
    items: Object.entries(category.Blocks).map(([id, block]) => ({ name: block.Name, id, description: block.Description })),
  }));
}

// The text entry of a block key wherever the table holds it, or null.
export function blockText(texts, menuId) {
  for (const category of Object.values(texts.Blocks)) {
    if (category.Blocks[menuId]) return category.Blocks[menuId];
  }
  return null;
}

// Applies the plug-in names and descriptions to the text table and the menu table.
export function applyPluginRenames(texts, menu) {
  for (const [menuId, rename] of Object.entries(pluginRenames)) {
    const entry = blockText(texts, menuId);
    if (entry) Object.assign(entry, rename);
    for (const category of menu) {
      for (const item of category.items) {
        if (item.id === menuId) Object.assign(item, { name: rename.Name, description: rename.Description });
      }
    }
  }
}
