// The preset files of web/patches, compiled into the page by the build.
import { presetsFrom } from './presets.js';

const texts = import.meta.glob('../../../patches/0*.veskmurl', { query: '?raw', import: 'default', eager: true });

export const builtInPresets = () => presetsFrom(texts);
