// The page around the program: one canvas for the text console and the
// chart, keys and taps, the text mirror for screen readers, and the buttons.
// The program (compiled C++) calls the functions of Module.page; its blocking
// waits are promises that keys, taps and buttons resolve.
'use strict';

Module.page = (() => {
  const Width = 640, Height = 480;
  const CellWidth = 8, CellHeight = 16, TextTop = 40, Rows = 25;
  const CursorFirstRow = 13, CursorLastRow = 14;
  // A VGA text cursor changes every 8 frames at 70 Hz.
  const BlinkMs = 8000 / 70;

  // Keys as the program reads them: code points, and these for keys without one.
  const KeyNone = -1, KeyIgnored = -256, KeyBreak = -257;
  const WaitLine = 0, WaitKey = 1;

  const Palette = [
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF];

  const ViewNamesDe = { frequency: 'relative Häufigkeit', difference: 'Differenz von Kopf und Zahl',
    histogram: 'Histogramm der Endwerte', streaks: 'längste Folgen gleicher Seiten', leads: 'Führung von Kopf' };
  const ViewNamesEn = { frequency: 'relative frequency', difference: 'difference of heads and tails',
    histogram: 'histogram of the final values', streaks: 'longest streaks', leads: 'leads' };
  // The page's own words, in the program's language (?lang=en as --lang=en).
  const english = new URLSearchParams(window.location.search).get('lang') === 'en';
  const words = english ? {
    textScreen: 'Kiraso, text screen',
    rawListOf: (k, total) => `Series ${k} of ${total}`,
    chartOpened: 'Chart opened. ',
    chartDone: (runs, n, low, high, mean, outside, share) =>
      `The chart is complete: ${runs} ${runs === 1 ? 'run' : 'runs'} of n = ${n} throws. Final relative frequency ` +
      `of heads from ${low} to ${high}, mean ${mean}. Outside the 95% band: ${outside} of ${runs} ` +
      `${runs === 1 ? 'run' : 'runs'} (${share} %). Press a key to go on.`,
    view: (name, k, n) => (n > 1 ? `View ${k} of ${n}: ${ViewNamesEn[name] || name}.` : ''),
    defaultUsed: 'The default is used instead.', runOf: (k, n) => `Run ${k} of ${n}`,
    runsTable: 'Table of the runs (CSV)', curvesTable: 'Table of all curve entries (CSV)',
    tooLarge: (mb) => `The table of all curve entries would have more than ${mb} MB; it is not offered.`,
    copied: 'Text copied.', copyFailed: 'Copying is not possible.',
    saved: 'Chart saved.', saveFailed: 'Saving is not possible.', ended: 'Kiraso has ended.',
    svg: 'Chart as SVG', svgRefused: (why) => `Chart as SVG: ${why}`,
    number: (x) => x.toFixed(3), percent: (x) => x.toFixed(2),
  } : {
    textScreen: 'Kiraso, Textbildschirm',
    rawListOf: (k, total) => `Serie ${k} von ${total}`,
    chartOpened: 'Chart geöffnet. ',
    chartDone: (runs, n, low, high, mean, outside, share) =>
      `Der Chart ist fertig: ${runs} ${runs === 1 ? 'Durchlauf' : 'Durchläufe'} mit n = ${n} Würfen. Relative ` +
      `Häufigkeit von Kopf am Ende von ${low} bis ${high}, im Mittel ${mean}. Außerhalb des 95 %-Bands: ` +
      `${outside} von ${runs} ${runs === 1 ? 'Durchlauf' : 'Durchläufen'} (${share} %). Eine Taste geht weiter.`,
    view: (name, k, n) => (n > 1 ? `Ansicht ${k} von ${n}: ${ViewNamesDe[name] || name}.` : ''),
    defaultUsed: 'Es gilt der Standardwert.', runOf: (k, n) => `Durchlauf ${k} von ${n}`,
    runsTable: 'Tabelle der Durchläufe (CSV)', curvesTable: 'Tabelle aller Kurvenwerte (CSV)',
    tooLarge: (mb) => `Die Tabelle aller Kurvenwerte hätte mehr als ${mb} MB; sie wird nicht angeboten.`,
    copied: 'Text kopiert.', copyFailed: 'Kopieren nicht möglich.',
    saved: 'Chart gespeichert.', saveFailed: 'Speichern nicht möglich.', ended: 'Kiraso ist beendet.',
    svg: 'Chart als SVG', svgRefused: (why) => `Chart als SVG: ${why}`,
    number: (x) => x.toFixed(3).replace('.', ','), percent: (x) => x.toFixed(2).replace('.', ','),
  };

  // The controls' own words.
  if (english) {
    document.documentElement.lang = 'en';
    document.title = 'Kiraso 1.oo – coin-throw simulation in the browser';
    [['h1', 'Kiraso 1.oo: a simulation of throwing a coin'],
      ['#copy', 'Copy text'], ['#break', 'Break (Ctrl+C)'], ['#pause', 'Pause (Space)'], ['#resume', 'Go on (Space)'],
      ['#rest', 'Draw the rest (Enter)'], ['label[for=opt-report]', 'Download the report at the end as'], ['label[for=opt-pace]', 'Pace of the chart'],
      ['#opt-pace-note', 'seconds a run, or step: one run a key'], ['#save', 'Save chart'], ['#restart', 'Start again'], ['#show-session', 'Show session'],
      ['label[for=size]', 'Size'], ['#size option[value=fit]', 'fit'], ['#session-title', 'Session'],
      ['#settings summary', 'Settings'], ['label[for=opt-seed]', 'Seed of the random generator'],
      ['#opt-seed-note', 'empty: the time of day'], ['label[for=opt-lang]', 'Language'],
      ['label[for=opt-band]', '95 % band on the chart'], ['label[for=opt-probability]', 'Probability of heads'],
      ['#opt-probability-note', 'empty: 0.5'], ['label[for=opt-save-chart]', 'Download the chart at the end as'],
      ['label[for=opt-curves-csv]', 'Offer a table of all curve entries'], ['#apply', 'Apply and start again'],
      ['label[for=opt-mark-first]', 'Mark the first run at the end'], ['#opt-views legend', 'Views of the chart, in order'],
      ['label[for=opt-show-frequency]', 'relative frequency'], ['label[for=opt-show-difference]', 'difference of heads and tails'],
      ['label[for=opt-show-histogram]', 'histogram of the final values'], ['label[for=opt-show-streaks]', 'longest streaks'],
      ['label[for=opt-show-leads]', 'leads'], ['label[for=opt-stats]', 'Summary of all runs after the chart'], ['label[for=opt-palette]', 'Colours'],
      ['#opt-palette option[value=""]', 'standard'], ['#opt-palette option[value=projector]', 'for a projector'],
      ['#opt-lang option[value=""]', 'Deutsch']].forEach((pair) => {
      document.querySelector(pair[0]).textContent = pair[1];
    });
    document.getElementById('hint').innerHTML =
      'Keys go to Kiraso while the console has the focus. <kbd>Shift</kbd>+<kbd>Tab</kbd> leaves the console for the controls. ' +
      'Access keys: <kbd>Alt</kbd>+<kbd>K</kbd> copy text, <kbd>Alt</kbd>+<kbd>S</kbd> save chart, <kbd>Alt</kbd>+<kbd>N</kbd> start again; ' +
      '<kbd>Ctrl</kbd>+<kbd>C</kbd> breaks off.';
    document.getElementById('console').setAttribute('aria-label', 'Kiraso console');
    document.getElementById('log').setAttribute('aria-label', 'Output of Kiraso');
    document.getElementById('keyboard').setAttribute('aria-label', 'Input for Kiraso');
    document.querySelector('#opt-lang option[value=""]').setAttribute('lang', 'de');
    document.querySelector('#opt-lang option[value=en]').removeAttribute('lang');
    document.getElementById('opt-curves-csv').value = 'kiraso-curves.csv';
    document.getElementById('opt-report').placeholder = 'report.html';
  }

  const canvas = document.getElementById('screen');
  const toolbar = document.getElementById('toolbar');
  const copyButton = document.getElementById('copy');
  const saveButton = document.getElementById('save');
  const svgButton = document.getElementById('save-svg');
  const restartButton = document.getElementById('restart');
  const status = document.getElementById('status');
  const log = document.getElementById('log');
  const session = document.getElementById('session');
  const sessionButton = document.getElementById('show-session');
  const keyboardInput = document.getElementById('keyboard');

  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(Width, Height);
  const rgba = new Uint32Array(image.data.buffer);
  // Colour index -> pixel in the byte order of ImageData (R, G, B, A in memory).
  function colourTable(palette) {
    const table = new Uint32Array(new ArrayBuffer(64));
    const bytes = new Uint8Array(table.buffer);
    palette.forEach((rgb, i) => bytes.set([rgb >> 16, (rgb >> 8) & 255, rgb & 255, 255], i * 4));
    return table;
  }
  const colours = colourTable(Palette);
  // The chart's own colours, as the program gives them with each picture
  // (another palette than the text screen's with --palette=projector).
  let chartColours = colours;
  let chartPalette = Palette;

  const textPixels = new Uint8Array(Width * Height);
  const chartPixels = new Uint8Array(Width * Height);
  let chartShown = false;
  let cursor = null;           // { x, y, colour } of the text cursor, in cells
  let cursorOn = true;
  let ended = false;
  let exitCode = null;
  let presents = 0;
  let runtimeReady = false;
  let endedAt = null;  // performance.now() when the program last ended
  const reducedMotion = window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches;

  // ---- drawing ------------------------------------------------------------

  // The canvas holds the picture at 640 x 480 whenever the screen gives each
  // picture pixel at least one device pixel (the browser enlarges it with
  // crisp pixels); on smaller screens it holds the picture shrunk by the
  // program's own resampling, which keeps every one-pixel line.
  let shrunk = null;  // { width, height, image } while shrunk

  function paint(pixels, x, y, w, h) {
    const table = pixels === chartPixels ? chartColours : colours;
    for (let row = y; row < y + h; ++row) {
      for (let i = row * Width + x, end = i + w; i < end; ++i) rgba[i] = table[pixels[i]];
    }
  }

  function cursorVisible() {
    return !chartShown && cursor && !ended;
  }

  // The colour indices on show: the chart, or the text with its cursor.
  const composed = new Uint8Array(Width * Height);
  function composeView() {
    composed.set(chartShown ? chartPixels : textPixels);
    if (cursorVisible() && cursorOn) {
      const left = cursor.x * CellWidth, top = TextTop + cursor.y * CellHeight;
      for (let row = CursorFirstRow; row <= CursorLastRow; ++row) {
        composed.fill(cursor.colour, (top + row) * Width + left, (top + row) * Width + left + CellWidth);
      }
    }
    return composed;
  }

  function paintShrunk() {
    if (!runtimeReady) return;  // the program's resampling is not there yet
    const out = Module.shrinkPicture(composeView(), shrunk.width, shrunk.height);
    const pixels = new Uint32Array(shrunk.image.data.buffer);
    const table = chartShown ? chartColours : colours;
    for (let i = 0; i < pixels.length; ++i) pixels[i] = table[out[i]];
    context.putImageData(shrunk.image, 0, 0);
  }

  function paintCursor() {
    if (!cursorVisible()) return;
    if (shrunk) {
      paintShrunk();
      return;
    }
    const left = cursor.x * CellWidth, top = TextTop + cursor.y * CellHeight;
    paint(textPixels, left, top, CellWidth, CellHeight);
    if (cursorOn) {
      for (let row = CursorFirstRow; row <= CursorLastRow; ++row) {
        rgba.fill(colours[cursor.colour], (top + row) * Width + left, (top + row) * Width + left + CellWidth);
      }
    }
    context.putImageData(image, 0, 0, left, top, CellWidth, CellHeight);
  }

  function paintAll() {
    if (shrunk) {
      paintShrunk();
      return;
    }
    paint(chartShown ? chartPixels : textPixels, 0, 0, Width, Height);
    context.putImageData(image, 0, 0);
    paintCursor();
  }

  setInterval(() => {
    if (reducedMotion) return;
    cursorOn = !cursorOn;
    paintCursor();
  }, BlinkMs);

  // ---- size ---------------------------------------------------------------

  const controls = document.getElementById('controls');
  const sizeControl = document.getElementById('size');

  // CSS pixels per picture pixel: the largest that fits the window ('fit'),
  // with the controls below it as long as that leaves the picture most of
  // the height (else the controls are scrolled to), or the size chosen.
  function cssScale() {
    const view = window.visualViewport;
    const width = document.documentElement.clientWidth;
    const height = view ? Math.min(view.height, window.innerHeight) : window.innerHeight;
    if (sizeControl.value !== 'fit') return Number(sizeControl.value);
    const alone = Math.min(width / Width, (height - 8) / Height);
    const beside = Math.min(width / Width, (height - 8 - controls.offsetHeight) / Height);
    return beside * Height >= 0.6 * height ? beside : alone;
  }

  function fit() {
    const ratio = window.devicePixelRatio || 1;
    // Device pixels per picture pixel, whole device pixels across.
    const device = Math.max(Math.floor(Width * cssScale() * ratio), 1) / Width;
    let width = Width, height = Height;
    if (device < 1) {
      width = Math.max(Math.floor(Width * device), 1);
      height = Math.max(Math.floor(Height * device), 1);
    }
    const resized = canvas.width !== width || canvas.height !== height;
    if (resized) {
      canvas.width = width;  // which clears it
      canvas.height = height;
      shrunk = width < Width ? { width, height, image: context.createImageData(width, height) } : null;
    }
    canvas.style.width = `${(Width * device) / ratio}px`;
    canvas.style.height = `${(Height * device) / ratio}px`;
    if (resized) paintAll();
    keepPromptInView();
  }

  // With a touch keyboard open only part of the window shows: the prompt's
  // row is scrolled into that part.
  function keepPromptInView() {
    const view = window.visualViewport;
    if (!view || document.activeElement !== keyboardInput || !cursor || chartShown) return;
    const box = canvas.getBoundingClientRect();
    const cellHeight = (box.height / Height) * CellHeight;
    const rowTop = box.top + ((TextTop + cursor.y * CellHeight) / Height) * box.height;
    const visibleTop = view.offsetTop, visibleBottom = view.offsetTop + view.height;
    if (rowTop < visibleTop || rowTop + cellHeight > visibleBottom) {
      window.scrollBy(0, rowTop + cellHeight - visibleBottom + cellHeight);
    }
  }

  window.addEventListener('resize', fit);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', fit);
  sizeControl.addEventListener('change', fit);
  fit();

  // ---- what screen readers hear --------------------------------------------

  // The log grows by the lines that are new since it last grew (a line once
  // the cursor has left it, the cursor's row when the program first waits
  // there), not by
  // the 25 rows on every scroll. A long raw list is summed up as it goes
  // ("Serie 500 von 76500"); opening the chart and its end are announced
  // with what the chart shows.
  const MaxLogEntries = 200;
  const RawListLinesSpelledOut = 5;
  let screenRows = [''];
  let topLine = 0;        // the session's number of the screen's top row
  let throwCount = 0;     // n, once asked
  let doneLine = -1;      // the last line the log has whole
  let partLine = -1, partText = '';  // the cursor's row as far as the log has it
  let lastRawSummary = '';

  function logEntry(text) {
    const entry = document.createElement('p');
    entry.textContent = text;
    log.appendChild(entry);
    while (log.childElementCount > MaxLogEntries) log.firstElementChild.remove();
  }

  function rawListSummary(series) {
    const total = Math.ceil(throwCount / 10);
    return words.rawListOf(series, total);
  }

  // waiting: the program waits for the user, so the cursor's row is said too.
  function growLog(waiting) {
    const cursorLine = topLine + (cursor ? cursor.y : 0);
    const lines = [];
    const rowText = (line) => (screenRows[line - topLine] || '').trim();
    for (let line = Math.max(doneLine + 1, topLine); line < cursorLine; ++line) {
      let text = rowText(line);
      if (line === partLine && text.startsWith(partText)) text = text.slice(partText.length).trim();
      if (text) lines.push(text);
    }
    doneLine = Math.max(doneLine, cursorLine - 1);
    // The cursor's row once, when the program first waits on it (the
    // prompt); what is typed there is said when the line is done.
    if (waiting && cursor && partLine !== cursorLine) {
      const text = rowText(cursorLine);
      if (text) lines.push(text);
      partLine = cursorLine;
      partText = text;
    }
    // A raw list longer than a few lines: where it has got to.
    const rawList = /^Serie (\d+):/;
    const spelledOut = Math.ceil(throwCount / 10) <= RawListLinesSpelledOut;
    let series = null;
    for (const text of lines) {
      const match = spelledOut ? null : rawList.exec(text);
      if (match) {
        series = Number(match[1]);
        continue;
      }
      if (series !== null) flushRaw(series);
      series = null;
      logEntry(text);
    }
    if (series !== null) flushRaw(series);
  }
  function flushRaw(series) {
    const summary = rawListSummary(series);
    if (summary !== lastRawSummary) logEntry(summary);
    lastRawSummary = summary;
  }

  let logTimer = null;
  function growLogSoon() {
    if (logTimer === null) logTimer = setTimeout(() => { logTimer = null; growLog(false); }, 1000);
  }

  function screenText() {
    let rows = screenRows.slice();
    while (rows.length && rows[rows.length - 1] === '') rows.pop();
    return rows.join('\n') + '\n';
  }

  // The whole session, as a terminal's scrollback keeps it.
  function sessionText() {
    if (!runtimeReady) return screenText();
    return UTF8ToString(Module._kiraso_page_session_text());
  }

  // ---- keys ---------------------------------------------------------------

  const queue = [];
  let waiter = null;    // resolves the program's pending key wait
  let waitKind = null;  // WaitLine or WaitKey while the program waits

  function push(key) {
    if (ended) return;
    pacedKey(key);
    if (waiter) {
      const resolve = waiter;
      waiter = null;
      if (chartShown && waitKind === WaitKey) viewKeyWaits = viewsSaid;
      resolve(key);
    } else {
      queue.push(key);
    }
  }

  const ProgramControlKeys = new Set(['a', 'd', 'f', 's']);
  const NamedKeys = { Enter: 13, Backspace: 8, Tab: 9, Escape: 27 };
  const NoKeyPress = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Super', 'Hyper', 'Fn', 'FnLock',
    'CapsLock', 'NumLock', 'ScrollLock', 'Dead', 'Process', 'Unidentified', 'Compose']);

  // The program's key for a key press, or null for keys left to the browser.
  function keyFromEvent(e) {
    if (e.isComposing || NoKeyPress.has(e.key) || e.metaKey) return null;
    if (e.key in NamedKeys) return NamedKeys[e.key];
    if ([...e.key].length === 1) {
      if (e.ctrlKey && !e.altKey) {
        let letter = e.key.toLowerCase();
        if (!(letter >= 'a' && letter <= 'z')) letter = /^Key[A-Z]$/.test(e.code) ? e.code[3].toLowerCase() : '';
        if (letter === 'c') return KeyBreak;
        // The line editor's control keys; the browser keeps the others
        // (Ctrl-L, Ctrl-R, Ctrl-P, Ctrl-V pastes: see the paste handler).
        return ProgramControlKeys.has(letter) ? letter.charCodeAt(0) - 96 : null;
      }
      if (e.altKey && !e.ctrlKey) {
        // The buttons' access keys (Alt with their letter) are the page's.
        const letter = e.key.toLowerCase();
        if (/^[a-z]$/.test(letter) && document.querySelector(`button[accesskey="${letter}"]:not([hidden])`)) return null;
        return KeyIgnored;
      }
      return e.key.codePointAt(0);  // AltGr (Ctrl+Alt on some systems) gives characters too
    }
    return KeyIgnored;  // cursor, function and other named keys
  }

  // Keys go to the program while it runs and the console, the page itself or
  // the touch keyboard's input has the focus; the page's controls keep
  // theirs. Shift-Tab is never the program's: it always leaves the console.
  // Once the program has ended, keys are the page's again.
  const consoleBox = document.getElementById('console');
  function programHasKeys() {
    const at = document.activeElement;
    return !ended && (!at || at === document.body || at === consoleBox || at === keyboardInput);
  }

  window.addEventListener('keydown', (e) => {
    if (!programHasKeys()) return;
    if (e.key === 'Tab' && e.shiftKey) return;
    const key = keyFromEvent(e);
    if (key === null) return;
    // Keys without a code stay the browser's too (F5 reloads, F11 goes full screen).
    if (key !== KeyIgnored) e.preventDefault();
    push(key);
  }, true);

  document.addEventListener('paste', (e) => {
    const text = e.clipboardData ? e.clipboardData.getData('text') : '';
    if (!text) return;
    e.preventDefault();
    for (const ch of text.replace(/\r\n?/g, '\n')) push(ch === '\n' ? 13 : ch.codePointAt(0));
  });

  // A touch keyboard types into the hidden input; what it typed is forwarded
  // as keys and the input kept in step (compositions included).
  let typed = '';
  keyboardInput.addEventListener('input', () => {
    const now = [...keyboardInput.value], before = [...typed];
    let same = 0;
    while (same < now.length && same < before.length && now[same] === before[same]) ++same;
    for (let i = before.length; i > same; --i) push(8);
    for (const ch of now.slice(same)) push(ch === '\n' ? 13 : ch.codePointAt(0));
    typed = keyboardInput.value;
  });
  function clearTyped() {
    keyboardInput.value = '';
    typed = '';
  }

  // A tap on the screen is the key at a key wait and brings up the touch
  // keyboard at a prompt.
  canvas.addEventListener('click', () => {
    if (ended) return;
    if (waitKind === WaitKey) {
      push(13);
    } else {
      keyboardInput.focus({ preventScroll: true });
    }
  });

  // ---- buttons ------------------------------------------------------------

  function setStatus(text) {
    status.textContent = text;
  }

  // A button gives the focus back while the program runs, so that Enter
  // goes to the program again.
  function blurWhileRunning() {
    if (!ended) consoleBox.focus({ preventScroll: true });
  }

  copyButton.addEventListener('click', async () => {
    blurWhileRunning(copyButton);
    const text = sessionText();
    try {
      await navigator.clipboard.writeText(text);
    } catch (error) {
      const area = document.createElement('textarea');
      area.value = text;
      area.className = 'visually-hidden';
      document.body.appendChild(area);
      area.select();
      const copied = document.execCommand('copy');
      area.remove();
      if (!copied) {
        setStatus(words.copyFailed);
        return;
      }
    }
    setStatus(words.copied);
  });

  function offerDownload(blob, name) {
    const url = URL.createObjectURL(blob);
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  // The chart as the program's own PNG: 16 colours indexed, four bits a
  // pixel, the same palette; the browser's CompressionStream gives the
  // deflate stream.
  const crcTable = new Uint32Array(256).map((_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  function pngChunk(type, data) {
    const chunk = new Uint8Array(12 + data.length);
    const view = new DataView(chunk.buffer);
    view.setUint32(0, data.length);
    for (let i = 0; i < 4; ++i) chunk[4 + i] = type.charCodeAt(i);
    chunk.set(data, 8);
    let crc = 0xFFFFFFFF;
    for (let i = 4; i < 8 + data.length; ++i) crc = crcTable[(crc ^ chunk[i]) & 255] ^ (crc >>> 8);
    view.setUint32(8 + data.length, (crc ^ 0xFFFFFFFF) >>> 0);
    return chunk;
  }
  async function indexedPng(pixels, colourValues) {
    const rowBytes = Width / 2;
    const raw = new Uint8Array(Height * (1 + rowBytes));
    for (let y = 0; y < Height; ++y) {
      const row = y * (1 + rowBytes);  // filter type 0 first
      for (let x = 0; x < Width; x += 2) raw[row + 1 + x / 2] = (pixels[y * Width + x] << 4) | (pixels[y * Width + x + 1] & 15);
    }
    const deflated = new Uint8Array(await new Response(new Blob([raw]).stream()
      .pipeThrough(new CompressionStream('deflate'))).arrayBuffer());
    const header = new Uint8Array(13);
    const view = new DataView(header.buffer);
    view.setUint32(0, Width);
    view.setUint32(4, Height);
    header.set([4, 3, 0, 0, 0], 8);  // 4 bits, palette, deflate, no filter choice, no interlace
    const palette = new Uint8Array(48);
    colourValues.forEach((rgb, i) => palette.set([rgb >> 16, (rgb >> 8) & 255, rgb & 255], 3 * i));
    return new Blob([new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]), pngChunk('IHDR', header),
      pngChunk('PLTE', palette), pngChunk('IDAT', deflated), pngChunk('IEND', new Uint8Array(0))], { type: 'image/png' });
  }

  // Offers the chart's pixels as a PNG download named `name`; resolves to
  // whether that worked.
  async function download(pixels, name, colourValues) {
    try {
      offerDownload(await indexedPng(pixels, colourValues), name);
      return true;
    } catch (error) {
      return false;
    }
  }

  saveButton.addEventListener('click', async () => {
    blurWhileRunning(saveButton);
    setStatus(await download(chartPixels, 'kiraso-chart.png', chartPalette) ? words.saved : words.saveFailed);
  });

  // The drawn view as the SVG the program writes for it, made when asked
  // for (a curve view of many runs makes tens of megabytes); the program
  // hands it over through takeSvg.
  let svgName = '', takenSvg = null;
  svgButton.addEventListener('click', () => {
    blurWhileRunning(svgButton);
    takenSvg = null;
    if (Module._kiraso_page_svg_document() !== 0 && takenSvg) {
      offerDownload(new Blob([takenSvg], { type: 'image/svg+xml' }), svgName);
      setStatus(words.saved);
    } else {
      setStatus(words.saveFailed);
    }
    takenSvg = null;
  });
  // Shown with the chart: enabled once a view is drawn, or saying why the
  // chart is not offered as SVG.
  function showSvgButton(shown, refusal) {
    svgButton.hidden = !shown;
    svgButton.disabled = Boolean(refusal);
    svgButton.textContent = refusal ? words.svgRefused(refusal) : words.svg;
    if (!shown && document.activeElement === svgButton) blurWhileRunning();
  }

  // Each table the program wrote, as a button that downloads it.
  const downloads = document.getElementById('downloads');
  const MaxTableBytes = 50 * 1024 * 1024;
  function offerTable(name, bytes) {
    if (bytes === null) {
      const note = document.createElement('p');
      note.textContent = words.tooLarge(MaxTableBytes / (1024 * 1024));
      downloads.appendChild(note);
      return;
    }
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = name === address.get('curves-csv') ? words.curvesTable : words.runsTable;
    button.addEventListener('click', () => {
      offerDownload(new Blob([bytes], { type: 'text/csv' }), name);
      blurWhileRunning();
    });
    downloads.appendChild(button);
  }

  let restartWaiter = null;
  restartButton.addEventListener('click', () => {
    blurWhileRunning(restartButton);
    if (!restartWaiter) return;
    const resolve = restartWaiter;
    restartWaiter = null;
    ended = false;
    exitCode = null;
    queue.length = 0;
    clearTyped();
    restartButton.hidden = true;
    breakButton.hidden = false;
    progress.textContent = '';
    showSession(false);
    tables.clear();
    downloads.textContent = '';
    runsSummary = '';
    doneLine = -1;
    partLine = -1;
    partText = '';
    lastRawSummary = '';
    setStatus('');
    consoleBox.focus({ preventScroll: true });
    resolve();
  });

  Module.onRuntimeInitialized = () => {
    runtimeReady = true;
    paintAll();
  };

  // ---- the series' progress and the keys a touch screen lacks --------------

  // "Durchlauf k von N" beside the console, a few times a second at most.
  const progress = document.getElementById('progress');
  let progressShown = 0;
  function showProgress(run, runs) {
    const now = performance.now();
    if (run < runs && now - progressShown < 250) return;
    progressShown = now;
    progress.textContent = runs > 0 ? words.runOf(Math.max(1, Math.min(run, runs)), runs) : '';
  }
  // The break key, for a screen without Ctrl-C.
  const breakButton = document.getElementById('break');
  breakButton.addEventListener('click', () => {
    push(KeyBreak);
    blurWhileRunning();
  });

  // While a chart is paced (?pace=): pause and go on (Space), and draw the
  // rest at full speed (Enter), as buttons too; they go once the chart is
  // complete.
  const pauseButton = document.getElementById('pause');
  const resumeButton = document.getElementById('resume');
  const restButton = document.getElementById('rest');
  let pacing = false, paused = false;
  function showPacing(on) {
    pacing = on;
    pauseButton.hidden = !on || paused;
    resumeButton.hidden = !on || !paused;
    restButton.hidden = !on;
    if (!on && [pauseButton, resumeButton, restButton].includes(document.activeElement)) blurWhileRunning();
  }
  function pacedKey(key) {
    if (!pacing) return;
    if (key === 32) {
      paused = !paused;
      showPacing(true);
    } else if (key === 13) {
      paused = false;
      showPacing(false);
    }
  }
  [[pauseButton, 32], [resumeButton, 32], [restButton, 13]].forEach((pair) => {
    pair[0].addEventListener('click', () => {
      push(pair[1]);
      if (pacing) (paused ? resumeButton : pauseButton).focus({ preventScroll: true });
    });
  });

  // ---- settings -------------------------------------------------------------

  // The form shows the address's options and writes them back into it; the
  // page starts again with them. Problems the program found with them are
  // listed beside it, with the default used.
  const settingsForm = document.getElementById('settings-form');
  const problems = document.getElementById('settings-problems');
  const address = new URLSearchParams(window.location.search);
  for (const field of settingsForm.elements) {
    if (!field.name || !address.has(field.name)) continue;
    const value = address.get(field.name);
    if (field.name === 'show') field.checked = value.split(',').includes(field.value);
    else if (field.type === 'checkbox') field.checked = value !== '0';
    // A value no choice has keeps the default chosen, as the program uses it.
    else if (field.tagName === 'SELECT' && ![...field.options].some((option) => option.value === value)) continue;
    else field.value = value;
  }
  settingsForm.addEventListener('submit', (e) => {
    e.preventDefault();
    const next = new URLSearchParams(window.location.search);
    // Checkboxes of one name (the views) make one list.
    const values = new Map();
    for (const field of settingsForm.elements) {
      if (!field.name) continue;
      const value = field.type === 'checkbox' ? (field.checked ? field.value : '') : field.value.trim();
      if (!values.has(field.name)) values.set(field.name, []);
      if (value) values.get(field.name).push(value);
    }
    values.forEach((list, name) => {
      if (list.length) next.set(name, list.join(','));
      else next.delete(name);
    });
    window.location.search = next.toString();
  });
  function optionProblem(name, message) {
    const item = document.createElement('li');
    item.textContent = `${message}. ${words.defaultUsed}`;
    problems.appendChild(item);
    document.getElementById('settings').open = true;
  }

  // ---- the session ----------------------------------------------------------

  const sessionBox = document.getElementById('session-box');
  function showSession(shown) {
    if (shown) session.textContent = sessionText();
    sessionBox.hidden = !shown;
    sessionButton.setAttribute('aria-expanded', String(shown));
    sessionButton.textContent = english ? (shown ? 'Hide session' : 'Show session')
      : (shown ? 'Sitzung ausblenden' : 'Sitzung zeigen');
  }
  sessionButton.addEventListener('click', () => {
    showSession(sessionBox.hidden);
    blurWhileRunning();
  });

  // ---- the counting table ---------------------------------------------------

  // Long series count by a table of the generator's whole cycle; the page
  // builds it in steps of about a frame while the program waits for the
  // user, so that it is there when the series begins.
  let tableBuilt = false, tableStepping = false;
  function buildTableWhileWaiting() {
    if (tableBuilt || tableStepping || !runtimeReady) return;
    tableStepping = true;
    const step = () => {
      if (waitKind === null || ended || chartShown) {
        tableStepping = false;
        return;
      }
      tableBuilt = Module._kiraso_page_build_table() !== 0;
      if (tableBuilt) tableStepping = false;
      else setTimeout(step, 0);
    };
    setTimeout(step, 0);
  }

  // ---- tables ---------------------------------------------------------------

  const tables = new Map();
  let runsSummary = '';
  // The views the address asks for, in order, and how many were said.
  const views = (address.get('show') || 'frequency').split(',').map((name) => name.trim()).filter(Boolean);
  let viewsSaid = 0, viewKeyWaits = 0, chartLabel = '';

  let kopfProbability = 0.5;  // the coin as it is thrown, T / 2^32

  // The description of a finished series from the runs' table (run,throws,
  // kopf,zahl,relative_kopf,relative_zahl, with --stats each run's statistics
  // after them). A run is outside the 95 % band when its final frequency is
  // further than 1.96 sigma from p, counted in the same doubles as the
  // series' summary screen.
  function summariseRuns(csv) {
    const [header, ...body] = csv.split('\r\n');
    const rows = body.filter(Boolean).map((row) => row.split(','));
    if (!rows.length || !header.startsWith('run,throws,kopf,zahl,')) return '';
    const n = Number(rows[0][1]);
    const p = kopfProbability;
    const sigma = Math.sqrt(p * (1 - p) / n);
    let low = Infinity, high = -Infinity, sum = 0, outside = 0;
    for (const row of rows) {
      const kopf = Number(row[2]) / n;
      low = Math.min(low, kopf);
      high = Math.max(high, kopf);
      sum += kopf;
      if (Math.abs(kopf - p) > 1.96 * sigma) ++outside;
    }
    return words.chartDone(rows.length, n, words.number(low), words.number(high), words.number(sum / rows.length),
                           outside, words.percent(100 * outside / rows.length));
  }

  // ---- what the program calls ---------------------------------------------

  return {
    showText(pixels, x, y, colour, rows, top, throws) {
      textPixels.set(pixels);
      cursor = { x, y, colour };
      cursorOn = true;
      screenRows = rows.split('\n');
      topLine = top;
      throwCount = throws;
      growLogSoon();
      ++presents;
      if (!chartShown) paintAll();
    },

    showChart(pixels, palette, run, runs) {
      showProgress(run, runs);
      chartPixels.set(pixels);
      if (palette) {
        chartColours = colourTable(palette);
        chartPalette = palette;
      }
      ++presents;
      if (chartShown) paintAll();
    },

    setChart(shown, label, probability, svgRefusal) {
      chartShown = shown;
      kopfProbability = probability;
      showSvgButton(shown && Boolean(svgRefusal), svgRefusal);
      growLog(false);
      if (shown) logEntry(words.chartOpened + label);
      chartLabel = label;
      paused = false;
      showPacing(shown && address.has('pace'));
      viewsSaid = 0;
      viewKeyWaits = 0;
      canvas.setAttribute('aria-label', shown ? label : words.textScreen);
      saveButton.hidden = !shown;
      if (!shown && document.activeElement === saveButton) blurWhileRunning();
      paintAll();
    },

    waitKey(timeoutMs, kind) {
      if (queue.length) return Promise.resolve(queue.shift());
      if (timeoutMs === 0) return Promise.resolve(KeyNone);
      if (chartShown && kind === WaitKey && timeoutMs < 0 && viewsSaid === viewKeyWaits) {
        showPacing(false);
        // Each view of the chart waits for a key once it is drawn: said with
        // what the series gave.
        const view = views[viewsSaid] || views[0];
        const text = `${words.view(view, viewsSaid + 1, views.length)} ${runsSummary}`.trim();
        ++viewsSaid;
        logEntry(text);
        canvas.setAttribute('aria-label', `${chartLabel} ${text}`);
      } else if (!chartShown) {
        growLog(true);
      }
      waitKind = kind;
      if (!chartShown) buildTableWhileWaiting();
      return new Promise((resolve) => {
        let timer = null;
        waiter = (key) => {
          if (timer !== null) clearTimeout(timer);
          waitKind = null;
          if (key === 13) clearTyped();
          resolve(key);
        };
        if (timeoutMs > 0) {
          timer = setTimeout(() => {
            waiter = null;
            waitKind = null;
            resolve(KeyNone);
          }, timeoutMs);
        }
      });
    },

    // True once Ctrl-C was pressed, taking that key alone from the queue.
    takeBreak() {
      const at = queue.indexOf(KeyBreak);
      if (at < 0) return false;
      queue.splice(at, 1);
      return true;
    },

    // Lets the page draw and handle input during long work: a message task,
    // which, unlike a zero timeout, is not slowed down when repeated.
    yieldToPage() {
      return new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          channel.port1.close();
          resolve();
        };
        channel.port2.postMessage(null);
      });
    },

    // A table the program wrote: offered for download; the runs' table also
    // gives the spread of the runs for the chart's description.
    optionProblem,

    // The chart as the page's PNG bytes (for the report), or null.
    async pngBytes(pixels, palette) {
      try {
        return new Uint8Array(await (await indexedPng(pixels, palette)).arrayBuffer());
      } catch (error) {
        return null;
      }
    },

    // A document made of the chart (its SVG, the report), as the program writes it.
    saveBytes(name, bytes) {
      const type = /\.svg$/i.test(name) ? 'image/svg+xml' : /\.html$/i.test(name) ? 'text/html' : 'application/octet-stream';
      offerDownload(new Blob([bytes], { type }), name);
    },

    // Whether the view on the canvas is drawn and can be had as SVG, under `name`.
    offerSvg(offered, name) {
      svgName = name;
      showSvgButton(offered, '');
    },
    takeSvg(bytes) {
      takenSvg = bytes;
    },

    table(name, bytes) {
      tables.set(name, bytes);
      offerTable(name, bytes);
      if (bytes) runsSummary = summariseRuns(new TextDecoder().decode(bytes)) || runsSummary;
    },

    ended(code) {
      growLog(true);
      endedAt = performance.now();
      ended = true;
      exitCode = code;
      waitKind = null;
      queue.length = 0;
      paintAll();
      restartButton.hidden = false;
      breakButton.hidden = true;
      showSession(true);
      setStatus(words.ended);
    },

    // The finished chart as ?save-chart= asks for it, like --save-chart.
    saveChart(pixels, name, palette) {
      return download(pixels, name, palette || Palette);
    },

    waitRestart() {
      return new Promise((resolve) => { restartWaiter = resolve; });
    },

    // For tests and scripts: what the program is doing.
    state() {
      return {
        waiting: ended ? 'ended' : waitKind === WaitLine ? 'line' : waitKind === WaitKey ? 'key' : null,
        exitCode, chart: chartShown, presents, queued: queue.length, text: screenText(), tableBuilt, endedAt, module: Module.wasmKind,
        cursor: cursor && !chartShown && !ended ? { x: cursor.x, y: cursor.y } : null,
      };
    },
  };
})();

