// Gives the built page a Content-Security-Policy that names its own inline
// script and style by their SHA-256 hashes instead of allowing any inline
// code: the placeholders in the policy are replaced by the hashes.
// Usage: node web/seal_page.mjs PAGE.html (rewritten in place)

import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';

const [page] = process.argv.slice(2);
if (!page) {
  console.error('usage: node seal_page.mjs PAGE.html');
  process.exit(2);
}
const html = readFileSync(page, 'utf8');

function hashes(tag) {
  const found = [];
  for (const match of html.matchAll(new RegExp(`<${tag}>([^]*?)</${tag}>`, 'g'))) {
    found.push(`'sha256-${createHash('sha256').update(match[1], 'utf8').digest('base64')}'`);
  }
  return found;
}

const scripts = hashes('script'), styles = hashes('style');
if (!scripts.length || !styles.length || !html.includes('kiraso-script-hashes') || !html.includes('kiraso-style-hashes')) {
  console.error(`${page}: no inline script and style, or no policy to seal`);
  process.exit(1);
}
writeFileSync(page, html.replace('kiraso-script-hashes', scripts.join(' ')).replace('kiraso-style-hashes', styles.join(' ')));
