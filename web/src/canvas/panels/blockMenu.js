// The header's block menu table: completed once from the catalogue (the later block types, the
// "Label" item, the catalogue's descriptions, a fixed order per menu) and then filtered by where
// the user is: "Stage In" only inside a Stage, "Stage" only at top level.
import { catalogueRowOfMenuId } from '../texts.js';

const addedItems = {
  Source: ['Stage', 'Wavetable'],
  Effect: ['Compressor', 'Chord', 'Arpeggiator', 'RandomNote', 'LFO'],
  Power: ['SoundLaser', 'Counter', 'Chance', 'Prism', 'Gate'],
  Interaction: ['Touchpad', 'StageIn'],
};

export const labelItem = Object.freeze({ name: 'Label', id: 'Label', description: 'A text box.' });

// Menus without a list are sorted by name alone.
const fixedOrder = {
  Source: ['ToneSource', 'Noise', 'Wavetable', 'Sample', 'Granular', 'Microphone', 'Recorder', 'SampleGen', 'Stage'],
  Power: ['Power', 'ParticleEmitter', 'Laser', 'Toggle', 'Pulse', 'Counter', 'Chance', 'SoundLaser', 'Prism', 'Gate', 'Void'],
  Interaction: ['ComputerKeyboard', 'MIDIController', 'Touchpad', 'Label', 'StageIn'],
};

const byName = new Intl.Collator('en', { sensitivity: 'base' });

function sortItems(category) {
  const order = fixedOrder[category.name] ?? [];
  const rank = (item) => {
    const at = order.indexOf(item.id);
    return at < 0 ? order.length : at;
  };
  category.items.sort((a, b) => rank(a) - rank(b) || byName.compare(a.name, b.name));
}

/**
 * Completes the menu table in place: added items, descriptions from the catalogue (except the
 * renamed items in plug-in mode, which keep theirs), the order. `renamed` holds those menu ids.
 */
export function completeBlockMenu(menu, { renamed = [] } = {}) {
  for (const category of menu) {
    const present = new Set(category.items.map((item) => item.id));
    for (const menuId of addedItems[category.name] ?? []) {
      const row = catalogueRowOfMenuId(menuId);
      if (row && !present.has(menuId)) category.items.push({ name: row.name, id: menuId, description: row.description });
    }
    if (category.name === 'Interaction' && !present.has(labelItem.id)) category.items.push({ ...labelItem });
    for (const item of category.items) {
      const row = catalogueRowOfMenuId(item.id);
      if (row && !renamed.includes(item.id)) item.description = row.description;
    }
    sortItems(category);
  }
  return menu;
}

/** The items shown: "Stage In" is hidden at top level, "Stage" inside a Stage. */
export function visibleMenu(menu, stageOpen) {
  const hidden = stageOpen ? 'Stage' : 'StageIn';
  return menu.map((category) => ({ ...category, items: category.items.filter((item) => item.id !== hidden) }));
}
