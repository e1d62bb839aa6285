// The chart on the page: exactly the pixels of the terminal program's
// --save-chart for the same seed and answers, saved by the page's button with
// the same pixels, labelled with the summary, drawn run by run with the page
// responsive, and the break acting at once during a long series.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import {
  TerminalProgram, assertSamePixels, canvasRgb, launchBrowser, openPage, pageState, pngRgb, temporaryDir,
  waitForPage,
} from './support.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

async function waitForFile(file, timeoutMs = 60000) {
  const limit = Date.now() + timeoutMs;
  while (!existsSync(file)) {
    assert.ok(Date.now() < limit, `${file} was never written`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  await new Promise((resolve) => setTimeout(resolve, 100));  // written whole
}

// The answers up to the chart's key wait, on the page and in the terminal.
async function answerBoth(page, terminal, n, runs, startChart = true) {
  await waitForPage(page, 'line');
  await terminal.waitForText('    n =');
  await page.keyboard.type(`${n}\n${runs}\nn\n`);
  terminal.type(`${n}`);
  terminal.press('Enter');
  terminal.type(`${runs}`);
  terminal.press('Enter');
  terminal.type('n');
  terminal.press('Enter');
  const summary = await waitForPage(page, 'key');
  if (startChart) {
    await page.keyboard.press('x');
    terminal.type('x');
  }
  return summary.text;
}

// Steps (n below 610), n = 610 where every column reads its own entry, a
// sampling step of 4, and the largest n.
const charts = [
  { seed: 77, n: 7, runs: 3 },
  { seed: 5, n: 610, runs: 4 },
  { seed: 3, n: 100000, runs: 2 },
  { seed: 0xdeadbeef, n: 7649999, runs: 2 },
];

for (const { seed, n, runs } of charts) {
  test(`the chart of n = ${n}, N = ${runs} has the pixels of --save-chart`, async () => {
    const work = temporaryDir();
    const reference = path.join(work, 'chart.png');
    const terminal = new TerminalProgram([`--seed=${seed}`, '--chart=none', `--save-chart=${reference}`]);
    const { page, context, faults } = await openPage(browser, `?seed=${seed}`);
    try {
      const summary = await answerBoth(page, terminal, n, runs);
      const state = await waitForPage(page, 'key', 120000);
      assert.equal(state.chart, true);
      await waitForFile(reference);
      const expected = pngRgb(reference);
      assertSamePixels(await canvasRgb(page), expected, 'the canvas');

      // The label tells the figures of the summary.
      const label = await page.getAttribute('#screen', 'aria-label');
      const [, kopf, zahl] = summary.match(/Kopf: (\d+) \| Zahl: (\d+)/);
      const [, kopfShare, zahlShare] = summary.match(/Kopf: (\d,\d\d) \| Zahl: (\d,\d\d)/);
      for (const figure of [`n = ${n}`, `${runs} Durchl`, `Kopf ${kopf} (${kopfShare})`, `Zahl ${zahl} (${zahlShare})`]) {
        assert.ok(label.includes(figure), `the label "${label}" lacks ${figure}`);
      }

      // Saved by the page's own button: the same pixels; the key wait goes on.
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save')]);
      assert.match(download.suggestedFilename(), /\.png$/);
      const saved = path.join(work, 'saved.png');
      await download.saveAs(saved);
      assertSamePixels(pngRgb(saved), expected, 'the saved PNG');
      // Indexed as the program's own file: the same header (4 bits, palette) and palette.
      assert.deepEqual(readFileSync(saved).subarray(8, 93), readFileSync(reference).subarray(8, 93), 'IHDR and PLTE');
      assert.equal((await pageState(page)).waiting, 'key');

      await page.keyboard.press('Enter');
      terminal.press('Enter');
      assert.equal((await waitForPage(page, 'ended')).exitCode, 0);
      assert.equal((await terminal.waitForExit()).code, 0);
      assert.equal(await page.isVisible('#save'), false, 'Chart speichern stays after the chart');
      assert.deepEqual(faults, []);
    } finally {
      await context.close();
      terminal.close();
    }
  });
}

test('a long series is drawn run by run, the page stays responsive, and Ctrl-C ends it at once', async () => {
  const terminal = new TerminalProgram(['--seed=11', '--chart=none']);
  const { page, context, faults } = await openPage(browser, '?seed=11');
  try {
    // 65535 runs of the largest n: far longer than any test may take. The
    // key that starts the chart, and the first look at the page, come back at once.
    await answerBoth(page, terminal, 7649999, 65535, false);
    const keyed = Date.now();
    await page.keyboard.press('x');
    terminal.type('x');
    const start = (await pageState(page)).presents;
    assert.ok(Date.now() - keyed < 2000, `the page stood still for ${Date.now() - keyed} ms as the series began`);
    const pixels = [];
    for (let i = 0; i < 5; ++i) {
      const asked = Date.now();
      const state = await pageState(page);
      assert.ok(Date.now() - asked < 2000, `the page took ${Date.now() - asked} ms to answer during the series`);
      assert.equal(state.chart, true);
      pixels.push(state.presents);
      await page.waitForTimeout(300);
    }
    assert.ok(pixels[pixels.length - 1] > start + 1, `the chart was not presented between runs: ${pixels}`);

    const pressed = Date.now();
    await page.keyboard.press('Control+c');
    terminal.press('C-c');
    const state = await waitForPage(page, 'ended', 10000);
    assert.ok(Date.now() - pressed < 5000, `the break took ${Date.now() - pressed} ms`);
    assert.equal(state.exitCode, 255);
    assert.equal(state.chart, false);
    // The text screen is back with ^C as its first closing line, as in the terminal.
    assert.equal(state.text, '^C\n');
    const { code, lines } = await terminal.waitForExit();
    assert.equal(code, 255);
    assert.deepEqual(lines.slice(-1), ['^C']);
    assert.deepEqual(faults, []);
  } finally {
    await context.close();
    terminal.close();
  }
});

test('?save-chart= downloads the finished chart under its name, as --save-chart writes it', async () => {
  const work = temporaryDir();
  const reference = path.join(work, 'chart.png');
  const terminal = new TerminalProgram(['--seed=21', '--chart=none', `--save-chart=${reference}`]);
  const { page, context, faults } = await openPage(browser, '?seed=21&save-chart=mein-chart.png');
  try {
    const downloaded = page.waitForEvent('download', { timeout: 60000 });
    await answerBoth(page, terminal, 2000, 3);
    const download = await downloaded;
    assert.equal(download.suggestedFilename(), 'mein-chart.png');
    const saved = path.join(work, 'saved.png');
    await download.saveAs(saved);
    await waitForFile(reference);
    assertSamePixels(pngRgb(saved), pngRgb(reference), 'the downloaded chart');
    assert.equal((await waitForPage(page, 'key')).chart, true);
    await page.keyboard.press('Enter');
    assert.equal((await waitForPage(page, 'ended')).exitCode, 0);
    assert.deepEqual(faults, []);
  } finally {
    await context.close();
    terminal.close();
  }
});

test('the options by address act as on the command line: the chart, the language and the tables', async () => {
  const work = temporaryDir();
  const file = (name) => path.join(work, name);
  const terminal = new TerminalProgram(['--seed=31', '--lang=en', '--band', '--probability=0.3', '--palette=projector',
    '--mark-first', '--chart=none',
    `--save-chart=${file('chart.png')}`, `--csv=${file('runs.csv')}`, `--curves-csv=${file('curves.csv')}`]);
  const { page, context, faults } = await openPage(browser,
    '?seed=31&lang=en&band=1&probability=0.3&palette=projector&mark-first=1&csv=runs.csv&curves-csv=curves.csv');
  try {
    await answerBoth(page, terminal, 500, 3);
    assert.equal((await waitForPage(page, 'key')).chart, true);
    await waitForFile(file('chart.png'));
    assertSamePixels(await canvasRgb(page), pngRgb(file('chart.png')), 'the canvas');
    for (const [name, label] of [['runs.csv', 'Table of the runs (CSV)'], ['curves.csv', 'Table of all curve entries (CSV)']]) {
      const [download] = await Promise.all([page.waitForEvent('download'), page.click(`#downloads button:text-is("${label}")`)]);
      assert.equal(download.suggestedFilename(), name);
      await download.saveAs(file(`page-${name}`));
      assert.ok(readFileSync(file(name)).length > 0);
      assert.deepEqual(readFileSync(file(`page-${name}`)), readFileSync(file(name)), `${name}: the same bytes`);
    }
    await page.keyboard.press('Enter');
    terminal.press('Enter');
    const ended = await waitForPage(page, 'ended');
    assert.equal(ended.exitCode, 0);
    assert.match(ended.text, /More programs by KiraSoft/);
    assert.equal(await page.getAttribute('html', 'lang'), 'en');
    assert.deepEqual(faults, []);
  } finally {
    await context.close();
    terminal.close();
  }
});

test('during a series the page shows its progress outside the console, and the break button ends it', async () => {
  const { page, context, faults } = await openPage(browser, '?seed=12');
  try {
    await waitForPage(page, 'line');
    assert.equal(await page.getAttribute('#break', 'aria-keyshortcuts'), 'Control+C');
    await page.keyboard.type('7649999\n65535\nn\n');
    await waitForPage(page, 'key');
    await page.keyboard.press('x');
    await page.waitForFunction(() => /^Durchlauf \d+ von 65535$/.test(document.getElementById('progress').textContent),
      null, { timeout: 10000 });
    await page.click('#break');
    const state = await waitForPage(page, 'ended', 10000);
    assert.equal(state.exitCode, 255);
    assert.equal(state.text, '^C\n');
    assert.deepEqual(faults, []);
  } finally {
    await context.close();
  }
});

test('the views and the summary of all runs by address: each view said, its SVG the native bytes', async () => {
  const work = temporaryDir();
  const file = (name) => path.join(work, name);
  const terminal = new TerminalProgram(['--seed=51', '--show=frequency,histogram', '--stats', '--chart=none',
    `--save-chart=${file('chart.svg')}`]);
  const { page, context, faults } = await openPage(browser, '?seed=51&show=frequency,histogram&stats=1&save-chart=chart.svg');
  const downloads = [];
  page.on('download', (download) => downloads.push(download));
  try {
    await answerBoth(page, terminal, 200, 5);
    for (let view = 0; view < 2; ++view) {
      assert.equal((await waitForPage(page, 'key')).chart, true);
      await page.keyboard.press('Enter');
      terminal.press('Enter');
    }
    await waitForPage(page, 'key');  // the summary of all runs
    await page.keyboard.press('Enter');
    terminal.press('Enter');
    const ended = await waitForPage(page, 'ended');
    assert.equal(ended.exitCode, 0);
    await terminal.waitForExit();
    const log = await page.$$eval('#log > *', (entries) => entries.map((entry) => entry.textContent));
    assert.ok(log.some((entry) => entry.startsWith('Ansicht 1 von 2: relative Häufigkeit.')), log.join('\n'));
    assert.ok(log.some((entry) => entry.startsWith('Ansicht 2 von 2: Histogramm der Endwerte.')), log.join('\n'));
    const written = readdirSync(work).filter((name) => name.endsWith('.svg')).sort();
    assert.equal(written.length, 2, `one SVG a view: ${written}`);
    assert.equal(downloads.length, written.length, `downloads ${downloads.map((d) => d.suggestedFilename())}, files ${written}`);
    for (const download of downloads) {
      const name = download.suggestedFilename();
      assert.ok(written.includes(name), `${name} is no file the program wrote: ${written}`);
      await download.saveAs(file(`page-${name}`));
      assert.deepEqual(readFileSync(file(`page-${name}`)), readFileSync(file(name)), `${name}: the same bytes`);
    }
    assert.deepEqual(faults, []);
  } finally {
    await context.close();
    terminal.close();
  }
});

test('each drawn view is offered as SVG with the native bytes; a curve chart of too many runs says why not', async () => {
  const work = temporaryDir();
  const file = (name) => path.join(work, name);
  const terminal = new TerminalProgram(['--seed=52', '--show=frequency,histogram', '--band', '--chart=none',
    `--save-chart=${file('kiraso-chart.svg')}`]);
  const { page, context, faults } = await openPage(browser, '?seed=52&show=frequency,histogram&band=1');
  try {
    await answerBoth(page, terminal, 300, 4);
    for (const view of ['frequency', 'histogram']) {
      assert.equal((await waitForPage(page, 'key')).chart, true);
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save-svg')]);
      assert.equal(download.suggestedFilename(), `kiraso-chart-${view}.svg`);
      await download.saveAs(file(`page-${view}.svg`));
      await waitForFile(file(`kiraso-chart-${view}.svg`));
      assert.deepEqual(readFileSync(file(`page-${view}.svg`)), readFileSync(file(`kiraso-chart-${view}.svg`)), view);
      await page.keyboard.press('Enter');
      terminal.press('Enter');
    }
    await waitForPage(page, 'ended');
    assert.equal(await page.isHidden('#save-svg'), true, 'no SVG once the chart is closed');
    assert.deepEqual(faults, []);
  } finally {
    await context.close();
    terminal.close();
  }

  // Unasked the page records a curve view of a few runs only; asked for, up
  // to what an SVG file holds.
  for (const { query, runs, why } of [
    { query: '?seed=53', runs: 1001, why: /^Chart als SVG: eine Kurvenansicht von mehr als 1000 Serien nur mit \?save-chart=NAME\.svg$/ },
    { query: '?seed=53&save-chart=c.svg', runs: 5001, why: /^Chart als SVG: eine Grafik von mehr als 5000 Serien wird nicht als SVG gespeichert$/ },
  ]) {
    const many = await openPage(browser, query);
    try {
      await waitForPage(many.page, 'line');
      await many.page.keyboard.type(`2\n${runs}\nn\n`);
      await waitForPage(many.page, 'key');
      await many.page.keyboard.press('x');
      assert.equal((await waitForPage(many.page, 'key')).chart, true);
      assert.equal(await many.page.isDisabled('#save-svg'), true, query);
      assert.match(await many.page.textContent('#save-svg'), why);
      assert.equal(await many.page.isHidden('#save'), false, 'the PNG is still offered');
      assert.deepEqual(many.faults, []);
    } finally {
      await many.context.close();
    }
  }
});

test('a paced chart has buttons to pause, go on and draw the rest, gone once the chart is complete', async () => {
  const { page, context, faults } = await openPage(browser, '?seed=61&pace=5');
  try {
    await waitForPage(page, 'line');
    await page.keyboard.type('2000\n3\nn\n');
    await waitForPage(page, 'key');
    await page.keyboard.press('x');
    await page.waitForSelector('#pause', { state: 'visible' });
    assert.equal(await page.getAttribute('#pause', 'aria-keyshortcuts'), 'Space');
    assert.equal(await page.getAttribute('#rest', 'aria-keyshortcuts'), 'Enter');
    await page.click('#pause');
    assert.deepEqual([await page.isVisible('#pause'), await page.isVisible('#resume')], [false, true]);
    await page.click('#resume');
    assert.deepEqual([await page.isVisible('#pause'), await page.isVisible('#resume')], [true, false]);
    await page.click('#rest');
    await page.waitForFunction(() => [...document.querySelectorAll('#log > *')].some((e) => /^Der Chart ist fertig/.test(e.textContent)),
      null, { timeout: 20000 });
    assert.deepEqual([await page.isVisible('#pause'), await page.isVisible('#resume'), await page.isVisible('#rest')],
      [false, false, false]);
    await page.keyboard.press('Enter');
    assert.equal((await waitForPage(page, 'ended')).exitCode, 0);
    assert.deepEqual(faults, []);
  } finally {
    await context.close();
  }
});

test('the report by address is a download of the native bytes', async () => {
  const work = temporaryDir();
  const file = (name) => path.join(work, name);
  const terminal = new TerminalProgram(['--seed=71', '--chart=none', `--report=${file('report.html')}`]);
  const { page, context, faults } = await openPage(browser, '?seed=71&report=report.html');
  try {
    const downloaded = page.waitForEvent('download', { timeout: 60000 });
    await answerBoth(page, terminal, 300, 4);
    const download = await downloaded;
    assert.equal(download.suggestedFilename(), 'report.html');
    await download.saveAs(file('page-report.html'));
    await waitForFile(file('report.html'));
    const [mine, native] = [readFileSync(file('page-report.html'), 'utf8'), readFileSync(file('report.html'), 'utf8')];
    let at = 0;
    while (at < mine.length && mine[at] === native[at]) ++at;
    assert.equal(mine.length === native.length && at === mine.length, true,
      `the page's report differs at ${at}: ${JSON.stringify(mine.slice(at - 80, at + 80))} against ${JSON.stringify(native.slice(at - 80, at + 80))}`);
    await page.keyboard.press('Enter');
    terminal.press('Enter');
    assert.equal((await waitForPage(page, 'ended')).exitCode, 0);
    assert.deepEqual(faults, []);
  } finally {
    await context.close();
    terminal.close();
  }
});
