// The maths behind the option rows that draw pictures: the filter's magnitude response, the EQ
// sketch, meter bars, the envelope readout, the note range's ends and the wave zoom limits.

export const filterTypes = Object.freeze({ peak: 0, lowPass: 1, highPass: 2, bandPass: 3 });
const curvePoints = 300;
const sampleRate = 48000;

/** The frequency of curve point i: 20 Hz x 1000^((i + 1) / 300). */
export const curveFrequency = (i) => 20 * 1000 ** ((i + 1) / curvePoints);

/** The biquad's level in dB at `f` Hz for the filter's type, frequency, gain (dB) and Q. */
export function filterLevelDb(type, frequency, gain, q, f) {
  const w0 = Math.PI * Math.min(Math.max(frequency / (sampleRate / 2), 1e-6), 0.999999);
  const c = Math.cos(w0);
  const s = Math.sin(w0);
  let b;
  let a;
  let overall = 1;
  if (type === filterTypes.lowPass || type === filterTypes.highPass) {
    const alpha = s / (2 * 10 ** (gain / 20));
    const k = type === filterTypes.lowPass ? (1 - c) / 2 : (1 + c) / 2;
    const sign = type === filterTypes.lowPass ? 2 : -2;
    b = [k, sign * k, k];
    a = [1 + alpha, -2 * c, 1 - alpha];
  } else if (type === filterTypes.bandPass) {
    const alpha = s / (2 * Math.max(q, 0.001));
    b = [alpha, 0, -alpha];
    a = [1 + alpha, -2 * c, 1 - alpha];
    overall = 10 ** (gain / 20);
  } else {
    const alpha = s / (2 * Math.max(q, 0.001));
    const A = 10 ** (gain / 40);
    b = [1 + alpha * A, -2 * c, 1 - alpha * A];
    a = [1 + alpha / A, -2 * c, 1 - alpha / A];
  }
  const w = (2 * Math.PI * f) / sampleRate;
  const magnitude2 = (k) => {
    const re = k[0] + k[1] * Math.cos(w) + k[2] * Math.cos(2 * w);
    const im = -(k[1] * Math.sin(w) + k[2] * Math.sin(2 * w));
    return re * re + im * im;
  };
  return 10 * Math.log10(Math.max((magnitude2(b) / magnitude2(a)) * overall * overall, 1e-12));
}

/** The filter curve: 300 heights (pixels up from the middle) for a row of `height` pixels. */
export function filterCurve({ type, frequency, gain, q }, height) {
  const limit = 0.35 * height;
  return Array.from({ length: curvePoints }, (_, i) => {
    const db = filterLevelDb(type, frequency, gain, q, curveFrequency(i));
    return Math.min(limit, Math.max(-limit, (0.7 * height * db) / 70));
  });
}

/** Only peak and band pass filters have a width to edit. */
export const filterHasQ = (type) => type === filterTypes.peak || type === filterTypes.bandPass;

/**
 * The EQ sketch: 300 heights from the four band handles ({x, y} pixels, y up from the bottom
 * line of the handles) and the inner bands' Q handle distances.
 */
export function eqCurve(handles, qDistances, range, height) {
  const out = new Array(curvePoints).fill(0);
  const last = handles.length - 1;
  handles.forEach((h, band) => {
    const centre = (curvePoints / range) * h.x - 1;
    const gain = h.y - 0.35 * height;
    let width = 30;
    if (band > 0 && band < last) {
      const t = Math.min(1, Math.max(0, (qDistances[band] - 0.02 * range) / (0.08 * range)));
      width = 6 + t * (165 - 6);
    }
    for (let i = 0; i < curvePoints; i++) {
      const d = i - centre;
      const bell = gain * Math.exp(-(d * d) / ((width / 2) ** 2));
      if (band === 0) out[i] += d <= 0 ? gain : bell;
      else if (band === last) out[i] += d >= 0 ? gain : bell;
      else out[i] += bell;
    }
  });
  const limit = 0.35 * height;
  return out.map((v) => Math.min(limit, Math.max(-limit, v)));
}

/** Meter bars as fractions of the range: level from the left, reduction from the right. */
export function meterFractions(type, monitor) {
  const levelDb = monitor ? monitor[0] : -100;
  const level = Math.min(1, Math.max(0, (levelDb + 60) / 60));
  if (type === 'fx.compressor') return { level, reduction: monitor ? Math.min(1, Math.max(0, -monitor[1] / 24)) : 0, beam: false };
  return { level, reduction: 0, beam: !!monitor && monitor[1] > 0 };
}

/** The envelope readout while a handle is dragged. */
export function envelopeReadout(setting, value) {
  const time = value < 1 ? `${Math.round(value * 1000)} ms` : `${value.toFixed(2)} s`;
  if (setting === 'attack') return `ATTACK ${time}`;
  if (setting === 'decay') return `DECAY ${time}   `;
  if (setting === 'sustain') return `SUSTAIN ${Math.round(value * 100)}%`;
  return `RELEASE ${time}`;
}

/** An envelope time from a handle position: min x (max/min)^(x / xRange). */
export const envelopeTime = (x, xRange, min, max) => min * (max / min) ** (xRange > 0 ? x / xRange : 0);

