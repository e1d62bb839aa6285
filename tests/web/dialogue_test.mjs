// Whole dialogues typed into the page and, with the same seed and keys, into
// the terminal program: every screen the page shows at a wait must be the
// terminal's screen at that wait, cursor included, and the end the same.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { existsSync } from 'node:fs';
import {
  TerminalProgram, assertSamePixels, canvasRgb, launchBrowser, openPage, pageScreen, pageState, pngRgb, pressKey,
  temporaryDir, waitForPage,
} from './support.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// A key as both sides type it: characters as themselves, named keys by the
// page's name (Enter, Backspace, Escape, Control+a ...).
const TerminalKeys = { Enter: 'Enter', Backspace: 'BSpace', Escape: 'Escape', 'Control+a': 'C-a',
  'Control+c': 'C-c', 'Control+d': 'C-d', 'Control+f': 'C-f', 'Control+s': 'C-s', Tab: 'Tab', ArrowLeft: 'Left' };

async function typeBoth(page, terminal, keys) {
  for (const key of keys) {
    if (key in TerminalKeys) {
      await page.keyboard.press(key);
      terminal.press(TerminalKeys[key]);
      // A lone Esc is only told from the start of a key sequence by a pause.
      if (key === 'Escape') await new Promise((resolve) => setTimeout(resolve, 300));
    } else if (key === 'ä' || key === 'ö' || key === 'ü' || key === 'ß') {
      const codes = { 'ä': 'Quote', 'ö': 'Semicolon', 'ü': 'BracketLeft', 'ß': 'Minus' };
      await pressKey(page, key, codes[key]);
      terminal.type(key);
    } else {
      await page.keyboard.type(key);
      terminal.type(key);
    }
  }
}

// Each step: the keys typed, then the wait the program reaches.
const dialogues = [
  {
    name: 'raw list on, with edits and an umlaut answer',
    seed: 42,
    steps: [
      { keys: [], wait: 'line' },
      { keys: ['2', 'x', 'Backspace', '5', 'Enter'], wait: 'line' },
      { keys: ['3', 'Enter'], wait: 'line' },
      { keys: ['ä', 'Enter'], wait: 'key' },
      { keys: ['x'], wait: 'key', chart: true },
      { keys: ['Enter'], wait: 'ended', code: 0 },
    ],
  },
  {
    name: 'raw list off, erased and taken-over lines, ignored keys',
    seed: 0x2a2a2a2a,
    steps: [
      { keys: [], wait: 'line' },
      { keys: ['7', '7', 'Escape', '1', '2', '3', 'Control+a', 'Enter', '9', 'Tab', 'ArrowLeft', '9', 'Control+s', '8', '7', 'Enter'], wait: 'line' },
      { keys: ['Control+f', 'Backspace', 'Backspace', 'Enter'], wait: 'line' },
      { keys: ['n', 'Enter'], wait: 'key' },
      { keys: [' '], wait: 'key', chart: true },
      { keys: ['q'], wait: 'ended', code: 0 },
    ],
  },
  {
    name: 'a bad number ends with the 106 line',
    seed: 7,
    steps: [
      { keys: [], wait: 'line' },
      { keys: ['z', 'e', 'h', 'n', 'Enter'], wait: 'ended', code: 106 },
    ],
  },
  {
    name: 'a bad run count ends with its own 106 line',
    seed: 7,
    steps: [
      { keys: [], wait: 'line' },
      { keys: ['1', '0', 'Enter'], wait: 'line' },
      { keys: ['$', 'g', 'Enter'], wait: 'ended', code: 106 },
    ],
  },
  {
    name: 'Ctrl-C at a prompt writes ^C',
    seed: 7,
    steps: [
      { keys: [], wait: 'line' },
      { keys: ['1', '2', 'Control+c'], wait: 'ended', code: 255 },
    ],
  },
  {
    name: 'Ctrl-C at the key prompt writes ^C',
    seed: 9,
    steps: [
      { keys: [], wait: 'line' },
      { keys: ['1', '0', 'Enter', '1', 'Enter'], wait: 'line' },
      { keys: ['j', 'Enter'], wait: 'key' },
      { keys: ['Control+c'], wait: 'ended', code: 255 },
    ],
  },
  {
    name: 'no runs ends quietly',
    seed: 7,
    steps: [
      { keys: [], wait: 'line' },
      { keys: ['1', '0', 'Enter'], wait: 'line' },
      { keys: ['6', '5', '5', '3', '6', 'Enter'], wait: 'ended', code: 0 },
    ],
  },
];

for (const dialogue of dialogues) {
  test(dialogue.name, async () => {
    const work = temporaryDir();
    const reference = path.join(work, 'chart.png');
    const terminal = new TerminalProgram([`--seed=${dialogue.seed}`, '--chart=none', `--save-chart=${reference}`]);
    const { page, context, faults } = await openPage(browser, `?seed=${dialogue.seed}`);
    try {
      for (const [index, step] of dialogue.steps.entries()) {
        await typeBoth(page, terminal, step.keys);
        const state = await waitForPage(page, step.wait);
        const where = `step ${index + 1} (${step.keys.join(' ') || 'start'})`;
        if (step.wait === 'ended') {
          assert.equal(state.exitCode, step.code, `${where}: the page's exit code`);
          const { code, lines } = await terminal.waitForExit();
          assert.equal(code, step.code, `${where}: the terminal program's exit code`);
          // The page keeps the last screen; the terminal leaves the same lines last.
          const rows = pageScreen(state).rows;
          while (rows.length && rows[rows.length - 1] === '') rows.pop();
          assert.ok(rows.length > 0, `${where}: the page kept no screen`);
          assert.deepEqual(lines.slice(-rows.length), rows, `${where}: the last lines differ`);
        } else if (step.chart) {
          assert.equal(state.chart, true, `${where}: the chart is not shown`);
          // The terminal program (no chart screen) saves the finished chart, then waits for the key.
          const limit = Date.now() + 30000;
          while (!existsSync(reference) && Date.now() < limit) await page.waitForTimeout(20);
          await page.waitForTimeout(100);
          assertSamePixels(await canvasRgb(page), pngRgb(reference), `${where}: the chart`);
        } else {
          const { rows, cursor } = pageScreen(state);
          await terminal.waitForScreen(rows, cursor);
        }
      }
      assert.deepEqual(faults, []);
    } finally {
      await context.close();
      terminal.close();
    }
  });
}

test('Neu starten runs the program again from the start, the same seed giving the same run', async () => {
  const { page, context, faults } = await openPage(browser, '?seed=1234');
  try {
    const answer = async () => {
      await waitForPage(page, 'line');
      await page.keyboard.type('100\n2\nn\n');
      return (await waitForPage(page, 'key')).text;
    };
    const first = await answer();
    await page.keyboard.press('Control+c');
    assert.equal((await waitForPage(page, 'ended')).exitCode, 255);
    assert.equal(await page.isVisible('#restart'), true);
    await page.click('#restart');
    assert.equal(await page.isVisible('#restart'), false);
    const second = await answer();
    assert.equal(second, first);
    assert.match(second, /Kopf: \d+ \| Zahl: \d+/);
    assert.equal((await pageState(page)).exitCode, null);
    assert.deepEqual(faults, []);
  } finally {
    await context.close();
  }
});
