// Sample overviews: the peaks the option rows draw, and the overview record built from the
// native side's preview of a sample.

/**
 * `count` peaks of a buffer ({channels} or an AudioBuffer-like object with getChannelData): each
 * point is the largest absolute sample of the first two channels over its share of frames, read
 * with a step of a tenth of that share; when the loudest point is above 0.01 every point is scaled
 * so that the loudest reaches `percent` of the way to 1.
 */
export function GetWaveformFromBuffer(buffer, count = 200, percent = 95) {
  const channels = channelsOf(buffer);
  const frames = channels[0]?.length ?? 0;
  const points = new Array(count).fill(0);
  if (frames === 0 || count <= 0) return points;
  const share = Math.ceil(frames / count);
  const step = Math.ceil(share / 10);
  let loudest = 0;
  for (let i = 0; i < count; i++) {
    const end = Math.min(frames, (i + 1) * share);
    let peak = 0;
    for (let f = i * share; f < end; f += step) {
      for (const data of channels) peak = Math.max(peak, Math.abs(data[f]));
    }
    points[i] = peak;
    loudest = Math.max(loudest, peak);
  }
  if (loudest > 0.01) {
    const gain = (1 / loudest - 1) * (percent / 100) + 1;
    for (let i = 0; i < count; i++) points[i] *= gain;
  }
  return points;
}

function channelsOf(buffer) {
  if (!buffer) return [];
  if (Array.isArray(buffer.channels)) return buffer.channels.slice(0, 2);
  if (typeof buffer.getChannelData === 'function') {
    return Array.from({ length: Math.min(2, buffer.numberOfChannels) }, (_, i) => buffer.getChannelData(i));
  }
  return [];
}

/**
 * The overview record of a sample status with a preview and a duration: one channel holding the
 * preview peaks, its rate the points per second. Null when either is missing or unusable.
 */
export function overviewFromStatus(status) {
  const { preview, duration } = status;
  if (!Array.isArray(preview) || typeof duration !== 'number' || !(duration > 0) || !Number.isFinite(duration)) return null;
  // A point that is not a number, or does not fit a 32-bit float, reads as silence.
  const data = Float32Array.from(preview, (v) => (typeof v === 'number' && Number.isFinite(Math.fround(v)) ? v : 0));
  // Marked as an overview: its points are peaks, not frames, so they do not limit the wave zoom.
  return { duration, length: data.length, numberOfChannels: 1, sampleRate: data.length / duration, channels: [data], overview: true };
}
