// The README's pictures of the browser page, from headless Chromium:
//   docs/web-dialogue.png  the page at the key prompt before the chart (n = 25, N = 3, raw list on)
//   docs/web-chart.png     the page showing the chart of 8 runs of n = 1000
// Usage: node docs/web_pictures.mjs [build/web/kiraso.html]
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { chromiumPath } from '../tests/web/support.mjs';

const docs = path.dirname(fileURLToPath(import.meta.url));
const page = path.resolve(process.argv[2] || path.join(docs, '..', 'build', 'web', 'kiraso.html'));
const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
const browser = await chromium.launch({
  executablePath: chromiumPath(), chromiumSandbox: !asRoot,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});

async function waitFor(tab, kind) {
  await tab.waitForFunction((k) => Module.page.state().waiting === k && Module.page.state().queued === 0, kind);
}

// The same seed and answers as the terminal pictures; a steady cursor.
async function picture(answers, file, toChart) {
  const context = await browser.newContext({ viewport: { width: 680, height: 540 }, reducedMotion: 'reduce' });
  const tab = await context.newPage();
  await tab.goto(`${pathToFileURL(page).href}?seed=1987`);
  await waitFor(tab, 'line');
  await tab.keyboard.type(answers);
  await waitFor(tab, 'key');
  if (toChart) {
    await tab.keyboard.press(' ');
    await tab.waitForFunction(() => Module.page.state().chart && Module.page.state().waiting === 'key');
  }
  await tab.screenshot({ path: path.join(docs, file) });
  await context.close();
}

try {
  await picture('25\n3\nj\n', 'web-dialogue.png', false);
  await picture('1000\n8\nn\n', 'web-chart.png', true);
} finally {
  await browser.close();
}
