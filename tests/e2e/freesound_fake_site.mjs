// The fake site and sample server for the Freesound end-to-end test, on one loopback port. Every
// sound search is answered with one sound whose preview is this server's /previews/tone.wav, the
// WAV file named by argv[2]. It prints its base address as the first line, writes every request
// (method and the address exactly as sent) to the file named by argv[3], one JSON line each, and
// closes by itself after argv[4] seconds.
import http from 'node:http';
import { appendFileSync, readFileSync } from 'node:fs';

const [wavFile, requestsFile, lifetimeSeconds] = [process.argv[2], process.argv[3], Number(process.argv[4] ?? 120)];
const wav = readFileSync(wavFile);

const server = http.createServer((req, res) => {
  appendFileSync(requestsFile, `${JSON.stringify({ method: req.method, url: req.url })}\n`);
  // The page runs on its own scheme, another origin.
  res.setHeader('access-control-allow-origin', '*');
  res.setHeader('cache-control', 'no-store');
  const path = new URL(req.url, 'http://127.0.0.1').pathname;
  if (req.method === 'GET' && path === '/api/freesound/search') {
    const sound = { id: 660660, name: 'Pure sine 660', username: 'tester', duration: 1, url: `${base}sounds/660660`, preview: `${base}previews/tone.wav` };
    res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify({ results: [sound] }));
  } else if (req.method === 'GET' && path === '/previews/tone.wav') {
    res.writeHead(200, { 'content-type': 'audio/wav', 'content-length': wav.length }).end(wav);
  } else {
    res.writeHead(404, { 'content-type': 'application/json' }).end('{"error":"not here"}');
  }
});
server.keepAliveTimeout = 100;
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const base = `http://127.0.0.1:${server.address().port}/`;
console.log(base);
setTimeout(() => process.exit(0), lifetimeSeconds * 1000);
