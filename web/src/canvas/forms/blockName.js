// Block names as the block text table (canvas/texts.js, plug-in renames applied) gives them,
// falling back to the catalogue's names.

const categoryLabels = { source: 'Source', effect: 'Effect', power: 'Power', interaction: 'Interaction' };

/** The text table entry of a type with a first-version name: exact key, else ignoring case. */
function entryOf(def, texts) {
  if (!def.v1Type) return undefined;
  const table = texts?.Blocks?.[categoryLabels[def.category] ?? 'Source']?.Blocks;
  if (!table) return undefined;
  const wanted = [def.v1Type, ...(def.v1Type === 'ToneSource' ? ['Tone'] : [])];
  for (const key of wanted) if (Object.hasOwn(table, key)) return table[key];
  const lower = wanted.map((k) => k.toLowerCase());
  const found = Object.keys(table).find((k) => lower.includes(k.toLowerCase()));
  return found === undefined ? undefined : table[found];
}

const nameOf = (entry) => (typeof entry?.Name === 'string' ? entry.Name : undefined);

/** `BlockName` of a catalogue entry. */
export function blockName(def, texts) {
  return nameOf(entryOf(def, texts)) ?? def.name;
}

/** A form name that the block text table gives for the type, or the fixed `name`. */
export function tableName(def, texts, name) {
  return nameOf(entryOf(def, texts)) ?? name;
}
