import { test } from 'node:test';
import assert from 'node:assert/strict';
import { randomTitle, syllableSets } from '../../../src/app/library/randomTitle.js';

// Plays back the given numbers as the random source.
const script = (...numbers) => () => {
  assert.ok(numbers.length > 0, 'the title drew more numbers than scripted');
  return numbers.shift();
};

test('a title is a first syllable, a middle one at 1/8, an ending, an extra word at 1/10 and a second name at 1/2', () => {
  const cases = [
    // set, first, middle?, [middle], ending, extra?, [extra], second?, [first, middle?, [middle], ending]
    [[0.1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], 'aljenberg berg aljenberg'],
    [[0.99, 0.99, 0.99, 0.99, 0.99, 0.99], 'ömurl'],
    // 0.15 misses the first name's 1/8 but meets the second name's 1/5.
    [[0.6, 0, 0.15, 0, 0.5, 0.2, 0.06, 0.15, 0.26, 0.05], 'alberg vesknösorg'],
    [[0.4, 0.09, 0.125, 0.03, 0.09, 0.38, 0.5], 'bjørholm dø'],
  ];
  for (const [numbers, expected] of cases) assert.equal(randomTitle(script(...numbers)), expected, numbers.join());
});

test('the two sets differ only in their special letters, and a title never mixes them', () => {
  const [a, b] = syllableSets;
  for (const part of ['firsts', 'middles', 'endings', 'extras']) assert.equal(a[part].length, b[part].length, part);
  assert.ok(a.middles.includes('nø') && b.middles.includes('nö') && !b.middles.includes('nø'));
  let seed = 12345;
  const random = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  for (let i = 0; i < 4000; i += 1) {
    const title = randomTitle(random);
    assert.ok(!(/ø/.test(title) && /[öäü]/.test(title)), title);
  }
});
