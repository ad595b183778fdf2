// The page around the converter: it takes files, hands them to the worker that runs the
// converter, and shows what the command line would say, each side as a picture and a listing,
// and the other layout as a download. Nothing leaves the machine.
'use strict';

const kSvg = 'http://www.w3.org/2000/svg';
// How many times the magnified stretch under a side's bar enlarges it.
const kZoom = 32;
// The narrowest a piece is drawn in the magnified stretch, in CSS pixels: what a finger can tap.
const kTapPixels = 24;

// How each piece of a side's picture looks: a colour from a palette that colour-blind readers
// can tell apart, and a pattern besides, so that colour is never the only sign.
const kVisuals = {
  'image-header': { color: '#6b6b6b', mark: 'none', ja: 'MGD1形式のヘッダ', en: 'MGD1 header' },
  'disk-info': { color: '#e69f00', mark: 'none', ja: 'ディスク情報ブロック', en: 'disk information block' },
  'file-count': { color: '#56b4e9', mark: 'dots', ja: 'ファイル数ブロック', en: 'file count block' },
  'file-header': { color: '#009e73', mark: 'stripes', ja: 'ファイルヘッダブロック', en: 'file header block' },
  'file-data': { color: '#0072b2', mark: 'none', ja: 'ファイルデータブロック', en: 'file data block' },
  'extra-header': { color: '#f0e442', mark: 'stripes', ja: '追加ファイルのヘッダブロック', en: 'extra file header block' },
  'extra-data': { color: '#f0e442', mark: 'none', ja: '追加ファイルのデータブロック', en: 'extra file data block' },
  trailer: { color: '#cc79a7', mark: 'none', ja: 'ブロックの後の2バイト', en: 'block trailer' },
  crc: { color: '#cc79a7', mark: 'dots', ja: 'ブロックの CRC', en: 'block CRC' },
  'crc-wrong': { color: '#d55e00', mark: 'cross', ja: '正しくない CRC', en: 'wrong CRC' },
  'dropped-file': { color: '#bdbdbd', mark: 'cross', ja: '変換されないファイル', en: 'file no conversion carries' },
  dropped: { color: '#d55e00', mark: 'hatch', ja: '変換されないデータ', en: 'data a conversion drops' },
  fill: { color: '#f6f6f6', mark: 'none', ja: 'ゼロの埋め', en: 'zero fill' },
  absent: { color: '#ffffff', mark: 'grid', ja: 'ファイルの終わりの後', en: 'past the end of the file' },
};

// The page's own line for a run that the converter could not finish at all.
const kPageFailed = 'このページでは処理できませんでした (the page could not finish this): ';

// The listing's columns in English, beside the tool's own names for them.
// Which look a piece takes, by its kind and what a conversion does with it.
function visualOf(kind, role, wrong = false) {
  if (kind === 'crc' && wrong) return 'crc-wrong';
  if (kind === 'file-header' || kind === 'file-data') {
    if (role === 'extra') return kind === 'file-header' ? 'extra-header' : 'extra-data';
    if (role === 'dropped') return 'dropped-file';
  }
  return kind;
}

function el(tag, attrs = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attrs)) {
    if (key === 'text') node.textContent = value;
    else if (value !== false && value !== undefined) node.setAttribute(key, value === true ? '' : value);
  }
  for (const child of children) if (child !== null) node.append(child);
  return node;
}

function svgEl(tag, attrs = {}) {
  const node = document.createElementNS(kSvg, tag);
  for (const [key, value] of Object.entries(attrs)) node.setAttribute(key, value);
  return node;
}

// A label in Japanese with its English beside it, each in its language and a space apart, so
// that a name read from it does not run the two together.
function bilingual(ja, en) {
  return el('span', {}, el('span', { lang: 'ja', text: ja }), ' ', el('span', { class: 'en', lang: 'en', text: en }));
}

// The patterns every picture and the legend fill their pieces with, once for the page.
function addPatterns() {
  const svg = svgEl('svg', { width: 0, height: 0, 'aria-hidden': 'true', style: 'position:absolute' });
  const defs = svgEl('defs');
  for (const [name, look] of Object.entries(kVisuals)) {
    const pattern = svgEl('pattern', { id: 'p-' + name, width: 8, height: 8, patternUnits: 'userSpaceOnUse' });
    pattern.append(svgEl('rect', { width: 8, height: 8, fill: look.color }));
    const ink = { stroke: 'rgba(0,0,0,0.55)', 'stroke-width': 1.5, fill: 'none' };
    if (look.mark === 'stripes') pattern.append(svgEl('path', { d: 'M-2,2 l4,-4 M0,8 l8,-8 M6,10 l4,-4', ...ink }));
    if (look.mark === 'hatch') pattern.append(svgEl('path', { d: 'M-2,6 l4,4 M0,0 l8,8 M6,-2 l4,4', ...ink }));
    if (look.mark === 'cross')
      pattern.append(svgEl('path', { d: 'M0,8 l8,-8 M0,0 l8,8', ...ink, stroke: 'rgba(0,0,0,0.6)' }));
    if (look.mark === 'dots') pattern.append(svgEl('circle', { cx: 4, cy: 4, r: 1.6, fill: 'rgba(0,0,0,0.6)' }));
    if (look.mark === 'grid') pattern.append(svgEl('path', { d: 'M0,0 h8 M0,0 v8', ...ink, 'stroke-dasharray': '2 2' }));
    defs.append(pattern);
  }
  svg.append(defs);
  document.body.prepend(svg);
}

// The worker, made from the script the page holds, so that the page works opened from disk.
const worker = new Worker(
  URL.createObjectURL(new Blob([document.getElementById('worker-source').textContent], { type: 'text/javascript' })),
);
const pending = new Map();
let nextRequest = 1;
// Why the worker stopped, once it has: every request waiting then, and every one after, fails
// with it, so that no section waits for an answer that never comes.
let workerStopped = null;
worker.onmessage = ({ data }) => {
  const answer = pending.get(data.request);
  if (answer === undefined) return; // a request that waits for nothing
  pending.delete(data.request);
  if (data.error) answer.reject(new Error(data.error));
  else answer.resolve(data);
};
function stopWorker(why) {
  workerStopped = new Error('the converter stopped (' + why + ')');
  for (const answer of pending.values()) answer.reject(workerStopped);
  pending.clear();
}
worker.onerror = (event) => {
  event.preventDefault();
  stopWorker(event.message || 'its worker ended');
};
worker.onmessageerror = () => stopWorker('an answer could not be read');