/** The note range's x for note n (24..107 across the range). */
export const noteRangeX = (n, range) => ((n - 24) / 83) * range;

/**
 * Which end of the note range a press at `x` (within the range) takes: "low", "high", or
 * "either" when both ends sit on one note and the press is within 2 units of it.
 */
export function noteRangeEnd(x, low, high, range, unit) {
  const lx = noteRangeX(low, range);
  const hx = noteRangeX(high, range);
  if (low === high) {
    if (x < lx - 2 * unit) return 'low';
    if (x > lx + 2 * unit) return 'high';
    return 'either';
  }
  return Math.abs(x - lx) <= Math.abs(x - hx) ? 'low' : 'high';
}

/** The smallest visible share of a sample: 400 frames, or a tenth with only an overview. */
export const minimumZoomSpan = (frames) => (frames > 0 ? Math.min(1, 400 / frames) : 0.1);

/**
 * A wave view {f0, f1} zoomed by `factor` (span x factor) about the fraction `at` of the row,
 * limited to the smallest span and to [0, 1]; null once the whole sample is visible. The sample
 * point that was at `at` ends up at `to` (a pinch whose fingers moved), by default where it was.
 */
export function zoomView(view, factor, at, frames, to = at) {
  const f0 = view?.f0 ?? 0;
  const f1 = view?.f1 ?? 1;
  const span = f1 - f0;
  const next = Math.min(1, Math.max(minimumZoomSpan(frames), span * factor));
  const anchor = f0 + at * span;
  let n0 = anchor - to * next;
  n0 = Math.min(Math.max(0, n0), 1 - next);
  if (Math.abs(next - 1) < 1e-9) return null;
  return { f0: n0, f1: n0 + next };
}

/** A wave view moved by `delta` pixels of a row `width` pixels wide (delta / width x span), kept inside [0, 1]. */
export function panView(view, delta, width) {
  const span = view.f1 - view.f0;
  const f0 = Math.min(1 - span, Math.max(0, view.f0 + (delta / width) * span));
  return { ...view, f0, f1: f0 + span };
}

/** A wave view made for the other playing direction, mirrored: f0' = 1 - f1, f1' = 1 - f0. */
export const mirrorView = (view) => ({ ...view, f0: 1 - view.f1, f1: 1 - view.f0, reverse: !view.reverse });

/** The gain that brings decoded audio whose peak is `peak` towards full scale (peaks stay at most 1). */
export const normalisingGain = (peak) => (peak > 0.01 ? (1 / peak - 1) * 0.95 + 1 : 1);

/**
 * 200 peaks of the window [f0, f1] of a sample: from decoded audio ({channels: Float32Array[],
 * gain}) scanned with a step of max(1, floor(count / 64)) frames over at most two channels, or
 * from an overview (an array of peaks) by the largest peak of each share.
 */
export function windowPeaks(source, f0, f1, points = 200) {
  const out = new Array(points).fill(0);
  if (Array.isArray(source) || ArrayBuffer.isView(source)) {
    const n = source.length;
    for (let p = 0; p < points; p++) {
      const first = Math.floor((f0 + ((f1 - f0) * p) / points) * n);
      const last = Math.max(first, Math.ceil((f0 + ((f1 - f0) * (p + 1)) / points) * n) - 1);
      for (let i = first; i <= last && i < n; i++) out[p] = Math.max(out[p], Math.abs(source[i]));
    }
    return out;
  }
  const channels = source.channels.slice(0, 2);
  const frames = channels[0]?.length ?? 0;
  for (let p = 0; p < points; p++) {
    const first = Math.floor((f0 + ((f1 - f0) * p) / points) * frames);
    const last = Math.min(frames - 1, Math.max(first, Math.floor((f0 + ((f1 - f0) * (p + 1)) / points) * frames) - 1));
    const step = Math.max(1, Math.floor((last - first + 1) / 64));
    for (const data of channels) for (let i = first; i <= last; i += step) out[p] = Math.max(out[p], Math.abs(data[i]));
    out[p] = Math.min(1, out[p] * (source.gain ?? 1));
  }
  return out;
}

// The channels of decoded audio: an AudioBuffer's, or {channels} as the sample code keeps them.
export function channelsOf(buffer) {
  if (Array.isArray(buffer.channels)) return buffer.channels;
  if (typeof buffer.getChannelData === 'function') return Array.from({ length: Math.min(2, buffer.numberOfChannels) }, (_, i) => buffer.getChannelData(i));
  return [];
}

// The normalising gain of decoded audio, found once per buffer.
const bufferGains = new WeakMap();
export function bufferGain(buffer) {
  if (!bufferGains.has(buffer)) {
    let peak = 0;
    for (const data of channelsOf(buffer)) for (const v of data) peak = Math.max(peak, Math.abs(v));
    bufferGains.set(buffer, normalisingGain(peak));
  }
  return bufferGains.get(buffer);
}

// What a wave view was made for: the decoded audio, else the overview.
export const waveSource = (block) => block.PrimaryBuffer ?? block.WaveForm;
