// The report as a class gets it: opened from disk in the system's Chromium,
// it asks for nothing beyond itself, and printed to PDF on A4 it takes at
// most three pages for up to 100 runs and one view.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { chromiumPath, kirasoBinary } from './support.mjs';

let browser;
let dir;
before(async () => {
  dir = mkdtempSync(path.join(tmpdir(), 'kiraso-report-'));
  const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  browser = await chromium.launch({
    executablePath: chromiumPath(),
    chromiumSandbox: !asRoot,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update'],
  });
});
after(async () => {
  await browser?.close();
  rmSync(dir, { recursive: true, force: true });
});

// The report of a batch run with these options; its file's path.
function report(name, args) {
  const file = path.join(dir, name);
  execFileSync(kirasoBinary, [...args, `--report=${file}`], { cwd: dir, stdio: ['ignore', 'ignore', 'inherit'] });
  return file;
}

// Its PDF's pages, and every request the page made beyond its own file.
async function printed(file) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const url = pathToFileURL(file).href;
  const requests = [];
  page.on('request', (request) => { if (request.url() !== url) requests.push(request.url()); });
  await page.goto(url);
  const pdf = await page.pdf({ format: 'A4', preferCSSPageSize: true });
  const info = await page.evaluate(() => ({
    lang: document.documentElement.lang,
    title: document.title,
    svgs: document.querySelectorAll('figure svg').length,
    images: [...document.querySelectorAll('figure img')].map((img) => img.src.slice(0, 22)),
    rows: document.querySelectorAll('tbody tr').length,
    text: document.body.innerText,
  }));
  await context.close();
  const pages = (pdf.toString('latin1').match(/\/Type\s*\/Page[^s]/g) || []).length;
  return { pages, requests, ...info };
}

test('a hundred runs and one view print on at most three A4 pages, with nothing fetched', async () => {
  for (const [lang, heading] of [['de', 'Die ersten Serien'], ['en', 'The first runs']]) {
    const file = report(`hundred-${lang}.html`, ['--throws=1000', '--runs=100', '--seed=1987', '-p', '0,3',
      '--band', '--mark-first', `--lang=${lang}`, '--csv=runs.csv']);
    const sheet = await printed(file);
    assert.ok(sheet.pages >= 1 && sheet.pages <= 3, `${sheet.pages} pages`);
    assert.deepEqual(sheet.requests, []);
    assert.equal(sheet.lang, lang);
    assert.match(sheet.title, /\d{4}-\d{2}-\d{2}$/);
    assert.equal(sheet.svgs, 1);
    assert.equal(sheet.rows, 100);
    assert.ok(sheet.text.includes(heading));
    assert.ok(sheet.text.includes('kiraso --throws=1000 --runs=100 --seed=1987 --probability=0,3 --band --mark-first'));
    assert.ok(sheet.text.includes('runs.csv'));
  }
});

test('a curve view of more runs than an SVG holds is an inline PNG, and the rest is counted', async () => {
  const file = report('many.html', ['--throws=10', '--runs=5001', '--seed=5', '--palette=projector', '--lang=en']);
  const sheet = await printed(file);
  assert.deepEqual(sheet.requests, []);
  assert.equal(sheet.svgs, 0);
  assert.deepEqual(sheet.images, ['data:image/png;base64,']);
  assert.equal(sheet.rows, 100);
  assert.ok(sheet.text.includes('And 4901 more runs.'));
  const html = readFileSync(file, 'utf8');
  assert.ok(!/\s(src|href)="(?!data:)/.test(html), 'no reference outside the file');
});
