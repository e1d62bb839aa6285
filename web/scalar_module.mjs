// Carries the page's scalar module (built without SIMD128) into the page:
// its WebAssembly, taken from the scalar build's page, deflated (the page
// inflates it itself: the browsers that need it have no DecompressionStream),
// as a script that sets Module.scalarWasm (base64). The file is rewritten only
// when it changes.
// Usage: node web/scalar_module.mjs SCALAR_PAGE.html OUT.js

import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { deflateRawSync } from 'node:zlib';

const [page, out] = process.argv.slice(2);
if (!page || !out) {
  console.error('usage: node scalar_module.mjs SCALAR_PAGE.html OUT.js');
  process.exit(2);
}
const found = /data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)/.exec(readFileSync(page, 'utf8'));
if (!found) {
  console.error(`${page}: no WebAssembly in it`);
  process.exit(1);
}
const deflated = deflateRawSync(Buffer.from(found[1], 'base64'), { level: 9 }).toString('base64');
const script = `// The program built without SIMD128, for browsers without it (raw deflate).\nModule.scalarWasm = '${deflated}';\n`;
if (!existsSync(out) || readFileSync(out, 'utf8') !== script) writeFileSync(out, script);
