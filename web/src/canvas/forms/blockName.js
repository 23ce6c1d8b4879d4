// Block names as the block text table gives them (with the plug-in renames applied), falling back
// to the catalogue's names.

const categoryTables = { source: 'Source', effect: 'Effect', power: 'Power', interaction: 'Interaction' };

/** The entry of `key` in one category of the block text table: exact, else ignoring case. */
function lookUp(table, key) {
  if (!table || typeof key !== 'string') return undefined;
  if (Object.hasOwn(table, key)) return table[key];
  const lower = key.toLowerCase();
  const found = Object.keys(table).find((k) => k.toLowerCase() === lower);
  return found === undefined ? undefined : table[found];
}

const nameOf = (entry) => (typeof entry === 'string' ? entry : typeof entry?.name === 'string' ? entry.name : undefined);

/** The category's table in `blockTexts` ({Source: {key: {name}}, ...}); unknown categories use Source. */
export const categoryTable = (blockTexts, category) => blockTexts?.[categoryTables[category] ?? 'Source'];

/** `BlockName` of a catalogue entry. */
export function blockName(def, blockTexts) {
  if (!def.v1Type) return def.name;
  const key = def.v1Type === 'ToneSource' ? 'Tone' : def.v1Type;
  return nameOf(lookUp(categoryTable(blockTexts, def.category), key)) ?? def.name;
}

/** A form name read from the block text table, or the name itself when the table has none. */
export function tableName(def, blockTexts, name) {
  return nameOf(lookUp(categoryTable(blockTexts, def.category), name)) ?? name;
}
