// The engine pictures of placed blocks: one period of a wavetable for the wavetable block's option
// row, and the synthetic default impulse the convolution block shows until it has a sample. The
// table picture function is built at the first placement of a wavetable block, and again at the
// next one when that attempt failed; the impulse is the same for every block, so it is made once.
import { defaultImpulse, loadEngineModule, tablePictureFunction } from './wasm.js';

export const impulseRate = 48000;

export function createEnginePictures({ loadModule = loadEngineModule, onChange = () => {} } = {}) {
  let pictureAttempt = null;
  let impulse = null;
  const pictures = {
    tablePicture: null,
    impulseOf: () => impulse,
    // The scene's start of a placed block.
    placed(id, record) {
      if (record.type === 'source.wavetable' && !pictures.tablePicture && !pictureAttempt) {
        pictureAttempt = loadModule().then((module) => {
          pictures.tablePicture = tablePictureFunction(module);
          onChange(id);
        }).catch((err) => {
          console.warn('VeskMurl: the wavetable picture could not be made:', err.message);
        }).finally(() => {
          pictureAttempt = null;
        });
      } else if (record.type === 'fx.convolver' && !impulse && typeof record.params.track !== 'string') {
        loadModule().then((module) => {
          impulse ??= defaultImpulse(module, impulseRate);
          onChange(id);
        }).catch((err) => {
          console.warn('VeskMurl: the default impulse could not be made:', err.message);
        });
      }
    },
  };
  return pictures;
}
