// make bench-web, second part: the chart phase of N = 65535 runs in the page
// (headless Chromium, the series on the page's own thread as the dialogue
// leaves it) against the terminal program restricted to one core, at
// n = 1000, 30000 and 7,649,999; the page's longest main-thread task during
// the series, and how soon the break key ends a series.
// Usage: node bench/web/chart_phase.mjs CHART_PAIRS KIRASO TRIVIAL_PROMPT PAGE

import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { chromiumPath } from '../../tests/web/support.mjs';

const [pairs, kiraso, trivial, pagePath] = process.argv.slice(2);
if (!pairs || !kiraso || !trivial || !pagePath) {
  console.error('usage: node bench/web/chart_phase.mjs CHART_PAIRS KIRASO TRIVIAL_PROMPT PAGE');
  process.exit(2);
}
const counts = [1000, 30000, 7649999];
const runs = 65535;

// The native one-core figures: one round of the chart-phase pairs.
const nativeText = execFileSync(path.resolve(pairs), [path.resolve(kiraso), path.resolve(trivial), '1', String(runs),
  ...counts.map(String)], { encoding: 'utf8', maxBuffer: 16 << 20 });
const native = new Map();
for (const [, n, seconds] of nativeText.matchAll(/^n = (\d+)\n(?:.*\n)*?\s+one core\s+median\s+([\d.]+) s/gm)) {
  native.set(Number(n), Number(seconds));
}

const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
const browser = await chromium.launch({
  executablePath: chromiumPath(), chromiumSandbox: !asRoot,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
const state = (page) => page.evaluate(() => Module.page.state());
async function until(page, test, timeoutMs) {
  const limit = Date.now() + timeoutMs;
  for (;;) {
    const now = await state(page);
    if (test(now)) return now;
    if (Date.now() > limit) throw new Error(`the page never got there: ${JSON.stringify(now).slice(0, 200)}`);
    await page.waitForTimeout(20);
  }
}

// Answers the dialogue, waits (as a user would take a moment) until the
// counting table is built, and starts the chart.
async function startSeries(page, n) {
  await until(page, (s) => s.waiting === 'line', 30000);
  await page.keyboard.type(`${n}\n${runs}\nn\n`);
  await until(page, (s) => s.waiting === 'key' && s.tableBuilt, 60000);
  await page.evaluate(() => {
    window.longestTask = 0;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.longestTask = Math.max(window.longestTask, entry.duration);
    }).observe({ type: 'longtask' });
  });
  await page.keyboard.press('x');
}

const results = [];
try {
  for (const n of counts) {
    const page = await browser.newPage();
    await page.goto(pathToFileURL(path.resolve(pagePath)).href + '?seed=1987');
    await startSeries(page, n);
    const started = Date.now();
    await until(page, (s) => s.waiting === 'key' && s.chart, 900000);
    const seconds = (Date.now() - started) / 1000;
    const longest = await page.evaluate(() => window.longestTask);
    // The break: a second series of the same n, broken a second in.
    await page.keyboard.press('Enter');
    await until(page, (s) => s.waiting === 'ended', 30000);
    await page.click('#restart');
    await startSeries(page, n);
    await page.waitForTimeout(1000);
    const pressed = await page.evaluate(() => {
      const at = performance.now();
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'c', code: 'KeyC', ctrlKey: true, cancelable: true }));
      return at;
    });
    const ended = await until(page, (s) => s.waiting === 'ended', 30000);
    results.push({ n, seconds, longest, breakMs: ended.endedAt - pressed });
    await page.close();
  }
} finally {
  await browser.close();
}

console.log(`Chart phase, N = ${runs}, the page (Chromium ${browser.version()}, one thread) against the program on one core`);
console.log(`${'n'.padStart(9)}  ${'native s'.padStart(9)}  ${'page s'.padStart(8)}  ${'ratio'.padStart(6)}  ` +
  `${'longest task ms'.padStart(15)}  ${'break ms'.padStart(8)}`);
for (const { n, seconds, longest, breakMs } of results) {
  const nativeSeconds = native.get(n);
  console.log(`${String(n).padStart(9)}  ${(nativeSeconds ?? NaN).toFixed(3).padStart(9)}  ${seconds.toFixed(3).padStart(8)}  ` +
    `${(seconds / nativeSeconds).toFixed(2).padStart(5)}x  ${longest.toFixed(0).padStart(15)}  ${breakMs.toFixed(0).padStart(8)}`);
}