function ask(message) {
  if (workerStopped) return Promise.reject(workerStopped);
  const request = nextRequest++;
  return new Promise((resolve, reject) => {
    pending.set(request, { resolve, reject });
    worker.postMessage({ ...message, request });
  });
}

const bases = []; // in the order given: { id, file, section, inspected, urls }
let nextBase = 1;

// Each layout's extension.
const kExtensions = { fds: '.fds', mgd1: '.mgd', qd: '.qd' };

// The layout a base of `layout` is written in without one asked for, as the tool writes it.
function defaultTarget(layout) {
  return layout === 'mgd1' || layout === 'qd' ? 'fds' : 'mgd1';
}

// The layout other than its own and its default that a base of `layout` can be written in.
function otherTarget(layout) {
  const own = layout === 'fds-headerless' ? 'fds' : layout;
  return Object.keys(kExtensions).find((target) => target !== own && target !== defaultTarget(layout));
}

// The download's name: the base's, with the extension of the layout written, `target`, and the
// side's number where the base holds several.
function outputName(name, target, side, sides) {
  const dot = name.lastIndexOf('.');
  const stem = dot > 0 ? name.slice(0, dot) : name;
  return stem + (sides > 1 ? '-' + side : '') + kExtensions[target];
}

function hex(n, digits = 4) {
  return n.toString(16).padStart(digits, '0');
}

// Console lines as the console shows them, a list in a box; `failed` marks a run that gave
// nothing, which the box announces at once. Any other outcome is spoken by its section's status
// region, there from the start (announce).
function consoleLines(lines, failed, role, glosses = []) {
  const announce = failed && role !== 'notes' ? 'alert' : false;
  const list = el('ol', { class: 'console ' + role });
  lines.forEach((line, i) => {
    // The tool's own line, and beside it what it says in English.
    const gloss = glosses[i] ? el('span', { class: 'en', lang: 'en', text: glosses[i] }) : null;
    list.append(el('li', { class: failed ? 'failed' : false }, el('span', { class: 'ja', text: line }), gloss));
  });
  return el('div', { class: 'outcome ' + role, role: announce }, list);
}

function downloadLink(bytes, name) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  const link = el('a', { class: 'download', href: url, download: name });
  link.append(bilingual('ダウンロード', 'Download'), ' ', el('code', { text: name }));
  return { link, url };
}

// The listing's row of a file, as a sentence for the piece's caption.
function rowText(columns, row) {
  const cells = [row.number, row.id, row.name, row.kind, row.address, row.length, row.marks.join(' ')];
  return cells
    .map((cell, i) => (cell ? columns[i] + ' ' + cell : ''))
    .filter((cell) => cell)
    .join('　');
}

// The bar of a side's pieces, `length` bytes wide, a rectangle for each.
function bar(pieces, length) {
  const svg = svgEl('svg', {
    class: 'bar',
    tabindex: 0,
    // A slider over the pieces: the arrow keys move it, and each piece reached is its value.
    role: 'slider',
    'aria-orientation': 'horizontal',
    'aria-valuemin': 0,
    'aria-valuemax': pieces.length - 1,
    'aria-valuenow': 0,
    'aria-valuetext': '',
    'aria-label': '面の図（矢印キーで各部分へ）', 'aria-description': 'Picture of the side: arrow keys move between its pieces',
  });
  pieces.forEach((piece, index) => {
    const visual = visualOf(piece.kind, piece.role, piece.wrong);
    svg.append(svgEl('rect', {
      x: ((100 * piece.start) / length).toFixed(5) + '%',
      width: ((100 * piece.size) / length).toFixed(5) + '%',
      y: 0,
      height: '100%',
      fill: 'url(#p-' + visual + ')',
      'data-kind': piece.kind,
      'data-start': piece.start,
      'data-length': piece.size,
      'data-visual': visual,
      'data-row': piece.row,
      'data-index': index,
      ...(piece.kind === 'crc' ? { 'data-stored': piece.stored, 'data-computed': piece.computed } : {}),
    }));
  });
  return svg;
}

// The index of the piece that holds byte `offset`; the pieces stand in order of their start.
function pieceAt(pieces, offset) {
  let low = 0;
  let high = pieces.length - 1;
  while (low < high) {
    const mid = (low + high + 1) >> 1;
    if (pieces[mid].start <= offset) low = mid;
    else high = mid - 1;
  }
  return low;
}

// The legend of the looks that the pieces take, each once, in the order they first appear.
function legendOf(pieces) {
  const legend = el('ul', { class: 'legend', 'aria-label': '凡例', 'aria-description': 'Legend' });
  for (const visual of new Set(pieces.map((piece) => visualOf(piece.kind, piece.role, piece.wrong)))) {
    const swatch = svgEl('svg', { 'aria-hidden': 'true' });
    swatch.append(svgEl('rect', { width: '100%', height: '100%', fill: `url(#p-${visual})` }));
    legend.append(el('li', {}, swatch, bilingual(kVisuals[visual].ja, kVisuals[visual].en)));
  }
  return legend;
}

