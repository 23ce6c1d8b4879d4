// The one rule for account keys, shared with the native account store: the fixed four-character
// prefix of the site's tokens, then 20 to 64 ASCII letters, digits, "_" or "-".
export const accountTokenPrefix = 'vmk_';
const keyPattern = /^[A-Za-z0-9_-]{20,64}$/;

export function isValidAccountKey(key) {
  return typeof key === 'string' && key.startsWith(accountTokenPrefix) && keyPattern.test(key.slice(accountTokenPrefix.length));
}
