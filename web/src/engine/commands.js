// The engine command codes, shared with the native engine and the WebAssembly build, and the
// command objects the page sends: {type, id, blockType?, x?, y?, param?, value?, atSample?,
// stage?, key?}. Missing numeric fields count as 0, a missing atSample as -1.
export const CommandType = Object.freeze({
  AddBlock: 0, RemoveBlock: 1, MoveBlock: 2, SetParam: 3, NoteOn: 4, NoteOff: 5, SetMaster: 6, Press: 7,
  NoteExpression: 8, Tempo: 9, WorldPower: 10, Relink: 11, Reset: 12,
});

export const worldPowerCommand = (on) => ({ type: CommandType.WorldPower, id: 0, value: on ? 1 : 0 });
export const tempoCommand = (bpm) => ({ type: CommandType.Tempo, id: 0, value: bpm, x: -1 });
export const resetCommand = (id = 0) => ({ type: CommandType.Reset, id });

// The eight numeric fields in the order of the engine's push call.
export function commandFields(c) {
  return [c.type, c.id ?? 0, c.blockType ?? 0, c.x ?? 0, c.y ?? 0, c.param ?? 0, c.value ?? 0, c.atSample ?? -1];
}