// The side's picture: its pieces drawn to scale along one bar, each told in words when pointed
// at, tapped, or reached with the arrow keys.
function picture(side, columns, table, read, keep) {
  const box = el('div', { class: 'picture' });
  const length = Math.max(side.length, 1);
  const pieces = side.pieces.map(([kind, start, size, row, role, wrong, stored, computed]) => ({ kind, start, size, row, role, wrong, stored, computed }));
  const svg = bar(pieces, length);
  const marker = svgEl('rect', { class: 'marker', y: 1, height: '95%', width: 0, visibility: 'hidden' });
  svg.append(marker);
  const caption = el('p', { class: 'piece-info', 'aria-live': 'polite' });
  caption.textContent = 'バーを指すと各部分を示します。Point at the bar to see each piece.';
  let current = -1;

  const rows = table.querySelectorAll('tbody tr');
  function light(row) {
    for (const tr of table.querySelectorAll('tr.lit')) tr.classList.remove('lit');
    for (const rect of svg.querySelectorAll('rect.lit')) rect.classList.remove('lit');
    if (row < 0) return;
    rows[row]?.classList.add('lit');
    for (const rect of svg.querySelectorAll(`rect[data-row="${row}"]`)) rect.classList.add('lit');
    if (rows[row]) reveal(rows[row]);
  }
  // Scrolls the listing's box, and it alone, so that the lit row stands in view below the
  // headings that stay at its top.
  function reveal(tr) {
    const box = tr.closest('.table-box');
    if (!box) return;
    const shown = box.getBoundingClientRect();
    const at = tr.getBoundingClientRect();
    const heading = box.querySelector('thead')?.getBoundingClientRect().height ?? 0;
    if (at.top < shown.top + heading) box.scrollTop -= shown.top + heading - at.top;
    else if (at.bottom > shown.bottom) box.scrollTop += at.bottom - shown.bottom;
  }
  // A magnified stretch around the piece shown, where pieces too thin for the bar can be seen
  // and tapped: magnified until each piece in it is a tap wide, up to single bytes.
  const zoom = svgEl('svg', { class: 'zoom', 'aria-hidden': 'true' });
  const zoomScale = el('div', { class: 'scale', 'aria-hidden': 'true' }, el('span'), el('span'));
  const widest = Math.max(length / kZoom, 1);
  let span = widest;
  let windowStart = 0;
  const percent = (bytes, whole) => ((100 * bytes) / whole).toFixed(5) + '%';
  // The stretch around `piece`: its middle, or for a piece longer than the stretch its end, so that
  // the next piece is in it too.
  function placeWindow(piece, bytes) {
    const center = piece.size > bytes ? piece.start + piece.size : piece.start + piece.size / 2;
    return Math.min(Math.max(0, center - bytes / 2), Math.max(0, length - bytes));
  }
  // Magnified so that the piece shown and those on either side of it are each a tap wide.
  function fitWindow(index) {
    // A little under its drawn width, so that rounding never leaves a piece short of a tap.
    const pixels = 0.95 * (zoom.getBoundingClientRect().width || 1000);
    const near = pieces.slice(Math.max(0, index - 1), index + 2);
    const thinnest = Math.min(...near.map((piece) => piece.size));
    span = Math.min(widest, Math.max(pixels / kTapPixels, (thinnest * pixels) / kTapPixels));
    windowStart = placeWindow(pieces[index], span);
  }
  function drawZoom() {
    const windowEnd = windowStart + span;
    zoom.replaceChildren();
    for (let i = indexAt(windowStart); i < pieces.length && pieces[i].start < windowEnd; ++i) {
      const piece = pieces[i];
      const from = Math.max(piece.start, windowStart);
      const to = Math.min(piece.start + piece.size, windowEnd);
      const rect = svgEl('rect', {
        x: percent(from - windowStart, span),
        width: percent(to - from, span),
        y: 0,
        height: '100%',
        fill: `url(#p-${visualOf(piece.kind, piece.role, piece.wrong)})`,
        'data-index': i,
      });
      if (i === current) rect.classList.add('lit');
      zoom.append(rect);
    }
    zoomScale.firstChild.textContent = '0x' + hex(Math.floor(windowStart));
    zoomScale.lastChild.textContent = '0x' + hex(Math.ceil(windowEnd)) + '（×' + Math.round(length / span) + '）';
  }
  function show(index, recentre = true) {
    current = index;
    const piece = pieces[index];
    const look = kVisuals[visualOf(piece.kind, piece.role, piece.wrong)];
    const end = piece.start + piece.size - 1;
    // A QD block's CRC as the side holds it and as its block gives it.
    const crc = piece.kind === 'crc' ? `　CRC ${hex(piece.stored)}（計算 computed ${hex(piece.computed)}）` : '';
    caption.textContent =
      `${look.ja} (${look.en})　0x${hex(piece.start)}–0x${hex(end)}（${piece.size} バイト bytes）${crc}` +
      (piece.row >= 0 ? '\n' + rowText(columns, side.rows[piece.row]) : '');
    svg.setAttribute('aria-valuenow', index);
    svg.setAttribute('aria-valuetext', caption.textContent);
    marker.setAttribute('x', percent(piece.start, length));
    marker.setAttribute('width', Math.max((100 * piece.size) / length, 0.3).toFixed(5) + '%');
    marker.setAttribute('visibility', 'visible');
    light(piece.row);
    bytes.show(piece);
    saveData.replaceChildren(saveButton(piece.row));
    if (recentre) {
      fitWindow(index);
      drawZoom();
    }
    for (const rect of zoom.children) rect.classList.toggle('lit', Number(rect.dataset.index) === index);
  }
  const indexAt = (offset) => pieceAt(pieces, offset);
  // The byte under `clientX` of `bar`, which shows `whole` bytes from `from`.
  function offsetAt(bar, clientX, from, whole) {
    const box = bar.getBoundingClientRect();
    return from + ((clientX - box.left) / box.width) * whole;
  }
  for (const type of ['pointermove', 'pointerdown']) {
    svg.addEventListener(type, (e) => show(indexAt(offsetAt(svg, e.clientX, 0, length))));
    zoom.addEventListener(type, (e) => show(indexAt(offsetAt(zoom, e.clientX, windowStart, span)), false));
  }
  // A piece chosen by a tap brings its bytes into view: on a phone they stand far below the bar.
  for (const target of [svg, zoom])
    target.addEventListener('pointerup', async (e) => {
      if (e.pointerType === 'mouse') return;
      await bytes.drawn();
      bytes.box.scrollIntoView({ block: 'nearest' });
    });
  svg.addEventListener('keydown', (e) => {
    const moves = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 };
    if (e.key in moves) show(Math.min(pieces.length - 1, Math.max(0, current + moves[e.key])));
    else if (e.key === 'Home') show(0);
    else if (e.key === 'End') show(pieces.length - 1);
    else return;
    e.preventDefault();
  });
  // A row chooses its file's piece when it is chosen, by a click, a tap, Enter or Space; not as
  // focus or the pointer passes it on the way elsewhere, which would lose the piece chosen.
  rows.forEach((tr, row) => {
    const first = pieces.findIndex((piece) => piece.row === row);
    const pick = () => first >= 0 && show(first);
    tr.addEventListener('click', pick);
    tr.addEventListener('keydown', (e) => {
      if (e.key !== 'Enter' && e.key !== ' ') return;
      pick();
      e.preventDefault();
    });
  });

  // The data of the file of row `row`, saved on its own as the bytes the listing places there.
  const saveData = el('p', { class: 'save-data' });
  function saveButton(row) {
    const label = bilingual('このファイルのデータを保存', "Save this file's data");
    // Shown, but not to be pressed, until a file's piece is chosen.
    if (row < 0) return el('button', { type: 'button', disabled: true }, label);
    const file = side.rows[row];
    const button = el('button', { type: 'button' }, label, ' ', el('code', { text: file.dataName }));
    button.addEventListener('click', async () => {
      const { bytes } = await read(file.dataOffset, file.dataLength);
      const { link, url } = downloadLink(bytes, file.dataName);
      keep(url);
      button.replaceWith(link);
      link.focus();
    });
    return button;
  }
  // The bytes lead back to the picture and the listing: their own keys move the piece shown.
  const bytes = hexView(side, read, (by) => show(Math.min(pieces.length - 1, Math.max(0, current + by))));

  // Both scales give offsets from the side's first byte in hex, 0x-marked, as the bytes do.
  svg.dataset.length = side.length;
  const scale = el('div', { class: 'scale', 'aria-hidden': 'true' }, el('span', { text: '0x0000' }),
    el('span', { text: '0x' + hex(side.length) + '（' + side.length + ' バイト bytes）' }));
  const legend = legendOf(pieces);
  drawZoom();
  saveData.append(saveButton(-1));
  // An offset in the file, 0x-marked hex or decimal, chooses the piece that holds its byte and
  // shows the page of bytes it stands on.
  const goField = el('input', { type: 'text', class: 'go-offset', inputmode: 'text', autocomplete: 'off', spellcheck: 'false', size: 10 });
  const goSaid = el('span', { class: 'go-said', role: 'status' });
  const go = el('form', { class: 'go' },
    el('label', {}, bilingual('オフセットへ移動', 'Go to offset'), ' ', goField), ' ',
    el('button', { type: 'submit' }, bilingual('移動', 'Go')), ' ', goSaid);
  go.addEventListener('submit', (e) => {
    e.preventDefault();
    const text = goField.value.trim();
    const offset = /^0x[0-9a-f]+$/i.test(text) ? parseInt(text.slice(2), 16) : /^[0-9]+$/.test(text) ? Number(text) : NaN;
    const inSide = offset - side.start;
    if (!Number.isSafeInteger(offset)) {
      goSaid.textContent = '0x を付けた16進か10進で Hex marked 0x, or decimal';
    } else if (inSide < 0 || inSide >= length) {
      goSaid.textContent = 'この面にはありません Not in this side';
    } else {
      goSaid.textContent = '';
      const index = indexAt(inSide);
      show(index);
      bytes.show(pieces[index], inSide - pieces[index].start);
    }
  });
  box.append(svg, scale, zoom, zoomScale, caption, saveData, go, legend);
  // The bytes stand below the listing, so that what they show never moves the listing.
  box.bytesView = bytes.box;
  return box;
}

