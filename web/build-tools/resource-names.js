// Naming rules of the embedded resources, shared by the generator and its tests.

// The identifier of a file name: each dot becomes an underscore, every other character that is
// not a letter, digit or underscore is dropped, and a leading digit gets an underscore in front.
export function resourceIdentifier(fileName) {
  let id = '';
  for (const c of fileName) {
    if (c === '.') id += '_';
    else if (/[A-Za-z0-9_]/.test(c)) id += c;
  }
  return /^[0-9]/.test(id) ? `_${id}` : id;
}

// The lookup hash of an identifier: h = 31 * h + c over its bytes, each byte taken as a signed
// character, in 32-bit unsigned arithmetic.
export function resourceHash(identifier) {
  let h = 0;
  for (const byte of Buffer.from(identifier, 'utf8')) {
    const signed = byte >= 128 ? byte - 256 : byte;
    h = (Math.imul(h, 31) + signed) >>> 0;
  }
  return h;
}

const byteOrder = (a, b) => (a < b ? -1 : a > b ? 1 : 0);

// Table order of the page's files: the shell first, then scripts and stylesheets by name (byte
// order), then fonts and anything else by name.
export function orderPageFiles(files) {
  const rank = (f) => (f.name === 'index.html' ? 0 : /\.(js|css)$/.test(f.name) ? 1 : 2);
  return [...files].sort((a, b) => rank(a) - rank(b) || byteOrder(a.name, b.name));
}
