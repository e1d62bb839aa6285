// Shared by the browser tests: the system's Chromium driven by playwright-core,
// the built page opened from disk, and the terminal program in tmux beside it
// for the screens and the chart to compare with.

import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const sourceDir = path.resolve(here, '..', '..');
export const pagePath = process.env.KIRASO_PAGE || path.join(sourceDir, 'build', 'web', 'kiraso.html');
export const kirasoBinary = process.env.KIRASO_BINARY || path.join(sourceDir, 'build', 'release', 'kiraso');

const deadlineMs = 30000;

function findOnPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    if (dir && existsSync(candidate)) return candidate;
  }
  return null;
}

export function chromiumPath() {
  const found = process.env.KIRASO_CHROMIUM || findOnPath('chromium') || findOnPath('chromium-browser');
  assert.ok(found, 'no chromium on PATH (Debian package chromium; or set KIRASO_CHROMIUM)');
  return found;
}

// The browser with nothing of its own reaching out: no background
// connections, updates, sync or first-run pages. Its sandbox stays on except
// for root, where Chromium refuses to start with it.
export async function launchBrowser() {
  assert.ok(existsSync(pagePath), `${pagePath} is missing: build it with 'make web'`);
  const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  return chromium.launch({
    executablePath: chromiumPath(),
    chromiumSandbox: !asRoot,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-default-apps', '--disable-extensions'],
  });
}

