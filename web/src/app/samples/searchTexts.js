// The texts of the sample search: what the search input keeps, the random words of a first
// search, the duration and result lines of the answers, and the length limit of each block type.

export const searchTextLimit = 24;
// Characters that never reach a search: punctuation and every character with a meaning in a URL,
// a query syntax or markup.
const removedCharacters = /[.,/#?"'$£%^&*;:{}|<=>\\@`+~()]/g;

/** The search input's text: the removed characters deleted, at most 24 characters kept. */
export function cleanSearchText(text) {
  return String(text ?? '').replace(removedCharacters, '').slice(0, searchTextLimit);
}

/** How many characters before `caret` in `text` the cleaning deletes (so the caret can stay put). */
export function removedBefore(text, caret) {
  const head = String(text ?? '').slice(0, caret);
  return head.length - head.replace(removedCharacters, '').length;
}

/** The longest sound (seconds) a search asks for, by block type. */
export function searchLengthLimit(type) {
  if (type === 'source.granular') return 240;
  if (type === 'fx.convolver') return 12;
  return 510;
}

/** A duration as "m:ss", or "h:mm:ss" from an hour on; a positive duration is at least a second. */
export function durationText(seconds) {
  const n = Number.isFinite(seconds) && seconds > 0 ? Math.max(1, Math.round(seconds)) : 0;
  const two = (v) => String(v).padStart(2, '0');
  const s = n % 60;
  const m = Math.floor(n / 60) % 60;
  const h = Math.floor(n / 3600);
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${Math.floor(n / 60)}:${two(s)}`;
}

const cut = (text, length) => (text.length > length ? `${text.slice(0, length)}...` : text);
const capitalised = (text) => text.charAt(0).toUpperCase() + text.slice(1);
const textOf = (value) => (typeof value === 'string' ? value : value == null ? '' : String(value));

/** The list entry of one sound of a search answer. */
export function searchResult(sound) {
  const name = textOf(sound?.name);
  const user = capitalised(textOf(sound?.username));
  return {
    Title: cut(name, 65).toUpperCase(),
    TitleShort: cut(name, 30).toUpperCase(),
    User: `${cut(user, 65)} · ${durationText(sound?.duration)}`,
    UserShort: cut(user, 30),
    URI: `freesound:${textOf(sound?.id)}`,
    Permalink: textOf(sound?.url),
    Sound: sound,
  };
}

const colours = ['black', 'cream', 'amber', 'crimson', 'golden', 'silver', 'violet', 'scarlet', 'indigo', 'ivory', 'olive'];
const animals = ['cat', 'hound', 'owl', 'horse', 'whale', 'crow', 'wolf', 'fox', 'bee', 'frog', 'lion', 'goat'];
const places = ['valley', 'temple', 'forest', 'harbour', 'cave', 'city', 'desert', 'church', 'station', 'garden',
  'river', 'market', 'mountain', 'island', 'kitchen', 'factory', 'library', 'beach'];
const things = ['rocket', 'crystal', 'echo', 'bell', 'drum', 'engine', 'glass', 'wind', 'rain', 'thunder', 'clock',
  'piano', 'train', 'door', 'chain', 'metal', 'wood', 'paper', 'water', 'fire', 'stone', 'string', 'voice', 'whistle',
  'motor', 'radio', 'storm', 'wave', 'spring', 'coin', 'flute', 'hammer', 'machine', 'siren', 'choir'];
const adjectives = ['heavy', 'royal', 'soft', 'dark', 'bright', 'broken', 'distant', 'deep', 'hollow', 'warm', 'cold',
  'quiet', 'wild', 'ancient', 'tiny', 'giant', 'strange', 'gentle', 'electric'];

/** The words a random search draws from. */
export const randomSearchWords = Object.freeze([...colours, ...animals, ...places, ...things, ...adjectives]);

/** Two random words joined by a space. */
export function randomSearchText(random = Math.random) {
  const word = () => randomSearchWords[Math.floor(random() * randomSearchWords.length)];
  return `${word()} ${word()}`;
}