// The program's shrink of a picture (colour indices) to width x height.
Module.shrinkPicture = (pixels, width, height) => {
  const input = Module._kiraso_page_shrink_input();
  HEAPU8.set(pixels, input);
  const output = Module._kiraso_page_shrink(width, height);
  return HEAPU8.subarray(output, output + width * height);
};

// The module for this browser: the program with SIMD128 where the browser
// has it, else the same program built without it (Module.scalarWasm, carried
// deflated in this page too), under the same glue: both have the same imports
// and exports.
// A module of one function returning a 128-bit vector: valid only where SIMD is.
const SimdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 0x7b, 3, 2, 1, 0, 10, 8, 1, 6, 0, 0x41,
  0, 0xfd, 0x0f, 0x0b]);
// A raw deflate stream (RFC 1951) inflated: the scalar module is carried
// deflated, and the browsers that take it have no DecompressionStream.
function inflateRaw(input) {
  const LengthBase = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163,
    195, 227, 258];
  const LengthExtra = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0];
  const DistanceBase = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049,
    3073, 4097, 6145, 8193, 12289, 16385, 24577];
  const DistanceExtra = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13];
  const CodeOrder = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15];
  let out = new Uint8Array(input.length * 3);
  let size = 0, at = 0, held = 0, heldBits = 0;
  const bits = (n) => {
    while (heldBits < n) {
      if (at >= input.length) throw new Error('deflate stream ends early');
      held |= input[at++] << heldBits;
      heldBits += 8;
    }
    const value = held & ((1 << n) - 1);
    held >>>= n;
    heldBits -= n;
    return value;
  };
  const room = (n) => {
    if (size + n <= out.length) return;
    const larger = new Uint8Array(Math.max(2 * out.length, size + n));
    larger.set(out.subarray(0, size));
    out = larger;
  };
  // A canonical Huffman code from its code lengths: counts per length and
  // the symbols in code order.
  const code = (lengths) => {
    const counts = new Uint16Array(16);
    lengths.forEach((length) => { ++counts[length]; });
    counts[0] = 0;
    const next = new Uint16Array(16);
    for (let length = 1; length < 16; ++length) next[length] = next[length - 1] + counts[length - 1];
    const symbols = new Uint16Array(lengths.length);
    lengths.forEach((length, symbol) => { if (length) symbols[next[length]++] = symbol; });
    return { counts, symbols };
  };
  const decode = (huffman) => {
    let value = 0, first = 0, index = 0;
    for (let length = 1; length < 16; ++length) {
      value |= bits(1);
      const count = huffman.counts[length];
      if (value - first < count) return huffman.symbols[index + value - first];
      index += count;
      first = (first + count) << 1;
      value <<= 1;
    }
    throw new Error('bad deflate code');
  };
  let fixed = null;
  for (let last = 0; !last;) {
    last = bits(1);
    const type = bits(2);
    if (type === 0) {
      held = 0;  // the rest of the byte
      heldBits = 0;
      const length = input[at] | (input[at + 1] << 8);
      at += 4;
      room(length);
      out.set(input.subarray(at, at + length), size);
      size += length;
      at += length;
      continue;
    }
    let literals, distances;
    if (type === 1) {
      if (!fixed) {
        const lengths = [];
        for (let s = 0; s < 288; ++s) lengths.push(s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8);
        fixed = { literals: code(lengths), distances: code(new Array(30).fill(5)) };
      }
      ({ literals, distances } = fixed);
    } else if (type === 2) {
      const literalCount = bits(5) + 257, distanceCount = bits(5) + 1, codeCount = bits(4) + 4;
      const codeLengths = new Array(19).fill(0);
      for (let i = 0; i < codeCount; ++i) codeLengths[CodeOrder[i]] = bits(3);
      const lengthCode = code(codeLengths);
      const lengths = [];
      while (lengths.length < literalCount + distanceCount) {
        const symbol = decode(lengthCode);
        if (symbol < 16) {
          lengths.push(symbol);
        } else {
          const repeated = symbol === 16 ? lengths[lengths.length - 1] : 0;
          let times = symbol === 16 ? 3 + bits(2) : symbol === 17 ? 3 + bits(3) : 11 + bits(7);
          while (times--) lengths.push(repeated);
        }
      }
      literals = code(lengths.slice(0, literalCount));
      distances = code(lengths.slice(literalCount));
    } else {
      throw new Error('bad deflate block');
    }
    for (;;) {
      const symbol = decode(literals);
      if (symbol < 256) {
        room(1);
        out[size++] = symbol;
      } else if (symbol === 256) {
        break;
      } else {
        const i = symbol - 257;
        const length = LengthBase[i] + bits(LengthExtra[i]);
        const d = decode(distances);
        const distance = DistanceBase[d] + bits(DistanceExtra[d]);
        room(length);
        for (let k = 0; k < length; ++k, ++size) out[size] = out[size - distance];
      }
    }
  }
  return out.subarray(0, size);
}

