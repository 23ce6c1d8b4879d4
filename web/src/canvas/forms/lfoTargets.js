// The LFO target chooser: the parameters of the blocks connected to an LFO that it can move.
import { buildForm } from './formBuilder.js';
import { noteNames } from './displayTexts.js';
import { splitTarget } from '../../app/scene/keys.js';

/** Settings of special rows, which offer no target; the meters offer their threshold. */
const specialSettings = new Set(['noteBars', 'counterPattern', 'wavePicture', 'noteRange', 'touchpadKey', 'touchpadPads']);
/** Settings that write another parameter. */
const writesParam = { attackMs: 'attack', releaseMs: 'release', glidePct: 'glide', compMeter: 'threshold',
  soundMeter: 'threshold', angle90: 'angle', gainDb: 'gain' };

const fixedOffers = {
  'fx.filter': [['frequency', 'Frequency'], ['gain', 'Gain'], ['Q', 'Width']],
  'fx.random-note': [...noteNames.map((n, i) => [`w${i}`, `Weight ${n}`]), ['key', 'Key'], ['low', 'Range Low'], ['high', 'Range High']],
  'fx.chord': [['key', 'Key']],
};

let collecting = false;

/** [param key, row label] pairs that block `b` offers as LFO targets. */
function offersOf(b) {
  if (fixedOffers[b.def.id]) return fixedOffers[b.def.id];
  const form = buildForm(b);
  if (!form) return [];
  const offers = [];
  for (const row of form.parameters) {
    if (row.type !== 'slider' || row.listChooser || specialSettings.has(row.setting)) continue;
    const meter = row.setting === 'compMeter' || row.setting === 'soundMeter';
    const param = writesParam[row.setting] ?? row.setting;
    const def = b.paramDef(param);
    if (!def || def.ui.transform === 'None' || offers.some(([k]) => k === param)) continue;
    offers.push([param, meter ? 'Threshold' : row.name]);
  }
  return offers;
}

/**
 * Candidates {block, param, label} of the LFO `lfo` in connection order; the stored target, when
 * out of reach, first. `current` is the index of the stored target (-1: none).
 */
export function lfoTargetCandidates(lfo) {
  const candidates = [];
  // Building a connected LFO's form to see its rows must not collect that LFO's own targets.
  if (!collecting) {
    collecting = true;
    try {
      for (const other of lfo.Connections) {
        if (other === lfo) continue;
        for (const [param, label] of offersOf(other)) {
          candidates.push({ block: other, param, label: `${other.BlockName} · ${label}`.toUpperCase() });
        }
      }
    } finally {
      collecting = false;
    }
  }
  const target = splitTarget(lfo.Params.target);
  if (!target || target.key === '') return { candidates, current: -1 };
  const { key, param } = target;
  const current = candidates.findIndex((c) => c.block.key === key && c.param === param);
  if (current >= 0) return { candidates, current };
  const block = lfo.context.blockByKey?.(key);
  if (!block) return { candidates, current: -1 };
  const outOfReach = { block, param, label: `${block.BlockName} · ${param} (OUT OF REACH)`.toUpperCase() };
  return { candidates: [outOfReach, ...candidates], current: 0 };
}