// Opens the page from disk with `query` ("?seed=42"). Collects what would
// show a fault: uncaught errors, console errors and any request that leaves
// the file.
export async function openPage(browser, query = '', contextOptions = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 1000 }, acceptDownloads: true,
    ...contextOptions });
  const page = await context.newPage();
  const faults = [];
  page.on('pageerror', (error) => faults.push(`uncaught: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') faults.push(`console: ${message.text()}`);
  });
  page.on('request', (request) => {
    const url = request.url();
    if (!/^(file|data|blob):/.test(url)) faults.push(`request: ${url}`);
  });
  await page.goto(pathToFileURL(pagePath).href + query);
  return { page, context, faults };
}

export function pageState(page) {
  return page.evaluate(() => Module.page.state());
}

// Waits until the program waits for `kind` ('line', 'key' or 'ended') with
// every typed key taken, and the page shows what it last drew.
export async function waitForPage(page, kind, timeoutMs = deadlineMs) {
  const limit = Date.now() + timeoutMs;
  let state = null;
  for (;;) {
    state = await pageState(page);
    if (state.waiting === kind && state.queued === 0) return state;
    if (Date.now() > limit) assert.fail(`page never waited for ${kind}; it is at ${JSON.stringify(state)}`);
    await page.waitForTimeout(10);
  }
}

// A key pressed as a real keyboard sends it (keydown with its key and code,
// then the character), also for keys that a US layout lacks, such as ä.
export async function pressKey(page, key, code = '', text = key) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key, code, text, unmodifiedText: text });
  await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key, code });
  await cdp.detach();
}

// ---- the terminal program in tmux -----------------------------------------

let sessions = 0;

export class TerminalProgram {
  constructor(args) {
    this.work = mkdtempSync(path.join(tmpdir(), 'kiraso-web-'));
    this.socket = path.join(this.work, 'tmux');
    this.exitFile = path.join(this.work, 'exit');
    // The shell around the program keeps its exit code, which tmux does not tell reliably.
    this.tmux('-f', '/dev/null', 'new-session', '-d', '-x', '80', '-y', '25', '-s', `k${++sessions}`,
      'env', 'LANG=C.UTF-8', 'LC_ALL=C.UTF-8', 'TERM=xterm-256color', `KIRASO_EXIT=${this.exitFile}`, 'sh', '-c', '"$0" "$@"; echo $? > "$KIRASO_EXIT"',
      kirasoBinary, ...args);
    this.tmux('set-option', '-g', 'remain-on-exit', 'on');
  }

  tmux(...args) {
    return execFileSync('tmux', ['-u', '-S', this.socket, ...args], { encoding: 'utf8' });
  }

  // Text as typed; named keys (Enter, C-c) one by one.
  type(text) {
    if (text) this.tmux('send-keys', '-l', text);
  }
  press(...keys) {
    this.tmux('send-keys', ...keys);
  }

  rows() {
    const rows = this.tmux('capture-pane', '-p').replace(/\n$/, '').split('\n');
    while (rows.length < 25) rows.push('');
    return rows.slice(0, 25).map((row) => row.replace(/ +$/, ''));
  }

  cursor() {
    const [x, y] = this.tmux('display-message', '-p', '#{cursor_x} #{cursor_y}').trim().split(' ').map(Number);
    return { x, y };
  }

  exited() {
    return this.tmux('display-message', '-p', '#{pane_dead}').trim() === '1' && existsSync(this.exitFile);
  }

  // Waits until `text` shows somewhere on the terminal.
  async waitForText(text, timeoutMs = deadlineMs) {
    const limit = Date.now() + timeoutMs;
    while (!this.rows().some((row) => row.includes(text))) {
      if (Date.now() > limit) assert.fail(`the terminal program never showed "${text}": ${this.rows().join('\n')}`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }

  // Waits until the terminal shows `rows` with the cursor at `cursor`.
  async waitForScreen(rows, cursor, timeoutMs = deadlineMs) {
    const limit = Date.now() + timeoutMs;
    for (;;) {
      const now = this.rows();
      const at = this.cursor();
      if (now.join('\n') === rows.join('\n') && (!cursor || (at.x === cursor.x && at.y === cursor.y))) return;
      if (Date.now() > limit) {
        assert.deepEqual({ rows: now, cursor: at }, { rows, cursor }, 'the terminal program never showed this screen');
      }
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }

  // Waits for the program's end; its exit code and its last lines (the screen
  // and scrollback it leaves, tmux's own line removed).
  async waitForExit(timeoutMs = deadlineMs) {
    const limit = Date.now() + timeoutMs;
    for (;;) {
      if (this.exited()) {
        const status = readFileSync(this.exitFile, 'utf8').trim();
        const text = this.tmux('capture-pane', '-p', '-S', '-', '-E', '-');
        const lines = text.split('\n').filter((line) => !/^Pane is dead/.test(line)).map((l) => l.replace(/ +$/, ''));
        while (lines.length && lines[lines.length - 1] === '') lines.pop();
        return { code: Number(status), lines };
      }
      if (Date.now() > limit) assert.fail('the terminal program never ended');
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }

  close() {
    spawnSync('tmux', ['-S', this.socket, 'kill-server'], { stdio: 'ignore' });
    rmSync(this.work, { recursive: true, force: true });
  }
}

// The page's rows and cursor, for comparing with the terminal's.
export function pageScreen(state) {
  const rows = state.text.replace(/\n$/, '').split('\n');
  while (rows.length < 25) rows.push('');
  return { rows: rows.slice(0, 25), cursor: state.cursor };
}

// ---- pictures --------------------------------------------------------------

// The RGB bytes of a PNG file, decoded by ImageMagick.
export function pngRgb(file) {
  const out = execFileSync('convert', [file, '-depth', '8', 'rgb:-'], { maxBuffer: 16 << 20 });
  return new Uint8Array(out.buffer, out.byteOffset, out.length);
}

// The canvas as RGB bytes.
export async function canvasRgb(page) {
  const data = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const rgb = new Array((rgba.length / 4) * 3);
    for (let i = 0, j = 0; i < rgba.length; i += 4) {
      rgb[j++] = rgba[i];
      rgb[j++] = rgba[i + 1];
      rgb[j++] = rgba[i + 2];
    }
    return rgb;
  });
  return Uint8Array.from(data);
}

// Fails with the first differing pixels when two 640 x 480 pictures differ.
export function assertSamePixels(actual, expected, what) {
  assert.equal(actual.length, 640 * 480 * 3, `${what}: not a 640 x 480 picture`);
  assert.equal(expected.length, 640 * 480 * 3, `${what}: the reference is not a 640 x 480 picture`);
  const wrong = [];
  for (let i = 0; i < actual.length; i += 3) {
    if (actual[i] !== expected[i] || actual[i + 1] !== expected[i + 1] || actual[i + 2] !== expected[i + 2]) {
      if (wrong.length < 8) {
        const p = i / 3;
        const hex = (a) => Array.from(a.subarray(i, i + 3), (v) => v.toString(16).padStart(2, '0')).join('');
        wrong.push(`(${p % 640}, ${Math.floor(p / 640)}): ${hex(actual)} instead of ${hex(expected)}`);
      } else {
        wrong.push(null);
      }
    }
  }
  assert.equal(wrong.length, 0, `${what}: ${wrong.length} pixels differ, first ${wrong.filter(Boolean).join(', ')}`);
}

export function temporaryDir() {
  return mkdtempSync(path.join(tmpdir(), 'kiraso-web-'));
}

export { readFileSync };
