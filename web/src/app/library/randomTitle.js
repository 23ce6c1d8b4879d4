// Random patch titles: a first syllable, sometimes a middle one, an ending; sometimes an extra
// word; often a second name built the same way. The two syllable sets differ only in their
// special letters, so a title never mixes ø with ö.

// The middle syllables of both sets, with the one that carries a special letter.
const middles = (no) => ['jen', 'ke', 'kil', 'kol', 'kof', no, 'ken', 'ren', 're', 'rol', 'sen', 'se', 'sa', 'then', 'tol', 'te',
  'ty', 'ple', 'pa', 'ka', 'y'];

export const syllableSets = Object.freeze([
  Object.freeze({
    firsts: ['al', 'aal', 'vesk', 'bjør', 'brø', 'drø', 'du', 'ef', 'en', 'jen', 'ja', 'lek', 'lu', 'mal', 'svi', 'svar', 'sku',
      'spru', 'kø', 'kin', 'kvi', 'kna', 'kvar', 'hof', 'tje', 'fja', 'ub', 'rø', 'vø', 'vol', 'va', 'ey', 'ly', 'sky', 'ske',
      'skø', 'sji', 'yø', 'ø'],
    middles: middles('nø'),
    endings: ['berg', 'holm', 'sorg', 'fla', 'trad', 'stad', 'mark', 'dt', 'de', 's', 'kla', 'ken', 'kjen', 'gen', 'gan', 'likt',
      'tra', 'tet', 'tal', 'man', 'la', 'tt', 'bb', 'na', 'k', 'ka', 'bø', 'dø', 'gø', 'jø', 'kø', 'lø', 'mø', 'nø', 'pø', 'sø',
      'slø', 'tø', 'vø', 'lok', 'vik', 'slik', 'murl'],
    extras: ['berg', 'sorg', 'fla', 'lag', 'tra', 'tet', 'tal', 'du', 'na', 'bø', 'dø', 'gø', 'jø', 'kø', 'lø', 'mø', 'nø', 'pø',
      'sø', 'slø', 'tø', 'vø', 'lok', 'vik', 'murl', 'dok', 'vesk'],
  }),
  Object.freeze({
    firsts: ['al', 'aal', 'vesk', 'björ', 'brö', 'drö', 'du', 'ef', 'en', 'jen', 'jä', 'lek', 'lü', 'mal', 'svi', 'svar', 'sku',
      'spru', 'ko', 'kin', 'kvi', 'kna', 'kvär', 'höf', 'tje', 'fjä', 'ub', 'ro', 'vo', 'vol', 'vä', 'ey', 'ly', 'sky', 'ske',
      'sko', 'sji', 'yö', 'ö'],
    middles: middles('nö'),
    endings: ['berg', 'holm', 'sorg', 'fla', 'träd', 'städ', 'mark', 'dt', 'de', 's', 'kla', 'ken', 'kjen', 'gen', 'gan', 'likt',
      'tra', 'tet', 'tal', 'man', 'la', 'tt', 'bb', 'na', 'k', 'ka', 'bö', 'dö', 'gö', 'jö', 'kö', 'lö', 'mö', 'nö', 'pö', 'sö',
      'slö', 'tö', 'vö', 'lok', 'vik', 'slik', 'murl'],
    extras: ['berg', 'sorg', 'fla', 'lag', 'tra', 'tet', 'tal', 'dü', 'na', 'bö', 'dö', 'gö', 'jö', 'kö', 'lö', 'mö', 'nö', 'pö',
      'sö', 'slö', 'tö', 'vö', 'lok', 'vik', 'murl', 'dok', 'vesk'],
  }),
]);

const pick = (list, random) => list[Math.min(list.length - 1, Math.floor(random() * list.length))];

function name(set, middleChance, random) {
  const first = pick(set.firsts, random);
  const middle = random() < middleChance ? pick(set.middles, random) : '';
  return first + middle + pick(set.endings, random);
}

/** A new random title; `random` gives numbers in [0, 1) (Math.random by default). */
export function randomTitle(random = Math.random) {
  const set = syllableSets[random() < 0.5 ? 0 : 1];
  let title = name(set, 1 / 8, random);
  if (random() < 1 / 10) title += ` ${pick(set.extras, random)}`;
  if (random() < 1 / 2) title += ` ${name(set, 1 / 5, random)}`;
  return title;
}
