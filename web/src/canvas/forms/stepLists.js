// The musical-division step lists behind the tempo-synchronised choosers: labels and beats in
// slider order, and which parameter each chooser setting writes.

const step = (label, beats) => Object.freeze({ label, beats });
const freezeList = (steps) => Object.freeze(steps);

const divisionSteps = [
  step('1/64', 0.0625), step('1/32', 0.125), step('1/16T', 1 / 6), step('1/16', 0.25), step('1/8T', 1 / 3),
  step('1/8', 0.5), step('1/4T', 2 / 3), step('1/4', 1), step('1/2T', 4 / 3), step('1/2', 2),
  step('1 BAR', 4), step('2 BARS', 8), step('4 BARS', 16),
];
const turnLengths = [['1/16', 0.25], ['1/8', 0.5], ['1/4', 1], ['1/2', 2], ['1 BAR', 4], ['2 BARS', 8], ['4 BARS', 16],
  ['8 BARS', 32], ['16 BARS', 64]];

export const stepLists = Object.freeze({
  division: freezeList(divisionSteps),
  pulseDelay: freezeList([step('OFF', 0), ...divisionSteps.slice(0, divisionSteps.findIndex((s) => s.label === '1 BAR') + 1)]),
  delay: freezeList([
    step('1/32', 0.125), step('1/16T', 1 / 6), step('1/16', 0.25), step('1/8T', 1 / 3), step('1/16D', 0.375),
    step('1/8', 0.5), step('1/4T', 2 / 3), step('1/8D', 0.75), step('1/4', 1), step('1/2T', 4 / 3),
    step('1/4D', 1.5), step('1/2', 2),
  ]),
  turn: freezeList([
    ...turnLengths.map(([label, beats]) => step(`↺ ${label}`, -beats)),
    ...[...turnLengths].reverse().map(([label, beats]) => step(`↻ ${label}`, beats)),
  ]),
  arpeggiator: freezeList([
    step('1 BAR', 4), step('1/2', 2), step('1/4', 1), step('1/4T', 2 / 3), step('1/8', 0.5), step('1/8T', 1 / 3),
    step('1/16', 0.25), step('1/16T', 1 / 6), step('1/32', 0.125), step('1/64', 0.0625),
  ]),
  lfo: freezeList([
    step('16 BARS', 64), step('8 BARS', 32), step('4 BARS', 16), step('2 BARS', 8), step('1 BAR', 4),
    step('1/2', 2), step('1/4', 1), step('1/8', 0.5), step('1/16', 0.25),
  ]),
});

/** Chooser setting -> the step list it picks from and the parameter that receives the beats. */
export const stepChoosers = Object.freeze({
  divisionIndex: Object.freeze({ list: 'division', param: 'division' }),
  lengthIndex: Object.freeze({ list: 'division', param: 'pulseBeats' }),
  pulseDelayIndex: Object.freeze({ list: 'pulseDelay', param: 'delayBeats' }),
  delayIndex: Object.freeze({ list: 'delay', param: 'delayBeats' }),
  turnIndex: Object.freeze({ list: 'turn', param: 'turnBeats' }),
  arpDivisionIndex: Object.freeze({ list: 'arpeggiator', param: 'division' }),
  lfoDivisionIndex: Object.freeze({ list: 'lfo', param: 'division' }),
});

/** The index of the step nearest to `beats`: the smallest absolute difference, the first on a tie. */
export function nearestStep(steps, beats) {
  let best = 0;
  for (let i = 1; i < steps.length; i++) {
    if (Math.abs(steps[i].beats - beats) < Math.abs(steps[best].beats - beats)) best = i;
  }
  return best;
}