// The bytes in a page of a hex view: 4 KiB, 256 lines of 16.
const kHexPage = 4096;

// Below this width a line of the bytes holds 8 of them and only its offset in the file, so that
// hex and text fit a phone's box without a sideways scroll.
const kNarrow = matchMedia('(max-width: 599px)');

// The bytes of the piece shown, as hex and text, 16 a line, each line's offset in the file and
// in the side (8 and the file's on a phone); a piece longer than a page is shown a page at a time.
function hexView(side, read, move) {
  const box = el('section', { class: 'hex', 'aria-label': 'バイト（16進）', 'aria-description': 'Bytes in hex' });
  const head = el('p', { class: 'hex-head' });
  const lines = el('pre', { class: 'hex-lines', tabindex: 0, 'aria-label': 'バイト', 'aria-description': 'Bytes' });
  const previous = el('button', { type: 'button' }, bilingual('前のページ', 'Previous page'));
  const next = el('button', { type: 'button' }, bilingual('次のページ', 'Next page'));
  const before = el('button', { type: 'button', class: 'piece-before' }, bilingual('前の部分', 'Previous piece'));
  const after = el('button', { type: 'button', class: 'piece-after' }, bilingual('次の部分', 'Next piece'));
  before.addEventListener('click', () => move(-1));
  after.addEventListener('click', () => move(1));
  box.append(head, el('p', { class: 'hex-pages' }, before, ' ', after, ' ', previous, ' ', next), lines);
  box.hidden = true;
  let piece = null;
  let from = 0;
  let target = -1; // the byte gone to, in the piece, until another piece or page is shown
  let shown = 0; // which request is on view: a later one wins
  const hex0x = (n, digits) => '0x' + hex(n, digits);
  async function draw() {
    const request = ++shown;
    const inFile = side.start + piece.start + from;
    const length = Math.max(0, Math.min(kHexPage, piece.size - from));
    // What lies past the end of the file has no bytes to show.
    const { bytes } = piece.kind === 'absent' ? { bytes: new Uint8Array(0) } : await read(inFile, length);
    if (request !== shown) return;
    head.textContent = `${hex0x(side.start + piece.start, 6)}–${hex0x(side.start + piece.start + piece.size - 1, 6)}（ファイル内 in the file）、` +
      `${hex0x(piece.start, 6)}–${hex0x(piece.start + piece.size - 1, 6)}（面内 in the side）、${piece.size} バイト bytes` +
      (piece.size > kHexPage ? `：${from}–${from + length - 1} を表示 shown` : '');
    const text = [];
    const perLine = kNarrow.matches ? 8 : 16;
    for (let at = 0; at < bytes.length; at += perLine) {
      const row = bytes.subarray(at, at + perLine);
      const hexes = [...row].map((b) => hex(b, 2)).join(' ').padEnd(3 * perLine - 1, ' ');
      const chars = [...row].map((b) => (b >= 0x20 && b < 0x7f ? String.fromCharCode(b) : '.')).join('');
      const inSide = kNarrow.matches ? '' : `${hex0x(piece.start + from + at, 6)}  `;
      text.push(`${hex0x(inFile + at, 6)}  ${inSide}${hexes}  ${chars}`);
    }
    lines.textContent = text.join('\n');
    lines.dataset.offset = inFile;
    lines.dataset.length = bytes.length;
    // The line of the byte gone to stands at the top of the box.
    if (target >= from && target < from + length) {
      const line = Math.floor((target - from) / perLine);
      lines.scrollTop = (line * lines.scrollHeight) / Math.max(1, text.length);
      lines.dataset.target = side.start + piece.start + target;
    } else {
      delete lines.dataset.target;
    }
    // A paging button that the last page disables hands focus on to the other, or to the bytes.
    const focused = document.activeElement;
    previous.disabled = from === 0;
    next.disabled = from + kHexPage >= piece.size;
    if (focused === previous && previous.disabled) (next.disabled ? lines : next).focus();
    if (focused === next && next.disabled) (previous.disabled ? lines : previous).focus();
    box.dataset.state = 'ready';
  }
  previous.addEventListener('click', () => {
    target = -1;
    from = Math.max(0, from - kHexPage);
    box.dataset.state = 'reading';
    draw();
  });
  next.addEventListener('click', () => {
    target = -1;
    from += kHexPage;
    box.dataset.state = 'reading';
    draw();
  });
  // Turned from a phone's width to a desktop's or back, the lines are laid out again.
  kNarrow.addEventListener('change', () => piece && draw());
  let drawn = Promise.resolve();
  return {
    box,
    // Shows `chosen` from its first page, or from the page that holds its byte `at`.
    show(chosen, at = -1) {
      const page = at >= 0 ? at - (at % kHexPage) : 0;
      if (piece === chosen && at < 0) return drawn;
      if (piece === chosen && page === from && at === target) return drawn;
      piece = chosen;
      from = page;
      target = at;
      box.hidden = false;
      box.dataset.state = 'reading';
      drawn = draw();
      return drawn;
    },
    // The bytes of the piece last chosen, once they are drawn.
    drawn: () => drawn,
  };
}

