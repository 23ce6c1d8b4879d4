// The page's MIDI controller tracker: per MIDI controller block, which notes each channel holds
// and its bend, pressure, slide and RPN selection, with the MPE zone layout; it turns each MIDI
// message into NoteOn, NoteOff and NoteExpression engine commands for the block. The native side
// keeps the same rules for host MIDI; both are tested against tests/data/midi-tracker-cases.json.
import { blockById } from '../../generated/blocks.gen-1IsnkuPv.js';

export const CommandType = Object.freeze({ NoteOn: 4, NoteOff: 5, NoteExpression: 8 });
export const Dimension = Object.freeze({ Bend: 0, Pressure: 1, Slide: 2 });

export const midiControllerType = blockById.get('input.midi-controller').index;
const channelCount = 16;
const lowerMaster = 0;
const upperMaster = 15;
const bendCentre = 8192;
/** The largest MPE zone: every channel but the master. */
const mostZoneMembers = 15;

function freshChannel() {
  return { held: new Uint8Array(128), bend: 0, pressure: -1, slide: -1, rpnMsb: 127, rpnLsb: 127 };
}

export class MidiTracker {
  constructor(targetId, blockType = midiControllerType) {
    this.targetId = targetId;
    this.blockType = blockType;
    this.settings = { mpe: false, memberBendRange: 48, plainBendRange: 2 };
    this.channels = Array.from({ length: channelCount }, freshChannel);
    this.zones = { lowerMembers: 15, upperMembers: 0, memberBendRange: -1, masterBendRanges: [2, 2] };
  }

  /** Takes the block's "mpe" and "bendRange" parameters (refreshed before every message). */
  configure(params) {
    this.settings.mpe = Boolean(params?.mpe);
    this.settings.memberBendRange = typeof params?.bendRange === 'number' ? params.bendRange : 48;
  }

