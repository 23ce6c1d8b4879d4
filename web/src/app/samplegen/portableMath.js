// Sine and semitone powers built from additions, multiplications and divisions only. JavaScript
// engines round those exactly as IEEE 754 says, but Math.sin and ** are each engine's own
// approximations, so a wave made with them could differ in its last bits between the embedded
// browser and another one; with these the same sound number gives the same samples everywhere.

// 2π split into parts short enough that k × part is exact for every k the generator reaches
// (|x| below 2^22 × 2π), so the reduced angle keeps its precision.
const twoPiHigh = 6.283185303211212;
const twoPiMiddle = 3.9683743166540886e-9;
const twoPiLow = 2.068073192717642e-18;
const inverseTwoPi = 0.15915494309189535;
const pi = Math.PI;
const halfPi = Math.PI / 2;

// Taylor coefficients of sin up to x^19: the next term is below 3e-16 on [-π/2, π/2].
const sinCoefficients = (() => {
  const out = [];
  let factorial = 1;
  for (let n = 1; n <= 19; n++) {
    factorial *= n;
    if (n % 2 === 1) out.push((n % 4 === 1 ? 1 : -1) / factorial);
  }
  return out.reverse(); // highest power first, for Horner's rule
})();

/** sin(x) for |x| up to about 2.6e7, from basic arithmetic only. */
export function portableSin(x) {
  const k = Math.round(x * inverseTwoPi);
  let r = x - k * twoPiHigh - k * twoPiMiddle - k * twoPiLow;
  if (r > halfPi) r = pi - r;
  else if (r < -halfPi) r = -pi - r;
  const r2 = r * r;
  let sum = 0;
  for (const c of sinCoefficients) sum = sum * r2 + c;
  return sum * r;
}

// 2^(k/12) for k = 0..11 (correctly rounded doubles).
const semitoneRatios = Object.freeze([1.0, 1.0594630943592953, 1.122462048309373, 1.189207115002721, 1.2599210498948732,
  1.3348398541700344, 1.4142135623730951, 1.4983070768766815, 1.5874010519681996, 1.681792830507429, 1.7817974362806785,
  1.887748625363387]);

/** 2^(semitones / 12) for a whole number of semitones. */
export function semitonePower(semitones) {
  const octaves = Math.floor(semitones / 12);
  const within = semitones - 12 * octaves;
  let power = semitoneRatios[within];
  for (let i = 0; i < octaves; i++) power *= 2;
  for (let i = 0; i > octaves; i--) power /= 2;
  return power;
}
