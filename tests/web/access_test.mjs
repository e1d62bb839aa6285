// The page for screen readers and keyboards: a log that grows by what is
// new, a long raw list summed up, the chart described; no keyboard trap and
// the browser's own shortcuts left to it; landmarks and language; and
// axe-core finding nothing at any stage of a session.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { launchBrowser, openPage, pageState, sourceDir, waitForPage } from './support.mjs';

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

function logEntries(page) {
  return page.$$eval('#log > *', (entries) => entries.map((entry) => entry.textContent));
}

// Waits until the log has grown by `count` entries beyond `before`.
async function logAfter(page, before, count) {
  const limit = Date.now() + 10000;
  for (;;) {
    const entries = await logEntries(page);
    if (entries.length >= before + count) return entries.slice(before);
    assert.ok(Date.now() < limit, `the log never grew by ${count}: ${JSON.stringify(entries.slice(before))}`);
    await page.waitForTimeout(50);
  }
}

test('the log says each new line once, sums up a long raw list and describes the chart', async () => {
  await withPage('?seed=5', {}, async (page) => {
    await waitForPage(page, 'line');
    assert.deepEqual(await logAfter(page, 0, 5), [
      '■ Kiraso 1.oo',
      '■ Dieses Programm simuliert den Wurf einer Münze und wertet die ermittelten',
      'Zufallsdaten stochastisch aus. Bitte bestimmen Sie dafür die Anzahl der',
      '»Münzwürfe« n.',
      'n =',
    ]);
    assert.equal(await page.getAttribute('#log', 'aria-live'), 'polite');
    await page.keyboard.type('2000\n');
    await waitForPage(page, 'line');
    let entries = await logEntries(page);
    // The typed answer, then the next question: nothing said twice.
    assert.deepEqual(entries.slice(5, 7), ['2000', '■ Sie können den Vorgang mehr als einmal ablaufen lassen. Wenn Sie das wün-']);
    assert.equal(new Set(entries).size, entries.length, `said twice: ${entries}`);
    await page.keyboard.type('1\nj\n');
    await waitForPage(page, 'key', 60000);
    entries = await logEntries(page);
    assert.equal(entries.filter((entry) => /^Serie \d+:/.test(entry)).length, 0, 'the raw list is not read line by line');
    assert.ok(entries.includes('Serie 200 von 200'), `no summary of the raw list: ${entries}`);
    assert.ok(entries.some((entry) => /^Kopf: 0,\d+ \| Zahl: 0,\d+$/.test(entry)), 'the summary is said');

    const before = entries.length;
    await page.keyboard.press('x');
    await waitForPage(page, 'key');
    const [opened, done] = await logAfter(page, before, 2);
    assert.match(opened, /^Chart geöffnet\. Chart der relativen Häufigkeit .* n = 2000, 1 Durchlauf\./);
    assert.match(done, /^Der Chart ist fertig: 1 Durchlauf mit n = 2000 Würfen\. Relative Häufigkeit von Kopf am Ende von (0,\d{3}) bis \1, im Mittel \1\. Außerhalb des 95 %-Bands: [01] von 1 Durchlauf \((0|100),00 %\)\./);
    assert.match(await page.getAttribute('#screen', 'aria-label'), /Der Chart ist fertig/);
  });
});

// The runs outside the band as the summary of all runs counts them, for a
// coin that is not fair too (a band around 0.5 would leave almost all out).
test('the finished chart says how many runs left the 95 % band, as the summary of all runs does', async () => {
  for (const { query, said, screen } of [
    { query: '?seed=12&probability=0.3&stats=1', said: /Außerhalb des 95 %-Bands: (\d+) von 40 Durchläufen \((\d+,\d\d) %\)\./,
      screen: /Anteil außerhalb des 95 %-Bands\s+(\d+,\d\d) %/ },
    { query: '?seed=12&lang=en&stats=1', said: /Outside the 95% band: (\d+) of 40 runs \((\d+\.\d\d) %\)\./,
      screen: /Share outside the 95% band\s+(\d+\.\d\d) %/ },
  ]) {
    await withPage(query, {}, async (page) => {
      await waitForPage(page, 'line');
      await page.keyboard.type('100\n40\nn\n');
      await waitForPage(page, 'key');
      const before = (await logEntries(page)).length;
      await page.keyboard.press('x');
      await waitForPage(page, 'key');
      const [, done] = await logAfter(page, before, 2);
      const [, outside, share] = said.exec(done) || assert.fail(`${query}: ${done}`);
      assert.ok(Number(outside) > 0, `${query}: pick a seed with runs outside the band`);
      await page.keyboard.press('Enter');
      const summary = await waitForPage(page, 'key');
      const [, shown] = screen.exec(summary.text) || assert.fail(`${query}: no share on ${summary.text}`);
      assert.equal(share, shown, query);
      assert.equal(Number(share.replace(',', '.')), 100 * Number(outside) / 40, query);
    });
  }
});

