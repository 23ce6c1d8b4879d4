// Routing Web MIDI messages to the MIDI controller blocks they play, one tracker per block.
import { blockById } from '../../generated/blocks.gen-1IsnkuPv.js';
import { MidiTracker } from './midiTracker.js';

const midiControllerId = 'input.midi-controller';
const controllersOf = (blocks, stage) =>
  (blocks ?? []).filter((b) => b.type === midiControllerId && Number.isInteger(b.id)).map((b) => ({ stage, id: b.id, params: b.params ?? {} }));

/**
 * The blocks a MIDI message plays: the MIDI controllers of the scene shown; while a Stage is open
 * also those of the top scene; and those inside every other Stage of the top scene.
 * `openStage` is the open Stage's id (0: none); `stageContents` lists {stageId, blocks} with the
 * inner blocks' ids resolved (blocks without an id are skipped).
 */
export function midiTargets({ openStage = 0, shownBlocks, topBlocks = shownBlocks, stageContents = [] }) {
  const targets = controllersOf(shownBlocks, openStage);
  if (openStage !== 0) targets.push(...controllersOf(topBlocks, 0));
  for (const { stageId, blocks } of stageContents) {
    if (stageId !== openStage) targets.push(...controllersOf(blocks, stageId));
  }
  return targets;
}

export class MidiRouter {
  #trackers = new Map();

  /**
   * The commands of one MIDI message from the port named `portName` for `targets` (from
   * `midiTargets`); commands for blocks inside a Stage carry its id as "stage".
   */
  handle(bytes, portName, targets) {
    const commands = [];
    if (bytes.length >= 2 && bytes[0] < 0xf0) {
      for (const target of targets) {
        const device = target.params.device;
        if (typeof device === 'string' && device !== '' && device !== portName) continue;
        const tracker = this.#trackerFor(target);
        tracker.configure(target.params);
        for (const command of tracker.handleMessage(bytes[0], bytes[1], bytes[2] ?? 0)) {
          commands.push(target.stage ? { ...command, stage: target.stage } : command);
        }
      }
    }
    const live = new Set(targets.map(keyOf));
    for (const key of this.#trackers.keys()) if (!live.has(key)) this.#trackers.delete(key);
    return commands;
  }

  #trackerFor(target) {
    const key = keyOf(target);
    let tracker = this.#trackers.get(key);
    if (!tracker) {
      tracker = new MidiTracker(target.id, blockById.get(midiControllerId).index);
      this.#trackers.set(key, tracker);
    }
    return tracker;
  }
}

const keyOf = (target) => `${target.stage}:${target.id}`;

/** The MIDI input list the options panel shows: [{id, name}], a port without a name by its id. */
export function midiPortList(inputs) {
  return Array.from(inputs, (port) => ({ id: port.id, name: port.name || port.id }));
}
