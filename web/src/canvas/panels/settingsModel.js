// The settings panel's values: its tabs, theme stepping, the master volume slider and the
// engine command it sends.
import { CommandType } from '../../engine/commands.js';

export const settingsTexts = Object.freeze({
  usage: 'Anonymous usage stats: ',
  build: 'Current Build: ',
  source: 'View the code on GitHub',
  title: 'General',
});
// The about tab's paragraph and credits (each credit's icon is a few block squares: [x, y,
// palette slot] on a 3 by 3 grid).
export const aboutTexts = Object.freeze({
  paragraph: 'VeskMurl is an instrument you build: place blocks on the stage and let emitters, particles, lasers and power play them. '
    + 'Save your patches, share them with a link, and play them in your DAW as an instrument or an effect.',
  credits: Object.freeze([
    Object.freeze({ title: 'PixiJS', blurb: 'draws the stage and its blocks.', link: 'https://pixijs.com/', icon: [[0, 0, 3], [1, 1, 4], [2, 0, 5]] }),
    Object.freeze({ title: 'JUCE', blurb: 'runs the plug-in and the standalone application.', link: 'https://juce.com/', icon: [[0, 2, 6], [1, 1, 7], [2, 2, 8]] }),
    Object.freeze({ title: 'Freesound', blurb: 'shares the sounds you can search and play.', link: 'https://freesound.org/', icon: [[0, 1, 9], [1, 0, 10], [2, 1, 14]] }),
  ]),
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
