import { test } from 'node:test';
import assert from 'node:assert/strict';
import { portableSin, semitonePower } from '../../../src/app/samplegen/portableMath.js';

test('the portable sine agrees with Math.sin to a few units in the last place over the angles a wave reaches', () => {
  let worst = 0;
  for (let i = 0; i <= 200000; i++) {
    const x = (i / 200000 - 0.5) * 6e5; // 2π × 20 kHz × 2.02 s / 48 kHz is about 2.6e5
    worst = Math.max(worst, Math.abs(portableSin(x) - Math.sin(x)));
  }
  for (const x of [0, Math.PI / 2, -Math.PI / 2, Math.PI, 1e-9, 3 * Math.PI / 2]) worst = Math.max(worst, Math.abs(portableSin(x) - Math.sin(x)));
  assert.ok(worst < 2e-15, `worst difference ${worst}`);
  assert.equal(portableSin(0), 0);
});

test('semitone powers are 2^(n/12) to the last bit or so, and exact on octaves', () => {
  for (let n = -120; n <= 120; n++) assert.ok(Math.abs(semitonePower(n) / 2 ** (n / 12) - 1) < 5e-16, String(n));
  assert.deepEqual([semitonePower(0), semitonePower(12), semitonePower(-24), semitonePower(-21)], [1, 2, 0.25, 0.25 * 1.189207115002721]);
});
