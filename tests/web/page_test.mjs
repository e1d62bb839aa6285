// The page as a user meets it: its size at every screen and zoom, the console's look and cursor,
// touch, pasting, copying, the screen-reader mirror, and a bad ?seed=.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync, statSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { canvasRgb, launchBrowser, openPage, pagePath, pageState, waitForPage } from './support.mjs';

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

// Screens of phones, tablets and desktops, and a laptop zoomed to 200 % and
// 400 % (the browser's zoom: fewer CSS pixels, more device pixels to each).
const viewports = [
  { width: 320, height: 568, zoom: 1 },
  { width: 390, height: 844, zoom: 1 },
  { width: 844, height: 390, zoom: 1 },
  { width: 820, height: 1180, zoom: 1 },
  { width: 1920, height: 1080, zoom: 1 },
  { width: 1366 / 2, height: 768 / 2, zoom: 2 },
  { width: Math.floor(1366 / 4), height: 768 / 4, zoom: 4 },
];

// Where the console is and what it holds, and each shown control's box
// once scrolled to.
async function layout(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const box = canvas.getBoundingClientRect();
    const shown = (element) => element.checkVisibility();
    const controls = [...document.querySelectorAll('button, select, summary')].filter(shown).map((control) => {
      control.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      const at = control.getBoundingClientRect();
      const reachable = at.left >= 0 && at.top >= 0 && at.right <= window.innerWidth && at.bottom <= window.innerHeight;
      window.scrollTo(0, 0);
      return { id: control.id, reachable };
    });
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const colours = new Set();
    for (let i = 0; i < data.length; i += 4) colours.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
    return {
      box: { left: box.left, top: box.top, right: box.right, bottom: box.bottom, width: box.width, height: box.height },
      view: { width: window.innerWidth, height: window.innerHeight },
      backing: { width: canvas.width, height: canvas.height },
      rendering: getComputedStyle(canvas).imageRendering,
      colours: [...colours].sort((a, b) => a - b),
      controls,
    };
  });
}

for (const { width, height, zoom } of viewports) {
  test(`at ${width} x ${height} CSS pixels (zoom ${zoom * 100} %) the whole console is in view, each control reachable`,
    async () => {
      await withPage('?seed=1', { viewport: { width, height }, deviceScaleFactor: zoom }, async (page) => {
        await waitForPage(page, 'line');
        await page.waitForTimeout(50);
        const at = await layout(page);
        const { box, view, backing } = at;
        assert.ok(box.left >= 0 && box.top >= 0 && box.right <= view.width + 0.5 && box.bottom <= view.height + 0.5,
          `the console at ${JSON.stringify(box)} in ${JSON.stringify(view)}`);
        // As large as fits: one side fills the window, less a small margin.
        assert.ok(box.width >= view.width - 2 || box.height >= Math.min(view.height - 20, 0.6 * view.height),
          `the console of ${box.width} x ${box.height} could be larger in ${JSON.stringify(view)}`);
        assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.02, 'the console keeps its shape');
        const devicePixels = box.width * zoom;
        if (devicePixels >= 640) {
          assert.deepEqual(backing, { width: 640, height: 480 }, 'enlarged from the picture itself');
          assert.equal(at.rendering, 'pixelated');
        } else {
          assert.ok(Math.abs(backing.width - devicePixels) <= 1, `shrunk to ${backing.width} for ${devicePixels}`);
        }
        // Shrunk or not, the text stays: light grey on black and nothing between.
        assert.deepEqual(at.colours, [0x000000, 0xaaaaaa]);
        for (const control of at.controls) assert.ok(control.reachable, `${control.id} cannot be reached`);
      });
    });
}