test('Shift-Tab always leaves the console; the browser keeps the shortcuts the program does not use', async () => {
  await withPage('?seed=6', {}, async (page) => {
    await waitForPage(page, 'line');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'console');
    // Which keys the page takes from the browser, at a prompt.
    const taken = await page.evaluate(() => {
      const keys = [['l', true], ['r', true], ['p', true], ['t', true], ['a', true], ['d', true], ['f', true],
        ['s', true], ['5', false]];
      return keys.map(([key, ctrlKey]) => {
        const event = new KeyboardEvent('keydown', { key, code: `Key${key.toUpperCase()}`, ctrlKey, cancelable: true, bubbles: true });
        document.getElementById('console').dispatchEvent(event);
        return `${ctrlKey ? 'Ctrl-' : ''}${key}: ${event.defaultPrevented}`;
      });
    });
    assert.deepEqual(taken, ['Ctrl-l: false', 'Ctrl-r: false', 'Ctrl-p: false', 'Ctrl-t: false', 'Ctrl-a: true',
      'Ctrl-d: true', 'Ctrl-f: true', 'Ctrl-s: true', '5: true']);
    await page.keyboard.press('Backspace');  // takes back the 5
    for (const wait of ['line', 'key']) {
      await page.focus('#console');
      await page.keyboard.press('Shift+Tab');
      const at = await page.evaluate(() => document.activeElement.id);
      assert.notEqual(at, 'console', `Shift-Tab at a ${wait} wait`);
      assert.equal((await pageState(page)).queued, 0);
      assert.equal((await pageState(page)).waiting, wait, 'the program got no key');
      // The controls keep their keys (Enter presses the button), and a button gives the console its keys back.
      await page.focus('#copy');
      await page.keyboard.press('Enter');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'console');
      if (wait === 'line') {
        await page.keyboard.type('20\n1\nn\n');
        await waitForPage(page, 'key');
      }
    }
    // Each focusable thing shows its focus.
    const unseen = await page.evaluate(() => [...document.querySelectorAll('button:not([hidden]), select, #console, #session')]
      .filter((element) => {
        element.focus();
        const style = getComputedStyle(element);
        return document.activeElement === element && style.outlineStyle === 'none' && element.offsetParent !== null;
      }).map((element) => element.id));
    assert.deepEqual(unseen, []);
  });
});

test('landmark, heading, title and the language of every text', async () => {
  for (const [query, lang, title, heading] of [
    ['', 'de', /Kiraso 1\.oo – Münzwurf-Simulation/, /Simulation des Münzwurfs/],
    ['?lang=en', 'en', /Kiraso 1\.oo – coin-throw simulation/, /a simulation of throwing a coin/],
  ]) {
    await withPage(query, {}, async (page) => {
      await waitForPage(page, 'line');
      assert.equal(await page.getAttribute('html', 'lang'), lang);
      assert.match(await page.title(), title);
      assert.equal(await page.locator('main').count(), 1);
      assert.match(await page.textContent('h1'), heading);
      assert.equal(await page.locator('#keyboard').getAttribute('tabindex'), '-1', 'no invisible tab stop');
    });
  }
});

// axe-core from npm, injected into the page (its script is no part of the
// page's own hashes, so the test's context lets it past the page's CSP).
const axePath = path.join(sourceDir, 'node_modules', 'axe-core', 'axe.min.js');
async function assertNoAxeViolations(page, stage) {
  if (!(await page.evaluate(() => typeof window.axe !== 'undefined'))) await page.addScriptTag({ path: axePath });
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
  assert.deepEqual(violations, [], `axe-core at ${stage}`);
}

test('axe-core finds nothing at the first prompt, with the settings open, in a raw list, in a series, at the end', async () => {
  await withPage('?seed=8', { bypassCSP: true }, async (page) => {
    await waitForPage(page, 'line');
    await assertNoAxeViolations(page, 'the first prompt');
    await page.click('#settings summary');
    await assertNoAxeViolations(page, 'the settings open');
    await page.click('#settings summary');
    await page.focus('#console');
    await page.keyboard.type('7649999\n1\nj\n');
    await page.waitForTimeout(500);
    assert.equal((await pageState(page)).waiting, null, 'the raw list is still being written');
    await assertNoAxeViolations(page, 'the raw list');
    await page.keyboard.press('Control+c');
    await waitForPage(page, 'ended');
    await assertNoAxeViolations(page, 'the end after a break');
  });
  await withPage('?seed=9', { bypassCSP: true }, async (page) => {
    await waitForPage(page, 'line');
    await page.keyboard.type('7649999\n65535\nn\n');
    await waitForPage(page, 'key');
    await page.keyboard.press('x');
    await page.waitForTimeout(300);
    assert.equal((await pageState(page)).chart, true);
    await assertNoAxeViolations(page, 'the series');
    await page.keyboard.press('Control+c');
    await waitForPage(page, 'ended');
    await assertNoAxeViolations(page, 'the end');
  });
  await withPage('?seed=10', { bypassCSP: true }, async (page) => {
    await waitForPage(page, 'line');
    await page.keyboard.type('100\n2\nn\n');
    await waitForPage(page, 'key');
    await page.keyboard.press('x');
    assert.equal((await waitForPage(page, 'key')).chart, true);
    await assertNoAxeViolations(page, 'the finished chart');
    await page.keyboard.press('Enter');
    await waitForPage(page, 'ended');
    await assertNoAxeViolations(page, 'the end with the session shown');
  });
});
