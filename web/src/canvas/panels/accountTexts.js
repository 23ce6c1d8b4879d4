// The account panel's number and time formats and its sign-in methods line.

// 12,345 → "12.3K", 250,000 → "250K", 999 → "999", 1,234 → "1,234".
export function compactNumber(value) {
  const n = Math.max(0, Math.floor(Number(value) || 0));
  for (const [from, size, suffix] of [[1e9, 1e9, 'B'], [1e6, 1e6, 'M'], [1e4, 1e3, 'K']]) {
    if (n >= from) {
      const scaled = n / size;
      return scaled < 100 ? `${Math.floor(scaled * 10) / 10}${suffix}` : `${Math.floor(scaled)}${suffix}`;
    }
  }
  return n.toLocaleString('en-US');
}

// Played time in ms → {value, label}: hours from one hour on (tenths, rounded down, below ten),
// else whole minutes.
export function playedTime(ms) {
  const t = Math.max(0, Number(ms) || 0);
  const hours = t / 3600000;
  if (hours >= 10) return { value: String(Math.floor(hours)), label: 'Hours played' };
  if (hours >= 1) return { value: (Math.floor(hours * 10) / 10).toFixed(1), label: 'Hours played' };
  return { value: String(Math.floor(t / 60000)), label: 'Minutes played' };
}

// "Google · Apple · 2 passkeys"; the passkey entry also when there is no other method.
export function signInMethods(user) {
  const providers = new Set();
  if (Array.isArray(user?.methods)) for (const m of user.methods) if (typeof m?.kind === 'string') providers.add(m.kind.toLowerCase());
  if (Array.isArray(user?.providers)) for (const p of user.providers) if (typeof p === 'string') providers.add(p.toLowerCase());
  const names = [];
  if (providers.has('google')) names.push('Google');
  if (providers.has('apple')) names.push('Apple');
  const passkeys = Math.max(0, Math.floor(Number(user?.passkeys) || 0));
  if (passkeys > 0 || names.length === 0) names.push(`${passkeys} ${passkeys === 1 ? 'passkey' : 'passkeys'}`);
  return names.join(' · ');
}

// What the name input keeps of typed text: lower-case a-z, 0-9 and "_", at most 20.
export const handleInputText = (text) => String(text ?? '').toLowerCase().replace(/[^a-z0-9_]/g, '').slice(0, 20);

// "Most remixed" title: cut to 23 characters and "…" when longer than 24.
export const remixTitle = (title) => {
  const t = String(title ?? '');
  return t.length > 24 ? `${t.slice(0, 23)}…` : t;
};
