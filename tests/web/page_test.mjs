// The page as a user meets it: its size, the console's look and cursor,
// touch, pasting, copying, the screen-reader mirror, and a bad ?seed=.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { pathToFileURL } from 'node:url';
import { launchBrowser, openPage, pagePath, pageState, waitForPage } from './support.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

async function withPage(query, options, body) {
  const { page, context, faults } = await openPage(browser, query, options);
  try {
    await body(page, context);
    assert.deepEqual(faults, []);
  } finally {
    await context.close();
  }
}

test('the canvas is the largest whole multiple of 640 x 480 that fits, with crisp pixels', async () => {
  await withPage('?seed=1', {}, async (page) => {
    await waitForPage(page, 'line');
    const cases = [
      { width: 700, height: 600, k: 1 },
      { width: 1400, height: 1100, k: 2 },
      { width: 1300, height: 1000, k: 1 },  // 2 x 480 and the buttons would not fit
      { width: 2600, height: 1500, k: 3 },
      { width: 320, height: 240, k: 1 },    // at least 1
    ];
    for (const { width, height, k } of cases) {
      await page.setViewportSize({ width, height });
      await page.waitForTimeout(50);
      const size = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        const box = canvas.getBoundingClientRect();
        return { width: box.width, height: box.height, rendering: getComputedStyle(canvas).imageRendering };
      });
      assert.deepEqual(size, { width: 640 * k, height: 480 * k, rendering: 'pixelated' }, `${width} x ${height}`);
    }
  });
});

test('the console is light grey on black and its cursor blinks at the prompt', async () => {
  await withPage('?seed=1', {}, async (page) => {
    const state = await waitForPage(page, 'line');
    assert.deepEqual(state.cursor, { x: 8, y: 7 });
    const colours = await page.evaluate(() => {
      const data = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data;
      const seen = new Set();
      for (let i = 0; i < data.length; i += 4) seen.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
      return [...seen].sort((a, b) => a - b);
    });
    assert.deepEqual(colours, [0x000000, 0xaaaaaa]);
    // The underline of the cursor's cell (column 8, row 7; cells of 8 x 16 from y = 40), seen over a second.
    const seen = new Set();
    for (let i = 0; i < 20; ++i) {
      seen.add(await page.evaluate(() => document.getElementById('screen').getContext('2d')
        .getImageData(64, 40 + 7 * 16 + 13, 8, 1).data.join(',')));
      await page.waitForTimeout(50);
    }
    assert.equal(seen.size, 2, 'the cursor should be seen on and off');
  });
});

test('a tap brings up the touch keyboard at a prompt and is the key at key waits', async () => {
  await withPage('?seed=3', { hasTouch: true, isMobile: true, viewport: { width: 800, height: 600 } }, async (page) => {
    await waitForPage(page, 'line');
    await page.tap('#screen');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'keyboard');
    // A touch keyboard types into the focused input; a correction takes a character back.
    await page.keyboard.insertText('259');
    await page.evaluate(() => {
      const input = document.getElementById('keyboard');
      input.value = input.value.slice(0, -1);
      input.dispatchEvent(new InputEvent('input', { inputType: 'deleteContentBackward' }));
    });
    await page.keyboard.press('Enter');
    await waitForPage(page, 'line');
    assert.match((await pageState(page)).text, /\n {4}n = 25\n/);
    await page.keyboard.insertText('1');
    await page.keyboard.press('Enter');
    await waitForPage(page, 'line');
    await page.keyboard.insertText('n');
    await page.keyboard.press('Enter');
    await waitForPage(page, 'key');
    await page.tap('#screen');
    assert.equal((await waitForPage(page, 'key')).chart, true);
    await page.tap('#screen');
    assert.equal((await waitForPage(page, 'ended')).exitCode, 0);
  });
});

test('a paste types its lines; Text kopieren copies the mirrored screen', async () => {
  await withPage('?seed=4', {}, async (page, context) => {
    await context.grantPermissions(['clipboard-read', 'clipboard-write']);
    await waitForPage(page, 'line');
    await page.evaluate(() => navigator.clipboard.writeText('30\r\n2\n'));
    await page.keyboard.press('Control+v');
    const state = await waitForPage(page, 'line');
    assert.match(state.text, /n = 30\n[^]*Anzahl Durchläufe = 2\n[^]*Urliste anzeigen \(j\/n\) \?\n$/);

    await page.click('#copy');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), state.text);
    assert.equal(await page.textContent('#status'), 'Text kopiert.');
    // The button gave the focus back: Enter still answers the prompt.
    await page.keyboard.press('j');
    await page.keyboard.press('Enter');
    assert.match((await waitForPage(page, 'key')).text, /Serie 3: /);
  });
});

test('the mirror holds the 25 rows for screen readers, the canvas a label', async () => {
  await withPage('?seed=5', {}, async (page) => {
    await waitForPage(page, 'line');
    const mirror = await page.evaluate(() => {
      const pre = document.getElementById('mirror');
      const box = pre.getBoundingClientRect();
      return { live: pre.getAttribute('aria-live'), text: pre.textContent, width: box.width, height: box.height };
    });
    assert.equal(mirror.live, 'polite');
    const rows = mirror.text.split('\n');
    assert.equal(rows.length, 25);
    assert.equal(rows[0], '■ Kiraso 1.oo');
    assert.equal(rows[5], '    »Münzwürfe« n.');
    assert.equal(rows[7], '    n =');
    assert.ok(mirror.width <= 1 && mirror.height <= 1, 'the mirror is visually hidden');
    assert.ok((await page.getAttribute('#screen', 'aria-label')).length > 0);
    assert.equal(await page.getAttribute('html', 'lang'), 'de');
  });
});

test('a bad ?seed= or ?save-chart= is said on the screen, as --seed and --save-chart say it', async () => {
  await withPage('?seed=zwölf', {}, async (page) => {
    const state = await waitForPage(page, 'ended');
    assert.equal(state.exitCode, 2);
    // One line, wrapped at the console's 80 columns.
    assert.match(state.text.replace(/\n(?!$)/g, ''), /^kiraso: \?seed= nimmt eine 32-Bit-Zahl, dezimal oder 0x hexadezimal, nicht 'zwölf'\n$/);
    assert.equal(await page.isVisible('#restart'), true);
  });
  await withPage('?save-chart=', {}, async (page) => {
    const state = await waitForPage(page, 'ended');
    assert.equal(state.exitCode, 2);
    assert.equal(state.text, "kiraso: ?save-chart= braucht einen Dateinamen\n");
  });
});

test('a browser that cannot run the WebAssembly says why instead of staying black', async () => {
  const context = await browser.newContext();
  try {
    await context.addInitScript(() => {
      WebAssembly.instantiate = () => Promise.reject(new Error('no SIMD here'));
      WebAssembly.instantiateStreaming = undefined;
    });
    const page = await context.newPage();
    page.on('pageerror', () => {});  // the runtime's own abort
    await page.goto(pathToFileURL(pagePath).href);
    await page.waitForFunction(() => document.getElementById('status').textContent !== '');
    assert.match(await page.textContent('#status'), /kann in diesem Browser nicht laufen/);
  } finally {
    await context.close();
  }
});