  /** The engine commands for one message (status, data bytes); updates the tracker's state. */
  handleMessage(status, data1, data2 = 0) {
    const out = [];
    const c = status & 15;
    const ch = this.channels[c];
    const kind = status & 0xf0;
    const mpe = this.settings.mpe;
    if (kind === 0x90 && data2 > 0) {
      ch.held[data1] = 1;
      out.push(this.#command(CommandType.NoteOn, data1, c, 0, data2 / 127));
      const bend = this.currentBend(c);
      if (mpe || bend !== 0) out.push(this.#expression(data1, c, Dimension.Bend, bend));
      if (mpe && ch.pressure >= 0) out.push(this.#expression(data1, c, Dimension.Pressure, ch.pressure));
      if (mpe && ch.slide >= 0) out.push(this.#expression(data1, c, Dimension.Slide, ch.slide));
    } else if (kind === 0x80 || kind === 0x90) {
      ch.held[data1] = 0;
      if (!ch.held.includes(1)) ch.pressure = -1;
      out.push(this.#command(CommandType.NoteOff, data1, c, 0, 0));
    } else if (kind === 0xe0) {
      ch.bend = ((data2 << 7) | data1) - bendCentre;
      for (const channel of this.#channelsMovedByBend(c)) this.#resendBends(channel, out);
    } else if (kind === 0xd0) {
      if (mpe) {
        ch.pressure = data1 / 127;
        this.#forHeld(c, (note) => out.push(this.#expression(note, c, Dimension.Pressure, ch.pressure)));
      }
    } else if (kind === 0xa0) {
      if (mpe && ch.held[data1]) out.push(this.#expression(data1, c, Dimension.Pressure, data2 / 127));
    } else if (kind === 0xb0) {
      this.#controlChange(c, data1, data2, out);
    }
    return out;
  }

  /** The present bend of channel `c` in semitones. */
  currentBend(c) {
    const raw = (k) => this.channels[k].bend / bendCentre;
    const z = this.zones;
    if (!this.settings.mpe) return raw(c) * this.settings.plainBendRange;
    if (c === lowerMaster && z.lowerMembers > 0) return raw(c) * z.masterBendRanges[0];
    if (c === upperMaster && z.upperMembers > 0) return raw(c) * z.masterBendRanges[1];
    const memberRange = z.memberBendRange >= 0 ? z.memberBendRange : this.settings.memberBendRange;
    let masterPart = 0;
    if (z.lowerMembers > 0 && c >= 1 && c <= z.lowerMembers) masterPart = raw(lowerMaster) * z.masterBendRanges[0];
    else if (z.upperMembers > 0 && c >= upperMaster - z.upperMembers && c <= 14) masterPart = raw(upperMaster) * z.masterBendRanges[1];
    return raw(c) * memberRange + masterPart;
  }

  /** The channels whose notes a bend on `c` moves: a zone master moves its members, then itself. */
  #channelsMovedByBend(c) {
    const z = this.zones;
    if (this.settings.mpe && c === lowerMaster && z.lowerMembers > 0) {
      return [...Array.from({ length: z.lowerMembers }, (_, i) => 1 + i), c];
    }
    if (this.settings.mpe && c === upperMaster && z.upperMembers > 0) {
      return [...Array.from({ length: z.upperMembers }, (_, i) => 14 - i), c];
    }
    return [c];
  }

  #controlChange(c, controller, value, out) {
    const ch = this.channels[c];
    if (controller === 74) {
      if (!this.settings.mpe) return;
      ch.slide = value / 127;
      this.#forHeld(c, (note) => out.push(this.#expression(note, c, Dimension.Slide, ch.slide)));
    } else if (controller === 101) {
      ch.rpnMsb = value;
    } else if (controller === 100) {
      ch.rpnLsb = value;
    } else if (controller === 6 && ch.rpnMsb === 0) {
      this.#dataEntry(c, ch.rpnLsb, value);
    } else if (controller === 123) {
      this.#forHeld(c, (note) => {
        ch.held[note] = 0;
        out.push(this.#command(CommandType.NoteOff, note, c, 0, 0));
      });
    }
  }

  #dataEntry(c, parameter, value) {
    const z = this.zones;
    if (parameter === 6) {
      // MPE configuration: honoured whether or not MPE is on, so the layout is ready when it is.
      if (c === lowerMaster) {
        z.lowerMembers = Math.min(value, mostZoneMembers);
        z.upperMembers = Math.min(z.upperMembers, mostZoneMembers - z.lowerMembers);
        z.masterBendRanges[0] = 2;
      } else if (c === upperMaster) {
        z.upperMembers = Math.min(value, mostZoneMembers);
        z.lowerMembers = Math.min(z.lowerMembers, mostZoneMembers - z.upperMembers);
        z.masterBendRanges[1] = 2;
      } else {
        return;
      }
      z.memberBendRange = -1;
    } else if (parameter === 0) {
      // Pitch-bend sensitivity in whole semitones.
      if (!this.settings.mpe) this.settings.plainBendRange = value;
      else if (c === lowerMaster && z.lowerMembers > 0) z.masterBendRanges[0] = value;
      else if (c === upperMaster && z.upperMembers > 0) z.masterBendRanges[1] = value;
      else z.memberBendRange = value;
    }
  }

  #resendBends(c, out) {
    const bend = this.currentBend(c);
    this.#forHeld(c, (note) => out.push(this.#expression(note, c, Dimension.Bend, bend)));
  }

  #forHeld(c, visit) {
    const held = this.channels[c].held;
    for (let note = 0; note < 128; note++) if (held[note]) visit(note);
  }

  #command(type, note, channel, y, value) {
    const command = { type, id: this.targetId, blockType: this.blockType, param: note, x: channel, y, value };
    if (type === CommandType.NoteOn) command.atSample = -1;
    return command;
  }

  #expression(note, channel, dimension, value) {
    return this.#command(CommandType.NoteExpression, note, channel, dimension, value);
  }
}