test('the size control enlarges the console beyond the window, the page then scrolls to all of it', async () => {
  await withPage('?seed=1', { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true }, async (page) => {
    await waitForPage(page, 'line');
    for (const k of [1, 2, 3]) {
      await page.selectOption('#size', String(k));
      const at = await layout(page);
      assert.deepEqual({ width: at.box.width, height: at.box.height }, { width: 640 * k, height: 480 * k });
      assert.ok(at.box.left >= 0, 'nothing is cut off on the left');
      const scroll = await page.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.scrollHeight]);
      assert.ok(scroll[0] >= at.box.right && scroll[1] >= at.box.bottom, 'the page scrolls to the whole console');
      for (const control of at.controls) assert.ok(control.reachable, `${control.id} cannot be reached at ${k}x`);
    }
    // A touch keyboard takes the lower half of the window: the prompt's row is scrolled into the rest.
    await page.tap('#screen', { position: { x: 20, y: 20 } });
    await page.setViewportSize({ width: 390, height: 400 });
    await page.waitForTimeout(100);
    const row = await page.evaluate(() => {
      const box = document.getElementById('screen').getBoundingClientRect();
      const top = box.top + ((40 + 7 * 16) / 480) * box.height;
      return { top, bottom: top + (16 / 480) * box.height, height: window.innerHeight };
    });
    assert.ok(row.top >= 0 && row.bottom <= row.height, `the prompt's row at ${JSON.stringify(row)}`);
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

// Bad values in the address: said beside the settings, the default used,
// the program going on.
const badOptions = [
  { query: '?seed=zwölf', says: /^\?seed= .*'zwölf'\. Es gilt der Standardwert\.$/ },
  { query: '?save-chart=', says: /^\?save-chart= / },
  { query: '?save-chart=chart.exe', says: /chart\.exe/ },
  { query: '?band=2', says: /^\?band= verlangt 1 oder 0, nicht '2'/ },
  { query: '?probability=2', says: /^\?probability= .*'2'/ },
  { query: '?lang=fr', says: /^\?lang=:? .*'fr'/, shows: '#opt-lang' },
  { query: '?palette=beige', says: /^\?palette=:? .*'beige'/, shows: '#opt-palette' },
  { query: '?csv=runs.txt', says: /^\?csv= verlangt einen Dateinamen auf \.csv, nicht 'runs\.txt'/ },
];

for (const { query, says, shows } of badOptions) {
  test(`a bad value in the address is said beside the settings and its default used: ${query}`, async () => {
    await withPage(query, {}, async (page) => {
      const state = await waitForPage(page, 'line');
      assert.match(state.text, /^■ Kiraso 1\.oo\n/, 'the program runs');
      const problems = await page.$$eval('#settings-problems li', (items) => items.map((item) => item.textContent));
      assert.equal(problems.length, 1, JSON.stringify(problems));
      assert.match(problems[0], says);
      assert.ok(await page.isVisible('#settings-problems'), 'the settings open to show it');
      // A choice the value is not among shows the default that is used.
      if (shows) assert.equal(await page.$eval(shows, (select) => select.selectedIndex), 0);
    });
  });
}

test("the settings form shows the address and writes it back, in the page's language", async () => {
  await withPage('?seed=7&band=1', {}, async (page) => {
    await waitForPage(page, 'line');
    await page.click('#settings summary');
    assert.equal(await page.inputValue('#opt-seed'), '7');
    assert.equal(await page.isChecked('#opt-band'), true);
    assert.equal(await page.textContent('label[for=opt-band]'), '95-%-Band im Chart');
    await page.fill('#opt-seed', '8');
    await page.selectOption('#opt-lang', 'en');
    await page.uncheck('#opt-band');
    await page.fill('#opt-probability', '0.25');
    await Promise.all([page.waitForNavigation(), page.click('#apply')]);
    assert.deepEqual(Object.fromEntries(new URL(page.url()).searchParams), { seed: '8', lang: 'en', probability: '0.25' });
    await waitForPage(page, 'line');
    assert.equal(await page.textContent('label[for=opt-band]'), '95 % band on the chart');
  });
});

// How a browser can refuse the program, and what the page then says.
const refusals = [
  { name: 'WebAssembly switched off', script: () => { delete window.WebAssembly; }, says: /WebAssembly ist darin ausgeschaltet oder gesperrt/ },
  { name: 'the module refused', script: () => {
    WebAssembly.instantiate = () => Promise.reject(new Error('blocked'));
    WebAssembly.instantiateStreaming = undefined;
  }, says: /nicht gestartet \(gesperrt/ },
];

for (const { name, script, says } of refusals) {
  test(`a browser that cannot run the WebAssembly says why instead of staying black: ${name}`, async () => {
    const context = await browser.newContext();
    try {
      await context.addInitScript(script);
      const page = await context.newPage();
      page.on('pageerror', () => {});  // the runtime's own abort
      await page.goto(pathToFileURL(pagePath).href);
      await page.waitForFunction(() => document.getElementById('status').textContent !== '');
      assert.match(await page.textContent('#status'), /^Kiraso kann in diesem Browser nicht laufen: /);
      assert.match(await page.textContent('#status'), says);
    } finally {
      await context.close();
    }
  });
}

test('a browser without SIMD runs the scalar module carried in the page, to the same chart', async () => {
  const charts = {};
  for (const module of ['simd', 'scalar']) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 1000 } });
    try {
      if (module === 'scalar') {
        await context.addInitScript(() => {
          const validate = WebAssembly.validate;
          // The page's SIMD probe (one function returning a v128) is refused; anything else as before.
          WebAssembly.validate = (bytes) => (bytes.length < 40 && bytes.includes(0x7b) ? false : validate(bytes));
        });
      }
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await page.goto(`${pathToFileURL(pagePath).href}?seed=41`);
      charts[module] = await runToChart(page);
      assert.equal((await pageState(page)).module, module);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
  assert.ok(Buffer.from(charts.simd).equals(Buffer.from(charts.scalar)), 'the scalar module draws the same chart');
});

async function runToChart(page) {
  await waitForPage(page, 'line');
  await page.keyboard.type('30000\n3\nn\n');
  await waitForPage(page, 'key');
  await page.keyboard.press('x');
  assert.equal((await waitForPage(page, 'key')).chart, true);
  return canvasRgb(page);
}

test('the page is one file of at most 1.5 MB whose policy allows its own script and style alone', async () => {
  const html = readFileSync(pagePath, 'utf8');
  assert.ok(statSync(pagePath).size <= 1500000, `the page has ${statSync(pagePath).size} bytes`);
  const policy = /http-equiv="Content-Security-Policy"\s+content="([^"]*)"/.exec(html)[1];
  assert.doesNotMatch(policy, /unsafe-inline/);
  const sources = Object.fromEntries(policy.split(';').map((part) => part.trim().split(/\s+/)).map(([k, ...v]) => [k, v]));
  assert.deepEqual(sources['default-src'], ["'none'"]);
  for (const [tag, directive] of [['script', 'script-src'], ['style', 'style-src']]) {
    const inline = [...html.matchAll(new RegExp(`<${tag}>([^]*?)</${tag}>`, 'g'))]
      .map((m) => `'sha256-${createHash('sha256').update(m[1]).digest('base64')}'`);
    assert.deepEqual(sources[directive].filter((s) => s.startsWith("'sha256-")), inline, `${directive} names each inline ${tag}`);
  }
  // The page loads and runs under it with no complaint (openPage collects CSP errors as console errors).
  await withPage('?seed=1', {}, async (page) => { await waitForPage(page, 'line'); });
});
