// The QR code of the device sign-in's verify address (smallest size that fits, error correction
// M), kept until the address changes.
import qrcode from 'qrcode-generator';

let cached = { url: null, modules: null };

// The module matrix as rows of booleans (true = dark).
export function verifyQrModules(url) {
  if (cached.url !== url) {
    const qr = qrcode(0, 'M');
    qr.addData(url);
    qr.make();
    const n = qr.getModuleCount();
    cached = { url, modules: Array.from({ length: n }, (_, r) => Array.from({ length: n }, (__, c) => qr.isDark(r, c))) };
  }
  return cached.modules;
}

// Draws the code on a white square of `side` at (x, y) with a quiet zone of two modules.
export function drawVerifyQr(context, url, x, y, side) {
  const modules = verifyQrModules(url);
  const size = side / (modules.length + 4);
  context.fillStyle = '#fff';
  context.fillRect(x, y, side, side);
  context.fillStyle = '#000';
  modules.forEach((row, r) => row.forEach((dark, c) => {
    if (dark) context.fillRect(x + (c + 2) * size, y + (r + 2) * size, size, size);
  }));
}
