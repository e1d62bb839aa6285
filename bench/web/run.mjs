// make bench-web: the silent run's ns per throw on one thread, natively (the
// fast path the machine selects) and in headless Chromium (the page's
// WebAssembly), at n = 30000 and n = 7,649,999, with their ratio.
// Usage: node bench/web/run.mjs NATIVE_THROW_SPEED BENCH_PAGE

import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { chromiumPath } from '../../tests/web/support.mjs';

const [nativeProgram, benchPage] = process.argv.slice(2);
if (!nativeProgram || !benchPage) {
  console.error('usage: node bench/web/run.mjs NATIVE_THROW_SPEED BENCH_PAGE');
  process.exit(2);
}

function parse(text) {
  const kernel = (text.match(/^kernel (\S+)$/m) || [])[1];
  const perN = new Map();
  for (const [, n, ns] of text.matchAll(/^n (\d+) ns_per_throw ([\d.]+)$/gm)) perN.set(Number(n), Number(ns));
  return { kernel, perN };
}

const native = parse(execFileSync(path.resolve(nativeProgram), { encoding: 'utf8' }));

const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
const browser = await chromium.launch({
  executablePath: chromiumPath(), chromiumSandbox: !asRoot,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
let web;
try {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(path.resolve(benchPage)).href);
  await page.waitForFunction(() => /^done$/m.test(document.getElementById('result').textContent),
    null, { timeout: 300000, polling: 200 });
  web = parse(await page.textContent('#result'));
  web.browser = browser.version();
} finally {
  await browser.close();
}

console.log(`Silent throw run, one thread, ns per throw (Chromium ${web.browser})`);
console.log(`${'n'.padStart(9)}  ${`native (${native.kernel})`.padStart(16)}  ${`browser (${web.kernel})`.padStart(18)}  ratio`);
for (const [n, nativeNs] of native.perN) {
  const webNs = web.perN.get(n);
  console.log(`${String(n).padStart(9)}  ${nativeNs.toFixed(3).padStart(16)}  ${webNs.toFixed(3).padStart(18)}  ` +
    `${(webNs / nativeNs).toFixed(2)}x`);
}
