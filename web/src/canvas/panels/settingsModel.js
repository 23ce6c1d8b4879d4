// The settings panel's values: its tabs, theme stepping, the master volume slider and the
// engine command it sends.
import { CommandType } from '../../engine/commands.js';

export const settingsTexts = Object.freeze({
  usage: 'Anonymous usage stats: ',
  build: 'Current Build: ',
  source: 'View the code on GitHub',
  title: 'General',
});
export const settingsTabs = Object.freeze(['settings', 'feedback', 'about']);
export const masterSliderRange = 60;
const sliderOffsetDb = 70;
const silentDb = -200;
const silentFromDb = -99;

// The tab labels as drawn: the fixed tabs, then the account tab's name, upper case.
export const tabLabels = (accountTabName) => [...settingsTabs, accountTabName].map((name) => name.toUpperCase());

// The next theme index, wrapping both ways.
export const stepTheme = (index, step, count) => ((((index + step) % count) + count) % count);

export const sliderFromDb = (db) => Math.min(masterSliderRange, Math.max(0, Math.round(db + sliderOffsetDb)));
export const dbFromSlider = (v) => (v <= 0 ? silentDb : v - sliderOffsetDb);

// SetMaster for a level in dB: silent at -99 dB and below, else 2^(dB/6).
export const masterCommand = (db) => ({ type: CommandType.SetMaster, id: 0, value: db <= silentFromDb ? 0 : 2 ** (db / 6) });