// The side's listing as `dsktwin --list` prints it, to read or to copy.
// Copies the text of `node` to the clipboard.
async function copyText(node) {
  try {
    await navigator.clipboard.writeText(node.textContent);
  } catch {
    // Opened from disk, the clipboard may be closed to the page: the text is selected instead,
    // to copy by hand.
    getSelection().selectAllChildren(node);
    document.execCommand('copy');
  }
}

function listingText(side) {
  const text = side.listingText.join('\n') + '\n';
  const pre = el('pre', { class: 'listing-text', tabindex: 0, text });
  const copy = el('button', { type: 'button' }, bilingual('一覧をコピー', 'Copy the listing'));
  const done = el('span', { class: 'copied', role: 'status' });
  copy.addEventListener('click', async () => {
    await copyText(pre);
    done.textContent = 'コピーしました Copied';
  });
  return el('details', { class: 'listing-copy' }, el('summary', {}, bilingual('--list の一覧', 'The listing as --list prints it')),
    el('p', {}, copy, ' ', done), pre);
}

// The hashes of the file given, of the side's bytes as the file holds them (those --list --json
// hashes) and of each file's data, to check a dump against a catalogue: CRC-32 (the converter's)
// and SHA-1 (the browser's), lower-case hex, each selectable and with a button that copies it.
// They are worked out once the box is first opened, so that showing a side costs nothing more.
function hashes(base, side) {
  const body = el('tbody');
  const copyButton = (value, what) => {
    const button = el('button', { type: 'button', class: 'copy-hash', 'aria-label': `${what} をコピー Copy` }, bilingual('コピー', 'Copy'));
    button.addEventListener('click', () => copyText(value));
    return button;
  };
  const cell = (text, what) => {
    const value = el('code', { class: 'hash', text: text ?? '…' });
    return { td: el('td', {}, value, ' ', copyButton(value, what)), value };
  };
  const row = (ja, en, range) => {
    const crc = cell(null, `${ja} CRC32`);
    const sha = cell(null, `${ja} SHA-1`);
    body.append(el('tr', {}, el('th', { scope: 'row' }, bilingual(ja, en)), crc.td, sha.td));
    // Each is asked for in turn, so that a large side does not hold the worker from the rest.
    return async () => {
      // The whole file's, once for all its sides.
      const answer = await (range.offset === undefined
        ? (base.fileHashes ??= ask({ op: 'hash', id: base.id }))
        : ask({ op: 'hash', id: base.id, ...range }));
      crc.value.textContent = answer.crc32 ?? '—';
      sha.value.textContent = answer.sha1 ?? '—';
    };
  };
  const asks = [
    row('ファイル全体', 'the whole file', {}),
    row(`この面 (0x${hex(side.hashOffset)} から ${side.hashLength} バイト)`, `this side (${side.hashLength} bytes from 0x${hex(side.hashOffset)})`,
      { offset: side.hashOffset, length: side.hashLength }),
    ...side.rows.map((r) => row(`${r.number} ${r.name} のデータ`, `the data of ${r.number} ${r.name}`,
      { offset: r.dataOffset, length: r.dataLength })),
  ];
  const box = el('details', { class: 'hashes' }, el('summary', {}, bilingual('ハッシュ', 'Hashes')),
    el('table', {}, el('thead', {}, el('tr', {}, el('th', { scope: 'col' }, bilingual('対象', 'Of')),
      el('th', { scope: 'col' }, 'CRC32'), el('th', { scope: 'col' }, 'SHA-1'))), body));
  // A worker that stops says so in the section; the hashes it did not give stay unknown.
  box.addEventListener('toggle', () => {
    box.ready ??= asks.reduce((done, next) => done.then(next), Promise.resolve()).catch(() => {});
  });
  return box;
}