Module.instantiateWasm = (imports, receive) => {
  const simd = WebAssembly.validate(SimdProbe) || !Module.scalarWasm;
  Module.wasmKind = simd ? 'simd' : 'scalar';
  const binary = simd ? getBinaryPromise()
    : Promise.resolve().then(() => inflateRaw(Uint8Array.from(atob(Module.scalarWasm), (c) => c.charCodeAt(0))));
  binary.then((bytes) => WebAssembly.instantiate(bytes, imports))
    .then((result) => receive(result.instance, result.module), (error) => abort(error));
  return {};
};

// A browser that cannot run the program says why instead of showing a black
// page: WebAssembly switched off or blocked (by a policy, say).
Module.onAbort = () => {
  const english = new URLSearchParams(window.location.search).get('lang') === 'en';
  let reason;
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    reason = english ? 'WebAssembly is switched off or blocked in it. Allow WebAssembly for this page, or open it in another browser.'
      : 'WebAssembly ist darin ausgeschaltet oder gesperrt. Erlauben Sie WebAssembly für diese Seite, oder öffnen Sie sie in einem anderen Browser.';
  } else {
    reason = english ? 'it refused to start the program\'s WebAssembly (blocked by a setting or a policy).'
      : 'er hat das WebAssembly des Programms nicht gestartet (gesperrt durch eine Einstellung oder eine Richtlinie).';
  }
  document.getElementById('status').textContent =
    (english ? 'Kiraso cannot run in this browser: ' : 'Kiraso kann in diesem Browser nicht laufen: ') + reason;
};