function listing(side, columns, glosses) {
  const head = el('tr');
  columns.forEach((column, i) =>
    head.append(el('th', { scope: 'col', class: [0, 4, 5].includes(i) ? 'number' : false }, el('span', { class: 'ja', text: column }), ' ',
      el('span', { class: 'en', lang: 'en', text: glosses[i] }))));
  const body = el('tbody');
  side.rows.forEach((row, index) => {
    const dropped = !row.carried;
    // One Tab stop for the whole listing: the arrow keys move from row to row within it.
    const tr = el('tr', { tabindex: index === 0 ? 0 : -1, class: dropped ? 'dropped' : false, 'data-row': index });
    // Each cell carries its column's name, which a phone shows beside it in place of the heading.
    const label = (i) => `${columns[i]} ${glosses[i]}`.trim();
    tr.append(
      el('td', { class: 'number', text: row.number, 'data-label': label(0) }),
      el('td', { class: 'code', text: row.id, 'data-label': label(1) }),
      el('td', { class: 'code', text: row.name, 'data-label': label(2) }),
      el('td', { 'data-label': label(3) }, el('span', { class: 'ja', text: row.kind }),
        row.kindGloss ? el('span', { class: 'en', lang: 'en', text: row.kindGloss }) : null),
      el('td', { class: 'number', text: row.address, 'data-label': label(4) }),
      el('td', { class: 'number', text: row.length, 'data-label': label(5) }),
      el('td', { 'data-label': label(6) }, ...(row.marks.length === 0 ? [] : [
        el('span', { class: 'ja', text: row.marks.join(' ') }),
        el('span', { class: 'en', lang: 'en', text: row.markGlosses.join(', ') })])),
    );
    body.append(tr);
  });
  body.addEventListener('keydown', (e) => {
    const rows = [...body.rows];
    const at = rows.indexOf(document.activeElement);
    const moves = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: rows.length - 1 };
    if (at < 0 || !(e.key in moves)) return;
    const next = rows[Math.min(rows.length - 1, Math.max(0, moves[e.key]))];
    rows[at].tabIndex = -1;
    next.tabIndex = 0;
    next.focus();
    e.preventDefault();
  });
  const table = el('table', { class: 'listing' }, el('thead', {}, head), body);
  return table;
}

// Shows side `number` of a base: the run that converts it, its picture and its listing.
async function showSide(base, number) {
  const { inspected, section } = base;
  const side = inspected.sides[number - 1];
  const panel = section.querySelector('.side');
  panel.replaceChildren(el('h3', {}, el('span', { class: 'ja', text: side.heading }), ' ',
    el('span', { class: 'en', lang: 'en', text: side.headingGloss })));
  panel.dataset.state = 'converting';
  panel.dataset.side = number;
  const sides = inspected.sides.length;
  const output = outputName(base.file.name, defaultTarget(inspected.layout), number, sides);
  const run = await ask({ op: 'convert', id: base.id, name: base.file.name, side: sides > 1 ? number : 0, output });
  if (panel.dataset.side !== String(number) || !section.isConnected) return;
  const converted = JSON.parse(run.json);
  panel.append(consoleLines(converted.messages, !converted.ok, 'run', converted.glosses));
  if (converted.ok) announce(section, converted.messages, converted.glosses);
  if (converted.ok) {
    const { link, url } = downloadLink(run.bytes, output);
    base.urls.push(url);
    panel.append(el('p', {}, link));
  }
  // The side in the third layout too, as `--to` writes it.
  const other = otherTarget(inspected.layout);
  const otherOutput = outputName(base.file.name, other, number, sides);
  const otherRun = await ask({ op: 'convert', id: base.id, name: base.file.name, side: sides > 1 ? number : 0, to: other, output: otherOutput });
  if (panel.dataset.side !== String(number) || !section.isConnected) return;
  const otherConverted = JSON.parse(otherRun.json);
  const otherBox = el('div', { class: 'other-layout', 'data-layout': other });
  otherBox.append(consoleLines(otherConverted.messages, !otherConverted.ok, 'other', otherConverted.glosses));
  if (otherConverted.ok) {
    const { link, url } = downloadLink(otherRun.bytes, otherOutput);
    base.urls.push(url);
    otherBox.append(el('p', {}, link));
  }
  panel.append(otherBox);
  panel.append(extractOffer(base, number, sides));
  if (side.whole) {
    const table = listing(side, inspected.columns, inspected.columnGlosses);
    const read = (offset, length) => ask({ op: 'bytes', id: base.id, offset, length });
    const drawn = picture(side, inspected.columns, table, read, (url) => base.urls.push(url));
    panel.append(drawn);
    // Each disk information line, and what its fields are in English.
    panel.append(el('div', { class: 'info' }, ...side.info.map((line, i) =>
      el('div', {}, el('span', { class: 'ja', text: line }), ' ',
        el('span', { class: 'en', lang: 'en', text: side.infoGlosses[i] })))));
    panel.append(el('div', { class: 'table-box' }, table));
    panel.append(drawn.bytesView, listingText(side), hashes(base, side));
    if (side.notes.length > 0) panel.append(consoleLines(side.notes, false, 'notes', side.noteGlosses));
  }
  // Ready once drawn: the frame after the next has painted what is above.
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  panel.dataset.state = 'ready';
  section.dataset.millis = (performance.now() - base.started).toFixed(1);
}

// Every side of a file of several, each converted as `--side N` converts it, in one zip archive;
// a side that does not convert is told of, and the others are kept.
function allSides(base) {
  const button = el('button', { type: 'button', class: 'all-sides' }, bilingual('全部の面を変換 (zip)', 'Every side, converted (zip)'));
  button.addEventListener('click', async () => {
    button.disabled = true;
    const { inspected, file } = base;
    const sides = inspected.sides.length;
    const entries = [];
    const failed = [];
    const glosses = [];
    for (let number = 1; number <= sides; ++number) {
      const output = outputName(file.name, defaultTarget(inspected.layout), number, sides);
      let run;
      try {
        run = await ask({ op: 'convert', id: base.id, name: file.name, side: number, output });
      } catch (error) {
        failedInPlaceOf(button, error);
        return;
      }
      const converted = JSON.parse(run.json);
      if (converted.ok) entries.push({ name: output, bytes: run.bytes });
      else {
        failed.push(...converted.messages.map((line) => `${number}面目 (side ${number}): ${line}`));
        glosses.push(...converted.glosses);
      }
    }
    const place = el('span', { class: 'all-sides', tabindex: -1 });
    if (failed.length > 0) place.append(consoleLines(failed, true, 'sides', glosses));
    if (entries.length > 0) {
      const { bytes } = await ask({ op: 'zip', entries });
      const { link, url } = downloadLink(bytes, stemOf(file.name) + '-sides.zip');
      base.urls.push(url);
      place.append(link);
    }
    button.replaceWith(place);
    (place.querySelector('a') ?? place).focus();
  });
  return button;
}

// The stem of a file's name, its extension taken off.
function stemOf(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

// Speaks the end of a run of `section`, whose last lines are `lines`, through its status region.
function announce(section, lines, glosses = []) {
  const region = section.querySelector('.announce');
  if (region) region.textContent = [lines.at(-1), glosses.at(-1)].filter(Boolean).join(' ');
}

// What the page offers beside a side's conversion: the side taken apart into its files, as one
// zip archive (what `--extract` writes into a folder), and the listing as JSON (`--list --json`).
function extractOffer(base, number, sides) {
  const offer = el('div', { class: 'extract' });
  const stem = stemOf(base.file.name) + (sides > 1 ? '-' + number : '');
  const action = (label, en, run) => {
    const button = el('button', { type: 'button' }, bilingual(label, en));
    button.addEventListener('click', async () => {
      button.disabled = true;
      let ran;
      try {
        ran = await run();
      } catch (error) {
        failedInPlaceOf(button, error);
        return;
      }
      const { json, bytes, name } = ran;
      const answer = JSON.parse(json);
      // What takes the button's place takes its focus too.
      const place = el('div', { class: 'files', tabindex: -1 });
      if (answer.messages.length > 0) place.append(consoleLines(answer.messages, !answer.ok, 'extract', answer.glosses));
      if (answer.ok) announce(base.section, answer.messages.length > 0 ? answer.messages : [name]);
      if (answer.ok) {
        const { link, url } = downloadLink(bytes, name);
        base.urls.push(url);
        place.append(el('p', {}, link));
      }
      button.replaceWith(place);
      (place.querySelector('a') ?? place).focus();
    });
    return button;
  };
  offer.append(
    action('ファイルに分ける (zip)', 'Take apart into files (zip)', async () => {
      const folder = stem + '-files';
      const run = await ask({ op: 'extract', id: base.id, name: base.file.name, side: sides > 1 ? number : 0, folder });
      return { ...run, name: folder + '.zip' };
    }),
    ' ',
    action('一覧を JSON で', 'Listing as JSON', async () => ({
      ...(await ask({ op: 'listing', id: base.id, name: base.file.name })),
      name: stemOf(base.file.name) + '.json',
    })),
  );
  return offer;
}

// Tells the page's own status region what befell the page as a whole: files given, a file
// removed with its section, whose own region goes with it.
function tellPage(ja, en) {
  document.getElementById('page-status').textContent = `${ja} ${en}`;
}

// The section of a file given to the page, its name, size and Remove button at its head, added
// after the others.
function fileSection(file, classes, state) {
  const remove = el('button', { type: 'button', 'aria-label': `${file.name} を外す Remove` }, bilingual('外す', 'Remove'));
  remove.addEventListener('click', () => tellPage(`${file.name} を外しました。`, `Removed ${file.name}.`));
  // The section's status region, empty until a run of it ends: a region that appears with its
  // text is not reliably spoken.
  const status = el('p', { class: 'announce', role: 'status' });
  const section = el(
    'section',
    { class: classes, 'data-state': state, 'aria-label': file.name },
    el('div', { class: 'base-head' }, el('h2', { text: file.name }),
      el('span', { class: 'size', text: file.size.toLocaleString('ja-JP') + ' バイト bytes' }), remove),
    status,
  );
  document.getElementById('bases').append(section);
  return { section, remove };
}

// A zip archive of a side's files, as `--extract` writes them: the side built from it, offered as
// a download.
async function addArchive(file) {
  const archive = { id: nextBase++, file, urls: [], started: performance.now() };
  const { section, remove } = fileSection(file, 'base archive', 'building');
  remove.addEventListener('click', () => {
    for (const url of archive.urls) URL.revokeObjectURL(url);
    const next = section.nextElementSibling?.querySelector('.base-head button') ?? document.getElementById('chooser');
    section.remove();
    next.focus();
  });
  const stem = stemOf(file.name).replace(/-files$/, '');
  let run;
  try {
    run = await ask({ op: 'build', file, name: file.name, output: stem + '.fds' });
  } catch (error) {
    stopped(section, error);
    return;
  }
  const built = JSON.parse(run.json);
  section.append(consoleLines(built.messages, !built.ok, 'run', built.glosses));
  if (built.ok) announce(section, built.messages, built.glosses);
  if (built.ok) {
    const { link, url } = downloadLink(run.bytes, stem + (kExtensions[built.layout] ?? '.fds'));
    archive.urls.push(url);
    section.append(el('p', {}, link));
  }
  section.dataset.state = built.ok ? 'built' : 'failed';
}

async function addBase(file) {
  const base = { id: nextBase++, file, urls: [], started: performance.now() };
  const { section, remove } = fileSection(file, 'base', 'reading');
  base.section = section;
  remove.addEventListener('click', () => {
    const at = bases.indexOf(base);
    bases.splice(at, 1);
    for (const url of base.urls) URL.revokeObjectURL(url);
    section.remove();
    worker.postMessage({ op: 'remove', id: base.id, request: 0 });
    updateJoin();
    // Focus goes to the file that took its place, else the one before, else the file chooser.
    const near = bases[at] ?? bases[at - 1];
    (near ? near.section.querySelector('.base-head button') : document.getElementById('chooser')).focus();
  });
  bases.push(base);
  await readBase(base).catch((error) => stopped(section, error));
  updateJoin();
}

// Puts the page's line for a converter that stopped in place of the button that asked it, and
// gives it the button's focus.
function failedInPlaceOf(button, error) {
  const told = consoleLines([kPageFailed + error.message], true, 'page');
  told.tabIndex = -1;
  button.replaceWith(told);
  told.focus();
}

// Tells that the converter itself stopped, as when the browser refuses it memory.
function stopped(section, error) {
  section.append(consoleLines([kPageFailed + error.message], true, 'page'));
  section.dataset.state = 'failed';
}

// Reads a base given to the page, and shows its first side.
async function readBase(base) {
  const { file, section } = base;
  await ask({ op: 'add', id: base.id, file });
  base.inspected = JSON.parse((await ask({ op: 'inspect', id: base.id, name: file.name })).json);
  const { inspected } = base;
  section.dataset.layout = inspected.layout;
  if (!inspected.sides) {
    section.append(consoleLines(inspected.messages, true, 'run', inspected.glosses));
    section.dataset.state = 'failed';
    section.dataset.millis = (performance.now() - base.started).toFixed(1);
    return;
  }
  const sides = inspected.sides.length;
  if (sides > 1) {
    const choose = el('select', { 'aria-label': '面を選ぶ', 'aria-description': 'Choose a side' });
    for (const side of inspected.sides)
      choose.append(el('option', { value: side.number, text: `${side.number}面目 (side ${side.number})` }));
    choose.addEventListener('change', () => {
      base.started = performance.now();
      showSide(base, Number(choose.value)).catch((error) => stopped(section, error));
    });
    section.append(el('p', {}, el('label', {}, bilingual(`面 ${sides}面のうち`, `Side, of ${sides}`), ' ', choose), ' ',
      allSides(base)));
  }
  section.append(el('div', { class: 'side' }));
  await showSide(base, 1);
  section.dataset.state = 'ready';
}

// The side the join writes its first image as: the field's, 1 to 255.
function joinFirstSide() {
  return Math.min(255, Math.max(1, Number(document.getElementById('join-first').value) || 1));
}
document.getElementById('join-first').addEventListener('input', () => updateJoin());

// The join offers the MGD1 images given, in an order the user sets.
const joinOrder = [];
function updateJoin() {
  const images = bases.filter((base) => base.inspected?.layout === 'mgd1' && base.inspected.sides[0].whole);
  for (const base of images) if (!joinOrder.includes(base)) joinOrder.push(base);
  for (let i = joinOrder.length - 1; i >= 0; --i) if (!images.includes(joinOrder[i])) joinOrder.splice(i, 1);
  // An FDS file given to the page may take the images as its sides, as --side N writes them.
  const targets = bases.filter((base) => ['fds', 'fds-headerless', 'qd'].includes(base.inspected?.layout));
  const into = document.getElementById('join-into');
  const chosen = into.value;
  into.replaceChildren(into.options[0],
    ...targets.map((base) => el('option', { value: base.id, text: base.file.name })));
  into.value = targets.some((base) => String(base.id) === chosen) ? chosen : '';
  const section = document.getElementById('join');
  section.hidden = joinOrder.length < 2 && !(joinOrder.length === 1 && targets.length > 0);
  const list = document.getElementById('join-order');
  list.replaceChildren();
  // Each image is labelled the side it goes in as, from the first side asked for.
  const firstSide = joinFirstSide();
  joinOrder.forEach((base, i) => {
    const up = el('button', { type: 'button', 'aria-label': `${base.file.name} を上へ`, 'aria-description': `Move ${base.file.name} up`, disabled: i === 0 }, '↑');
    const down = el('button', { type: 'button', 'aria-label': `${base.file.name} を下へ`, 'aria-description': `Move ${base.file.name} down`, disabled: i === joinOrder.length - 1 }, '↓');
    const move = (by) => {
      joinOrder.splice(i, 1);
      joinOrder.splice(i + by, 0, base);
      updateJoin();
      // Focus follows the image moved: the same arrow, or the other where that one is now spent.
      const [moved_up, moved_down] = list.children[i + by].querySelectorAll('button');
      const same = by < 0 ? moved_up : moved_down;
      (same.disabled ? (by < 0 ? moved_down : moved_up) : same).focus();
    };
    up.addEventListener('click', () => move(-1));
    down.addEventListener('click', () => move(1));
    // An image that passes a side's length is marked before the join is pressed: the join stops
    // there, as the tool does.
    const fits = base.inspected.sides[0].fitsAmongSides;
    const mark = fits ? null : el('span', { class: 'unjoinable' },
      bilingual(`${base.inspected.sideLength} バイトを超えるため、つなげません`, 'Too long to stand among other sides'));
    list.append(el('li', { class: fits ? false : 'unjoinable' }, el('span', { class: 'join-side', text: `${firstSide + i}面目 (side ${firstSide + i}): ` }),
      el('code', { text: base.file.name }), up, down, mark));
  });
  document.getElementById('join-messages').replaceChildren();
  document.getElementById('join-download').replaceChildren();
  section.dataset.state = 'idle';
}

document.getElementById('join-run').addEventListener('click', async () => {
  const section = document.getElementById('join');
  section.dataset.state = 'joining';
  const target = bases.find((base) => String(base.id) === document.getElementById('join-into').value);
  const firstSide = joinFirstSide();
  const first = joinOrder[0].file.name;
  const dot = first.lastIndexOf('.');
  const output = target ? target.file.name : (dot > 0 ? first.slice(0, dot) : first) + '-joined.fds';
  const messages = document.getElementById('join-messages');
  let run;
  try {
    run = await ask({
      op: 'join',
      ids: joinOrder.map((base) => base.id),
      names: joinOrder.map((base) => base.file.name),
      into: target ? target.id : -1,
      first: firstSide,
      // Into a QD file, the images go in as QD sides.
      to: target?.inspected.layout === 'qd' ? 'qd' : 'fds',
      output,
    });
  } catch (error) {
    messages.replaceChildren(consoleLines([kPageFailed + error.message], true, 'page').firstChild);
    section.dataset.state = 'failed';
    return;
  }
  const joined = JSON.parse(run.json);
  messages.setAttribute('role', joined.ok ? 'status' : 'alert');
  // Each line names the image it is of.
  const list = consoleLines(joined.messages, !joined.ok, 'run', joined.glosses).firstChild;
  [...list.children].forEach((li, i) => {
    const image = joinOrder[joined.images[i]];
    if (image) li.prepend(el('span', { class: 'image', text: image.file.name + ': ' }));
  });
  messages.replaceChildren(list);
  const place = document.getElementById('join-download');
  place.replaceChildren();
  if (joined.ok) place.append(downloadLink(run.bytes, output).link);
  section.dataset.state = joined.ok ? 'joined' : 'failed';
});

function take(files) {
  if (files.length > 0) tellPage(`${files.length} 個のファイルを読み込みます。`, `Reading ${files.length} file(s).`);
  for (const file of files) {
    if (/\.zip$/i.test(file.name)) addArchive(file).catch((error) => console.error(error));
    else addBase(file);
  }
}

addPatterns();
const drop = document.getElementById('drop');
const chooser = document.getElementById('chooser');
chooser.addEventListener('change', () => {
  take([...chooser.files]);
  chooser.value = '';
});
drop.addEventListener('dragover', (e) => {
  e.preventDefault();
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (e) => {
  e.preventDefault();
  drop.classList.remove('over');
  take([...e.dataTransfer.files]);
});
// A file dropped beside the drop zone is taken too, rather than opened in place of the page.
window.addEventListener('dragover', (e) => e.preventDefault());
window.addEventListener('drop', (e) => {
  e.preventDefault();
  if (!drop.contains(e.target)) take([...e.dataTransfer.files]);
});
