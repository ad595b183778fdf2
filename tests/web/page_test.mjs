// The page in a real browser: headless Chromium opens the built page from disk, is given each
// sample and some made here, and must download what the command-line tool writes, say what it
// says, and draw each side as its listing lays it out.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import zlib from 'node:zlib';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { fdsHeader, fdsSide, fdsFile, mgd1Image } from './images.mjs';
import { createRequire } from 'node:module';

const { makeZip, readZip, crc32 } = createRequire(import.meta.url)('../../web/zip.js');

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const cli = process.env.DSKTWIN_CLI ?? path.join(root, 'build/dsktwin');
// The version the project gives once, which the tool's banner and the page show.
const kVersion = fs.readFileSync(path.join(root, 'CMakeLists.txt'), 'utf8').match(/project\(dsktwin VERSION ([0-9.]+)/)[1];
const pagePath = process.env.DSKTWIN_PAGE ?? path.join(root, 'build-web/dsktwin.html');
const shots = process.env.DSKTWIN_SCREENSHOTS ?? path.join(path.dirname(pagePath), 'screenshots');
const data = path.join(root, 'tests/data');

function onPath(name) {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    if (fs.existsSync(candidate)) return candidate;
  }
  return null;
}
const chromium = process.env.DSKTWIN_CHROMIUM ?? onPath('chromium');

let puppeteer = null;
try {
  puppeteer = (await import('puppeteer-core')).default;
} catch {
  // told below
}
const axePath = path.join(root, 'tests/web/node_modules/axe-core/axe.min.js');
const lacking = [
  [puppeteer !== null, 'puppeteer-core (npm ci in tests/web)'],
  [fs.existsSync(axePath), 'axe-core (npm ci in tests/web)'],
  [chromium !== null, 'chromium'],
  [fs.existsSync(pagePath), pagePath],
  [fs.existsSync(cli), cli],
  [onPath('script') !== null, 'script (util-linux)'],
]
  .filter(([present]) => !present)
  .map(([, what]) => what);
const skip = lacking.length > 0 ? 'needs ' + lacking.join(', ') : false;
// In CI nothing may be missing: a skipped browser test there would pass unseen.
if (skip && process.env.CI === 'true') throw new Error(skip);

// What the tool prints on a UTF-8 terminal (after its banner) and writes, run in `dir` so that
// it names the files as the page does. The terminal is a real one, made by script(1).
function runTool(dir, args, output) {
  const quoted = [cli, ...args].map((arg) => `'${arg.replaceAll("'", "'\\''")}'`).join(' ');
  const run = spawnSync('script', ['-qec', quoted, '/dev/null'], {
    cwd: dir,
    env: { ...process.env, LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8' },
    encoding: 'utf8',
  });
  // A terminal gets a backslash in a name doubled, as `ls -b` shows it; the page, no terminal,
  // shows the name as given. No text holds a backslash of its own.
  const lines = run.stdout.replaceAll('\r', '').replaceAll('\\\\', '\\').split('\n');
  while (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
  assert.equal(lines[0], `DSKTWIN ver.${kVersion}`);
  const written = output && fs.existsSync(path.join(dir, output)) ? fs.readFileSync(path.join(dir, output)) : null;
  return { status: run.status, lines: lines.slice(1), written };
}

// The tool's usage lines, which follow some failures on the command line and have no place on
// the page.
const kUsage = ['【 MGD1＆FDSイメージデータを相互的にコンバートします 】', '使い方： DSKTWIN [Base File] [Output File]'];
const withoutUsage = (lines) => lines.filter((line) => !kUsage.includes(line));

// A listing line with its columns' padding as single spaces.
const collapsed = (line) => line.replace(/ {2,}/g, ' ').trim();

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'dsktwin-page-'));
const downloads = path.join(work, 'downloads');
fs.mkdirSync(downloads);

// Sides of the samples, put together here: a file of two sides, a side cut short, and a side of
// 255 files, the most a side counts.
function side(file) {
  return fs.readFileSync(path.join(data, file)).subarray(16, 16 + 65500);
}
function largestSide() {
  return fdsFile([fdsSide(255, 239, Buffer.from(side('ca65-example_fds.fds').subarray(0, 56)))]);
}
// A picture: a PNG of one pixel.
const kPng = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
  'base64',
);
const kGiB = 1024 * 1024 * 1024;

// A file's name without its extension.
const stem = (name) => name.replace(/\.[^.]*$/, '');

function made(name, bytes) {
  const file = path.join(work, name);
  fs.writeFileSync(file, bytes);
  return file;
}

let browser = null;
let page = null;

// Opens the page anew and gives it `files`; waits until each is read and its first side shown.
async function give(...files) {
  await page.goto('file://' + pagePath);
  await (await page.$('#chooser')).uploadFile(...files);
  await page.waitForFunction(
    (count) => {
      const bases = [...document.querySelectorAll('.base')];
      return bases.length === count && bases.every((base) => ['ready', 'failed', 'built'].includes(base.dataset.state));
    },
    { timeout: 60000 },
    files.length,
  );
}

// What the page shows of base `index` and its side on view.
function shown(index = 0) {
  return page.evaluate((index) => {
    const base = document.querySelectorAll('.base')[index];
    const texts = (selector) => [...base.querySelectorAll(selector)].map((node) => node.textContent);
    return {
      state: base.dataset.state,
      layout: base.dataset.layout,
      heading: base.querySelector('.side h3 .ja')?.textContent ?? null,
      messages: texts('.console.run li .ja'),
      notes: texts('.console.notes li .ja'),
      glosses: texts('.console.run li .en, .console.notes li .en'),
      download: base.querySelector('a.download')?.getAttribute('download') ?? null,
      // The side in the third layout, beside the run without --to.
      other: base.querySelector('.other-layout')?.dataset.layout ?? null,
      otherMessages: texts('.console.other li .ja'),
      otherGlosses: texts('.console.other li .en'),
      otherDownload: base.querySelector('.other-layout a.download')?.getAttribute('download') ?? null,
      info: texts('.info .ja'),
      infoGlosses: texts('.info .en'),
      columns: texts('table.listing th .ja'),
      // A cell's own text, without the English beside a kind or the marks.
      rows: [...base.querySelectorAll('table.listing tbody tr')].map((tr) => [...tr.cells].map((td) => (td.querySelector('.ja') ?? td).textContent)),
      pieces: [...base.querySelectorAll('.bar rect[data-kind]')].map((rect) => ({
        kind: rect.dataset.kind,
        row: Number(rect.dataset.row),
        visual: rect.dataset.visual,
        start: Number(rect.dataset.start),
        size: Number(rect.dataset.length),
        stored: rect.dataset.stored === undefined ? null : Number(rect.dataset.stored),
        computed: rect.dataset.computed === undefined ? null : Number(rect.dataset.computed),
        x: parseFloat(rect.getAttribute('x')),
        width: parseFloat(rect.getAttribute('width')),
      })),
      length: base.querySelector('svg.bar')?.dataset.length ?? null,
    };
  }, index);
}

async function chooseSide(index, number) {
  await page.select(`.base:nth-of-type(${index + 1}) select`, String(number));
  await page.waitForFunction(
    (index, number) => {
      const panel = document.querySelectorAll('.base')[index].querySelector('.side');
      return panel.dataset.side === String(number) && panel.dataset.state === 'ready';
    },
    { timeout: 60000 },
    index,
    number,
  );
}

// What axe-core finds against the accessibility rules on the page as it stands: each violation's
// rule and the elements it names. It is read only once the tests run, so that without it they skip.
async function axeViolations() {
  if (!(await page.evaluate(() => typeof window.axe === 'object')))
    await page.addScriptTag({ content: fs.readFileSync(axePath, 'utf8') });
  return page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
}

// Clicks the download link `selector` and returns the bytes saved.
async function download(selector) {
  const name = await page.$eval(selector, (link) => link.getAttribute('download'));
  const file = path.join(downloads, name);
  fs.rmSync(file, { force: true });
  await page.click(selector);
  for (let waited = 0; !fs.existsSync(file); waited += 50) {
    assert.ok(waited < 30000, 'no download of ' + name);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  const bytes = fs.readFileSync(file);
  fs.rmSync(file);
  return bytes;
}

// The side on view against the tool: the same download, the same console lines, the listing's
// fields, and a picture with one piece for each block, laid end to end over the whole side.
async function checkSide(file, number, sides) {
  const dir = path.dirname(file);
  const name = path.basename(file);
  const page1 = await shown(0);
  const option = sides > 1 ? ['--side', String(number)] : [];
  const output = page1.download ?? 'tool-output';
  fs.rmSync(path.join(dir, output), { force: true });
  const tool = runTool(dir, [...option, name, output], output);
  assert.deepEqual(page1.messages, withoutUsage(tool.lines));
  // Every line the tool says stands with its English gloss, but those that are English already.
  const japanese = [...page1.messages, ...page1.notes].filter((line) => /[^\x00-\x7f]/.test(line));
  assert.equal(page1.glosses.length, japanese.length, 'a gloss for each Japanese line');
  assert.ok(page1.glosses.every((gloss) => gloss !== ''), 'no gloss is empty');
  if (tool.status === 0) {
    assert.ok(page1.download, 'a download for ' + name);
    assert.ok((await download('.base a.download')).equals(tool.written), 'the download is what the tool writes');
  } else {
    assert.equal(page1.download, null);
  }
  fs.rmSync(path.join(dir, output), { force: true });
  // And in the third layout, as --to writes it.
  if (page1.other) {
    const otherOutput = page1.otherDownload ?? 'tool-output';
    const other = runTool(dir, ['--to', page1.other, ...option, name, otherOutput], otherOutput);
    assert.deepEqual(page1.otherMessages, withoutUsage(other.lines));
    const otherJapanese = page1.otherMessages.filter((line) => /[^\x00-\x7f]/.test(line));
    assert.equal(page1.otherGlosses.length, otherJapanese.length, 'a gloss for each Japanese line');
    if (other.status === 0)
      assert.ok((await download('.base .other-layout a.download')).equals(other.written), 'the download in the third layout is what the tool writes');
    else assert.equal(page1.otherDownload, null);
    fs.rmSync(path.join(dir, otherOutput), { force: true });
  }

  const list = runTool(dir, ['--list', '--side', String(number), name]);
  assert.equal(page1.heading, list.lines[0]);
  if (page1.rows.length === 0 && page1.info.length === 0) return page1;
  assert.deepEqual(page1.info, list.lines.slice(1, 4));
  assert.ok(page1.infoGlosses.length === page1.info.length && page1.infoGlosses.every((gloss) => /^maker: |^side number: |^file count: /.test(gloss)),
    'each disk information line has its English');
  assert.equal(page1.columns.join(' '), collapsed(list.lines[4]));
  const rows = page1.rows.map((cells) => cells.filter((cell) => cell !== '').join(' '));
  assert.deepEqual(rows, list.lines.slice(5, 5 + rows.length).map(collapsed));
  assert.deepEqual(page1.notes, list.lines.slice(5 + rows.length));

  const blocks = page1.pieces.filter((piece) => ['disk-info', 'file-count', 'file-header', 'file-data'].includes(piece.kind));
  assert.equal(blocks.length, 2 + 2 * rows.length);
  const headers = page1.pieces.filter((piece) => piece.kind === 'file-header').map((piece) => piece.row);
  assert.deepEqual(headers, rows.map((_, row) => row));
  // A file looks as its marks say: carried, the extra file, or dropped.
  for (const piece of page1.pieces.filter((piece) => piece.kind.startsWith('file-') && piece.kind !== 'file-count')) {
    const marks = page1.rows[piece.row][6];
    const look = marks.includes('変換されない') ? 'dropped-file' : marks.includes('追加ファイル') ? 'extra-' : 'file-';
    assert.ok(piece.visual.startsWith(look), `row ${piece.row} (${marks}) drawn as ${piece.visual}`);
  }
  let at = 0;
  for (const piece of page1.pieces) {
    assert.equal(piece.start, at, `pieces lie end to end: ${piece.kind} at ${piece.start}, not ${at}`);
    assert.ok(Math.abs(piece.x - (100 * at) / parseInt(page1.length, 10)) < 0.001, 'drawn where it lies');
    at += piece.size;
  }
  assert.equal(at, parseInt(page1.length, 10), 'the pieces fill the bar');
  return page1;
}

describe('the page', { skip }, () => {
  before(async () => {
    fs.mkdirSync(shots, { recursive: true });
    const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'];
    // Chromium refuses to start as root with its sandbox; users are not root.
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, userDataDir: path.join(work, 'profile') });
    page = await browser.newPage();
    await page.setViewport({ width: 1100, height: 900 });
    const cdp = await browser.target().createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    page.on('pageerror', (error) => {
      throw error;
    });
  });
  after(async () => {
    await browser?.close();
    fs.rmSync(work, { recursive: true, force: true });
  });

  test('each sample converts as the tool converts it, and is listed and drawn as it lists it', async () => {
    for (const sample of fs.readdirSync(data).filter((name) => name.endsWith('.fds'))) {
      const file = path.join(work, sample);
      fs.copyFileSync(path.join(data, sample), file);
      await give(file);
      const first = await checkSide(file, 1, 1);
      assert.equal(first.download, sample.replace(/\.fds$/, '.mgd'));

      // The MGD1 image the tool makes of it, back again.
      const image = path.join(work, sample.replace(/\.fds$/, '.mgd'));
      runTool(work, [sample, path.basename(image)]);
      await give(image);
      const back = await checkSide(image, 1, 1);
      assert.equal(back.layout, 'mgd1');
      assert.equal(back.download, sample);
      assert.equal(back.otherDownload, sample.replace(/\.fds$/, '.qd'));

      // And the QD side the tool makes of it, with a CRC after every block.
      const qd = path.join(work, sample.replace(/\.fds$/, '.qd'));
      runTool(work, ['--to', 'qd', path.join(data, sample), path.basename(qd)]);
      await give(qd);
      const side = await checkSide(qd, 1, 1);
      assert.equal(side.layout, 'qd');
      assert.equal(side.download, sample);
      const blocks = side.pieces.filter((piece) => ['disk-info', 'file-count', 'file-header', 'file-data'].includes(piece.kind));
      assert.equal(side.pieces.filter((piece) => piece.kind === 'crc').length, blocks.length, 'a CRC after each block');
      assert.ok(side.pieces.every((piece) => piece.visual !== 'crc-wrong'));
    }
  });

  test('a QD block whose CRC is wrong is drawn and listed as wrong, and converted all the same', async () => {
    const file = path.join(work, 'wrong.qd');
    runTool(work, ['--to', 'qd', path.join(data, 'famistudio_fds.fds'), 'wrong.qd']);
    const bytes = fs.readFileSync(file);
    // The first file's header CRC, after the disk information and file count blocks and theirs.
    bytes[62 + 16] ^= 0xff;
    fs.writeFileSync(file, bytes);
    await give(file);
    const drawn = await checkSide(file, 1, 1);
    const wrong = drawn.pieces.filter((piece) => piece.visual === 'crc-wrong');
    assert.deepEqual(wrong.map((piece) => piece.start), [62 + 16]);
    // Each CRC is told as the side holds it and as its block gives it.
    assert.equal(wrong[0].stored, bytes[78] | (bytes[79] << 8));
    assert.equal(wrong[0].computed, wrong[0].stored ^ 0xff);
    for (const piece of drawn.pieces.filter((piece) => piece.kind === 'crc' && piece.visual === 'crc'))
      assert.equal(piece.stored, piece.computed);
    assert.ok(drawn.rows[0][6].includes('CRC 不一致'));
    assert.ok(drawn.messages.some((line) => line.includes('1 番目のファイルのヘッダの CRC')));
  });

  test('the hashes of the file, of each side and of each file\'s data are the CRC-32 and SHA-1 of their bytes', async () => {
    const file = made('two-sides.fds', fdsFile([side('famistudio_fds.fds'), side('ca65-example_fds.fds')]));
    const bytes = fs.readFileSync(file);
    const listing = JSON.parse(execFileSync(cli, ['-l', '-j', file], { stdio: ['ignore', 'pipe', 'ignore'] }).toString());
    await give(file);
    const expected = (from, length) => {
      const piece = bytes.subarray(from, from + length);
      return [zlib.crc32(piece).toString(16).padStart(8, '0'), crypto.createHash('sha1').update(piece).digest('hex')];
    };
    for (const number of [1, 2]) {
      if (number === 2) await chooseSide(0, 2);
      await page.evaluate(() => {
        const box = document.querySelector('.side details.hashes');
        box.open = true;
        return new Promise((resolve) => box.addEventListener('toggle', () => resolve(box.ready), { once: true }));
      });
      const rows = await page.$$eval('.side details.hashes tbody tr', (trs) =>
        trs.map((tr) => [...tr.querySelectorAll('code.hash')].map((code) => code.textContent)));
      const listed = listing.sides[number - 1];
      const want = [expected(0, bytes.length), expected(16 + (number - 1) * 65500, 65500)];
      for (const entry of listed.files) want.push(expected(entry.blocks[1].offset + 1, entry.length));
      assert.deepEqual(rows, want, `side ${number}`);
      // The listing as JSON gives the same CRC-32s.
      assert.equal(listed.crc32, want[1][0]);
      assert.deepEqual(listed.files.map((entry) => entry.crc32), want.slice(2).map((pair) => pair[0]));
    }
    // Each value is selectable whole and has its copy button.
    assert.ok(await page.$$eval('.side details.hashes code.hash', (codes) => codes.every((code) =>
      getComputedStyle(code).userSelect === 'all' && code.nextElementSibling?.tagName === 'BUTTON')));
  });

  test('an MGD1 extra file that the file-count byte leaves out is drawn as dropped', async () => {
    fs.copyFileSync(path.join(data, 'famistudio_fds_patched.fds'), path.join(work, 'uncounted.fds'));
    runTool(work, ['uncounted.fds', 'uncounted.mgd']);
    const file = path.join(work, 'uncounted.mgd');
    const bytes = fs.readFileSync(file);
    assert.equal(bytes[2], 0x80 + 8); // the seven counted files and the extra file
    bytes[2] = 0x80 + 7;
    fs.writeFileSync(file, bytes);
    await give(file);
    const drawn = await checkSide(file, 1, 1);
    assert.deepEqual(drawn.rows.at(-1)[6], '追加ファイル 変換されない');
  });

  test('served over HTTP, the page works as it does from disk', async () => {
    const server = http.createServer((request, response) => {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      response.end(fs.readFileSync(pagePath));
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    try {
      const file = path.join(work, 'served.fds');
      fs.copyFileSync(path.join(data, 'nes-audio-tests_db_fds.fds'), file);
      await page.goto(`http://127.0.0.1:${server.address().port}/dsktwin.html`);
      // The page shows the version the tool's banner shows.
      assert.equal(await page.$eval('h1', (h1) => h1.textContent), `DSKTWIN ver.${kVersion}`);
      await (await page.$('#chooser')).uploadFile(file);
      await page.waitForFunction(() => document.querySelector('.base')?.dataset.state === 'ready', { timeout: 60000 });
      await checkSide(file, 1, 1);
    } finally {
      server.close();
    }
  });

  test('a file of two sides offers each side as the side option does', async () => {
    const file = made('two-sides.fds', Buffer.concat([fdsHeader(2), side('ca65-example_fds.fds'), side('nes-audio-tests_db_fds.fds')]));
    await give(file);
    assert.equal((await checkSide(file, 1, 2)).download, 'two-sides-1.mgd');
    await chooseSide(0, 2);
    assert.equal((await checkSide(file, 2, 2)).download, 'two-sides-2.mgd');
    await page.screenshot({ path: path.join(shots, 'two-sides.png'), fullPage: true });
  });

  test('the largest side is drawn whole, and pointing or the keys tell each piece', async () => {
    const file = made('largest.fds', largestSide());
    await give(file);
    const drawn = await checkSide(file, 1, 1);
    assert.equal(drawn.rows.length, 255);
    await page.screenshot({ path: path.join(shots, 'largest-side.png'), fullPage: true });

    const caption = () => page.$eval('.piece-info', (node) => node.textContent);
    await page.$eval('.bar', (bar) => bar.focus());
    await page.keyboard.press('Home');
    assert.match(await caption(), /^ディスク情報ブロック \(disk information block\)　0x0000–0x0037（56 バイト bytes）$/);
    // The picture is a slider over the pieces, its value the piece reached, named as the caption names it.
    assert.deepEqual(await page.$eval('.bar', (bar) => [bar.getAttribute('role'), bar.getAttribute('aria-valuenow'), bar.getAttribute('aria-valuetext')]),
      ['slider', '0', await caption()]);
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    assert.match(await caption(), /^ファイルヘッダブロック .*0x003a–0x0049（16 バイト bytes）\n番号 00　ID 00　名前 F00\.\.\.\.\.　種類 プログラム　アドレス 6000　データ長 239$/);
    assert.equal(await page.$eval('table.listing tbody tr.lit', (tr) => tr.dataset.row), '0');

    // File 1's header, too thin to point at on the bar, tapped in the magnified stretch, which
    // shows file 0's data and what stands on either side of it each a tap wide.
    await page.keyboard.press('ArrowRight');
    const index = await page.$eval('.bar rect[data-kind="file-header"][data-row="1"]', (rect) => rect.dataset.index);
    const thin = await page.$eval(`.zoom rect[data-index="${index}"]`, (rect) => {
      const r = rect.getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2, width: r.width };
    });
    assert.ok(thin.width >= 24, `magnified, a header is wide enough to tap: ${thin.width} px`);
    await page.mouse.click(thin.x, thin.y);
    assert.match(await caption(), /^ファイルヘッダブロック .*\n番号 01　ID 01　名前 F01/);

    // The middle of file 0x80's data, pointed at.
    const box = await page.$eval('.bar rect[data-kind="file-data"][data-row="128"]', (rect) => {
      const r = rect.getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    });
    await page.mouse.move(box.x, box.y);
    assert.match(await caption(), /^ファイルデータブロック .*\n番号 80　ID 80　名前 F80/);
    // The magnified stretch has followed: file 0x81's header is in it now, to be tapped.
    const next = await page.$eval('.bar rect[data-kind="file-header"][data-row="129"]', (rect) => rect.dataset.index);
    const there = await page.$eval(`.zoom rect[data-index="${next}"]`, (rect) => {
      const r = rect.getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2, width: r.width };
    });
    assert.ok(there.width >= 24, `the next header is a tap wide: ${there.width} px`);
    await page.mouse.click(there.x, there.y);
    assert.match(await caption(), /^ファイルヘッダブロック .*\n番号 81　ID 81　名前 F81/);

    // The outcome is announced; the listing of 255 files is one Tab stop, moved through with the
    // arrow keys; a row lit from the bar is scrolled into view within its box.
    // Spoken by the section's status region, there before the run, not by a box that appears.
    assert.deepEqual(await page.$eval('.base .announce', (box) => [box.getAttribute('role'), box.textContent.startsWith('//// Done! ////')]), ['status', true]);
    assert.equal(await page.$eval('.base .outcome.run', (box) => box.getAttribute('role')), null);
    const chosen = await caption();
    await page.$eval('table.listing tbody tr', (tr) => tr.focus());
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.row), '2');
    // Moving through the listing keeps the piece chosen; Enter chooses the row's.
    assert.equal(await caption(), chosen);
    await page.keyboard.press('Enter');
    assert.match(await caption(), /^ファイルヘッダブロック .*\n番号 02　ID 02/);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press(' ');
    assert.match(await caption(), /^ファイルヘッダブロック .*\n番号 03　ID 03/);
    await page.keyboard.press('End');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.row), '254');
    await page.keyboard.press('Home');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.closest('table.listing')), null, 'one Tab leaves the listing');
    // The bar in view again, the listing's keys having scrolled the page down to its last row.
    await page.$eval('.bar', (bar) => bar.scrollIntoView({ block: 'center' }));
    const far = await page.$eval('.bar rect[data-kind="file-data"][data-row="253"]', (rect) => {
      const r = rect.getBoundingClientRect();
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
    });
    await page.$eval('.table-box', (box) => { box.scrollTop = 0; });
    await page.mouse.move(far.x, far.y);
    assert.ok(await page.$eval('tr[data-row="253"]', (tr) => {
      const row = tr.getBoundingClientRect();
      const box = tr.closest('.table-box').getBoundingClientRect();
      return tr.classList.contains('lit') && row.top >= box.top && row.bottom <= box.bottom;
    }), 'the lit row is in view');

    // On a phone's width: a new page, as the browser reloads it for a phone.
    await page.setViewport({ width: 390, height: 844, isMobile: true });
    await give(file);
    await page.screenshot({ path: path.join(shots, 'largest-side-phone.png') });
    await page.setViewport({ width: 1100, height: 900 });
  });

  test('on a phone nothing is cut off: the messages wrap, and every listing mark is in view', async () => {
    await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true });
    try {
      const marked = path.join(work, 'marked.fds');
      fs.copyFileSync(path.join(data, 'famistudio_fds_patched.fds'), marked);
      // A base of neither layout gets the report with the longest lines, its candidates' hex.
      const neither = made('neither-layout.txt', Buffer.from('a text file and no disk image, '.repeat(4)));
      await give(marked, neither);
      const seen = await page.evaluate(() => {
        const width = document.documentElement.clientWidth;
        const boxes = [...document.querySelectorAll('.console')].filter((box) => box.textContent !== '');
        const marks = [...document.querySelectorAll('table.listing td:last-child .ja')];
        return {
          page: document.documentElement.scrollWidth - width,
          boxes: boxes.length,
          cut: boxes.filter((box) => box.scrollWidth > box.clientWidth).map((box) => box.textContent),
          marks: marks.map((td) => [td.textContent, td.closest('td').getBoundingClientRect().right <= width]),
        };
      });
      assert.equal(seen.page, 0, 'the page needs no sideways scroll');
      assert.ok(seen.boxes >= 2, 'both files have their messages');
      assert.deepEqual(seen.cut, [], 'no message box hides files of a line');
      assert.deepEqual(seen.marks, [['追加ファイル', true], ['変換されない', true]]);
      // A failure is announced at once.
      assert.equal(await page.$eval('.base:nth-of-type(2) .outcome.run', (box) => box.getAttribute('role')), 'alert');
      // A piece tapped on the bar brings its bytes into view, 8 to a line with their text, in a
      // box that needs no sideways scroll; and every control is a tap tall.
      await page.$eval('.base .bar', (svg) => svg.scrollIntoView({ block: 'center' }));
      const bar = await (await page.$('.base .bar')).boundingBox();
      await page.touchscreen.tap(bar.x + bar.width * 0.3, bar.y + bar.height / 2);
      await page.waitForFunction(() => document.querySelector('.base .hex')?.dataset.state === 'ready');
      await page.waitForFunction(() => {
        const box = document.querySelector('.base .hex').getBoundingClientRect();
        return box.top < innerHeight && box.bottom > 0;
      }, { timeout: 5000 });
      const bytes = await page.evaluate(() => {
        const lines = document.querySelector('.base .hex-lines');
        return {
          sideways: lines.scrollWidth - lines.clientWidth,
          first: lines.textContent.split('\n')[0],
          small: [...document.querySelectorAll('button, input, select')]
            .filter((control) => control.getClientRects().length > 0 && control.getBoundingClientRect().height < 24)
            .map((control) => control.outerHTML.slice(0, 80)),
        };
      });
      assert.equal(bytes.sideways, 0, 'the bytes need no sideways scroll');
      assert.match(bytes.first, /^0x[0-9a-f]{6} {2}([0-9a-f]{2} ){7}[0-9a-f]{2} {2}.{8}$/);
      assert.deepEqual(bytes.small, []);
      await page.screenshot({ path: path.join(shots, 'phone-marks.png'), fullPage: true });
    } finally {
      await page.setViewport({ width: 1100, height: 900 });
    }
  });

  test('what follows the blocks is drawn as the data a conversion drops, to its last byte', async () => {
    const bytes = Buffer.from(fs.readFileSync(path.join(data, 'ca65-example_fds.fds')));
    bytes[16 + 40000] = 0x5a;
    bytes[16 + 30000] = 0x01;
    const file = made('trailing.fds', bytes);
    await give(file);
    const drawn = await checkSide(file, 1, 1);
    assert.deepEqual(drawn.notes.at(-1), '注意：変換されないデータが後に続いています。');
    const tail = drawn.pieces.filter((piece) => ['dropped', 'fill'].includes(piece.kind));
    assert.deepEqual(tail.map((piece) => [piece.kind, piece.start + piece.size]), [['dropped', 40001], ['fill', 65500]]);
  });

  test('an MGD1 image whose last trailer is cut short is drawn as far as it reaches', async () => {
    fs.copyFileSync(path.join(data, 'nes-audio-tests_db_fds.fds'), path.join(work, 'short.fds'));
    runTool(work, ['short.fds', 'short.mgd']);
    const file = path.join(work, 'short.mgd');
    const size = fs.statSync(file).size - 1;
    fs.truncateSync(file, size);
    await give(file);
    const drawn = await checkSide(file, 1, 1);
    assert.equal(parseInt(drawn.length, 10), size);
    assert.deepEqual([drawn.pieces.at(-1).kind, drawn.pieces.at(-1).size], ['trailer', 1]);
  });

  test('a damaged file says what the tool says and offers nothing', async () => {
    // Its name holds what a message must carry as it is.
    const name = 'cut "1" \\ 2.fds';
    const file = made(name, fs.readFileSync(path.join(data, 'famistudio_fds.fds')).subarray(0, 8000));
    await give(file);
    const cut = await checkSide(file, 1, 1);
    assert.deepEqual(cut.messages, ['【 FDS形式→MGD1形式 】', `ファイル ${name} が途中で終わっています。`]);
    assert.equal(cut.download, null);
    assert.equal(cut.pieces.length, 0);
  });

  test('input that is no image gets the tool\'s report, quickly, whatever its size', async () => {
    const zeros = path.join(work, 'zeros.bin');
    fs.writeFileSync(zeros, '');
    fs.truncateSync(zeros, kGiB); // sparse: nothing of it is stored
    const cases = [made('empty.fds', Buffer.alloc(0)), made('picture.png', kPng), zeros];
    for (const file of cases) {
      await give(file);
      const bad = await shown(0);
      const tool = runTool(work, [path.basename(file), 'never.mgd'], 'never.mgd');
      assert.notEqual(tool.status, 0);
      assert.equal(tool.written, null);
      assert.equal(bad.state, 'failed');
      assert.equal(bad.layout, 'neither');
      assert.deepEqual(bad.messages, tool.lines);
      assert.equal(bad.download, null);
    }
  });

  test('an image at the start of a 1 GiB file converts without the rest being read', async () => {
    const image = path.join(work, 'start.mgd');
    fs.copyFileSync(path.join(data, 'nes-audio-tests_db_fds.fds'), path.join(work, 'start.fds'));
    runTool(work, ['start.fds', 'start.mgd']);
    fs.truncateSync(image, kGiB);
    await give(image);
    const big = await checkSide(image, 1, 1);
    assert.equal(big.download, 'start.fds');
    // The picture reaches as far as the walk looks after the blocks, and no further.
    assert.ok(Number(big.length) < 2 * 1024 * 1024);
  });

  test('a file that cannot be read says so and offers nothing', async () => {
    const file = made('gone.fds', fs.readFileSync(path.join(data, 'ca65-example_fds.fds')));
    // The page hands the file to its worker only once the test lets it, after taking the file
    // away: the browser then refuses to read it.
    const held = await browser.newPage();
    await held.evaluateOnNewDocument(() => {
      const post = Worker.prototype.postMessage;
      let release;
      window.released = new Promise((resolve) => (release = resolve));
      window.release = release;
      Worker.prototype.postMessage = function (message, ...rest) {
        if (message?.op !== 'add') return post.call(this, message, ...rest);
        window.released.then(() => post.call(this, message, ...rest));
      };
    });
    await held.goto('file://' + pagePath);
    await (await held.$('#chooser')).uploadFile(file);
    fs.rmSync(file);
    await held.evaluate(() => window.release());
    await held.waitForFunction(() => document.querySelector('.base')?.dataset.state === 'failed', { timeout: 60000 });
    const gone = await held.evaluate(() => ({
      layout: document.querySelector('.base').dataset.layout,
      messages: [...document.querySelectorAll('.base .console.run li .ja')].map((li) => li.textContent),
      download: document.querySelector('.base a.download'),
    }));
    await held.close();
    assert.equal(gone.layout, 'unreadable');
    assert.deepEqual(gone.messages, withoutUsage(runTool(work, ['gone.fds', 'gone.mgd']).lines));
    assert.equal(gone.download, null);

    // A folder, which the browser gives as a file it cannot read.
    fs.mkdirSync(path.join(work, 'folder'));
    await give(path.join(work, 'folder'));
    const folder = await shown(0);
    assert.equal(folder.layout, 'unreadable');
    assert.deepEqual(folder.messages, withoutUsage(runTool(work, ['folder', 'folder.mgd']).lines));
    assert.equal(folder.download, null);
  });

  test('a converter that stops is told of, and the page goes on', async () => {
    // The worker is asked for what it does not know, and fails the request.
    const broken = await browser.newPage();
    await broken.evaluateOnNewDocument(() => {
      const post = Worker.prototype.postMessage;
      Worker.prototype.postMessage = function (message, ...rest) {
        return post.call(this, message?.op === 'inspect' ? { ...message, op: 'broken' } : message, ...rest);
      };
    });
    await broken.goto('file://' + pagePath);
    await (await broken.$('#chooser')).uploadFile(path.join(data, 'ca65-example_fds.fds'));
    await broken.waitForFunction(() => document.querySelector('.base')?.dataset.state === 'failed', { timeout: 60000 });
    const told = await broken.$$eval('.base .console.page li .ja', (items) => items.map((item) => item.textContent));
    await broken.close();
    assert.deepEqual(told, ['このページでは処理できませんでした (the page could not finish this): Error: unknown request broken']);
  });

  test('a worker that dies ends every section that waits on it, and those after, with a message', async () => {
    // The worker's own script is made to end with an error the first time it is asked to read
    // a file, as when the browser takes its memory.
    const broken = await browser.newPage();
    await broken.evaluateOnNewDocument(() => {
      const RealBlob = window.Blob;
      const dies = "addEventListener('message', (e) => { if (e.data.op === 'inspect') { e.stopImmediatePropagation(); setTimeout(() => { throw new Error('out of memory'); }); } });\n";
      window.Blob = function Blob(parts, options) {
        return new RealBlob(options?.type === 'text/javascript' ? [dies, ...parts] : parts, options);
      };
      window.Blob.prototype = RealBlob.prototype;
    });
    await broken.goto('file://' + pagePath);
    await (await broken.$('#chooser')).uploadFile(path.join(data, 'ca65-example_fds.fds'));
    await broken.waitForFunction(() => document.querySelector('.base')?.dataset.state === 'failed', { timeout: 60000 });
    // A file given after it is told at once too.
    await (await broken.$('#chooser')).uploadFile(path.join(data, 'famistudio_fds.fds'));
    await broken.waitForFunction(() => [...document.querySelectorAll('.base')].filter((base) => base.dataset.state === 'failed').length === 2, { timeout: 60000 });
    const told = await broken.$$eval('.base .console.page li .ja', (items) => items.map((item) => item.textContent));
    await broken.close();
    assert.equal(told.length, 2);
    for (const line of told) assert.match(line, /^このページでは処理できませんでした \(the page could not finish this\): the converter stopped \(.*out of memory\)$/);
  });

  test('MGD1 images join into one FDS file in the order set, as the side option joins them', async () => {
    for (const [sample, image] of [['ca65-example_fds.fds', 'a.mgd'], ['nes-audio-tests_db_fds.fds', 'b.mgd']]) {
      fs.copyFileSync(path.join(data, sample), path.join(work, sample));
      runTool(work, [sample, image]);
    }
    await give(path.join(work, 'a.mgd'), path.join(work, 'b.mgd'));
    assert.equal(await page.$eval('#join', (node) => node.hidden), false);
    // b first.
    await page.click('#join-order li:first-child button:last-child');
    assert.deepEqual(await page.$$eval('#join-order code', (codes) => codes.map((code) => code.textContent)), ['b.mgd', 'a.mgd']);
    // Focus follows the image moved: its ↓ is spent at the end, so its ↑ takes it.
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'a.mgd を上へ');
    await page.click('#join-run');
    await page.waitForFunction(() => document.getElementById('join').dataset.state === 'joined', { timeout: 60000 });

    fs.rmSync(path.join(work, 'joined.fds'), { force: true });
    const first = runTool(work, ['--side', '1', 'b.mgd', 'joined.fds']);
    const second = runTool(work, ['--side', '2', 'a.mgd', 'joined.fds'], 'joined.fds');
    const messages = await page.$$eval('#join-messages li .ja', (items) => items.map((item) => item.textContent));
    assert.deepEqual(messages, [...first.lines, ...second.lines]);
    assert.ok((await download('#join-download a.download')).equals(second.written));

    // An image too long to stand among other sides ends the join where the tool ends it.
    made('long.mgd', mgd1Image(2, 40000));
    await give(path.join(work, 'long.mgd'), path.join(work, 'a.mgd'));
    await page.click('#join-run');
    await page.waitForFunction(() => document.getElementById('join').dataset.state === 'failed', { timeout: 60000 });
    fs.rmSync(path.join(work, 'long.fds'), { force: true });
    const refused = runTool(work, ['--side', '1', 'long.mgd', 'long.fds'], 'long.fds');
    assert.equal(refused.written, null);
    assert.deepEqual(await page.$$eval('#join-messages li .ja', (items) => items.map((item) => item.textContent)), refused.lines);
    assert.equal(await page.$('#join-download a'), null);

    // Removing a file leaves focus on the file that took its place, then on the chooser; the
    // page's own status region, there from the start, tells of it, as the section's goes with it.
    assert.equal(await page.$eval('#page-status', (region) => [region.getAttribute('role'), region.textContent].join(':')), 'status:2 個のファイルを読み込みます。 Reading 2 file(s).');
    await page.click('.base:nth-of-type(1) .base-head button');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'a.mgd を外す Remove');
    assert.equal(await page.$eval('#page-status', (region) => region.textContent), 'long.mgd を外しました。 Removed long.mgd.');
    // A name read from a label in both languages keeps them a space apart.
    const names = [];
    const gather = (node) => {
      names.push(node.name);
      for (const child of node.children ?? []) gather(child);
    };
    gather(await page.accessibility.snapshot({ interestingOnly: true }));
    assert.ok(names.includes('ファイルに分ける (zip) Take apart into files (zip)'), names.join(' | '));
    await page.click('.base .base-head button');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'chooser');
  });

  test('a side taken apart in the page is the folder the tool writes, and a zip of it builds back', async () => {
    const two = made('extract-two.fds', Buffer.concat([fdsHeader(2), side('ca65-example_fds.fds'), side('nes-audio-tests_db_fds.fds')]));
    fs.copyFileSync(path.join(data, 'famistudio_fds_patched.fds'), path.join(work, 'patched.fds'));
    runTool(work, ['patched.fds', 'patched.mgd']);
    const bases = [
      [path.join(work, 'patched.fds'), 1, 1],
      [path.join(work, 'patched.mgd'), 1, 1],
      [two, 2, 2],
    ];
    for (const [file, number, sides] of bases) {
      const name = path.basename(file);
      await give(file);
      if (number > 1) await chooseSide(0, number);
      await page.click('.base .extract button');
      await page.waitForSelector('.base .files a.download', { timeout: 60000 });
      const zipped = await readZip(await download('.base .files a.download'));
      // The tool's folder of the same side.
      const folder = path.join(work, 'extract-' + name);
      fs.rmSync(folder, { recursive: true, force: true });
      const option = sides > 1 ? ['--side', String(number)] : [];
      assert.equal(runTool(work, [...option, '--extract', name, path.basename(folder)]).status, 0);
      const written = fs.readdirSync(folder).sort();
      assert.deepEqual([...zipped.keys()].sort(), written, name);
      for (const entry of written) assert.ok(Buffer.from(zipped.get(entry)).equals(fs.readFileSync(path.join(folder, entry))), entry);

      // That folder as a zip, deflated by another maker and inside a folder of its own, builds
      // what the tool builds from it.
      const archive = path.join(work, stem(name) + '-files.zip');
      fs.rmSync(archive, { force: true });
      execFileSync('/usr/bin/python3', ['-c', `
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for entry in sorted(os.listdir(sys.argv[2])):
        z.write(os.path.join(sys.argv[2], entry), "side/" + entry)
`, archive, folder]);
      await give(archive);
      await page.waitForFunction(() => ['built', 'failed'].includes(document.querySelector('.archive')?.dataset.state), { timeout: 60000 });
      const built = runTool(work, ['--build', path.basename(folder), 'tool-built'], 'tool-built');
      assert.equal(built.status, 0);
      assert.deepEqual(await page.$$eval('.archive .console li .ja', (items) => items.map((item) => item.textContent)), built.lines);
      const bytes = await download('.archive a.download');
      assert.ok(bytes.equals(built.written), 'the page builds what the tool builds from ' + name);
      if (sides === 1) assert.ok(bytes.equals(fs.readFileSync(file)), 'and that is the base again');
      fs.rmSync(path.join(work, 'tool-built'));

      // The listing's JSON is what the tool writes.
      await give(file);
      await page.click('.base .extract button:last-of-type');
      await page.waitForSelector('.base .files a.download', { timeout: 60000 });
      const listing = await download('.base .files a.download');
      const tool = spawnSync(cli, ['--list', '--json', name], { cwd: work });
      assert.equal(tool.status, 0);
      assert.ok(listing.equals(tool.stdout), 'the listing of ' + name);
    }

    // An archive our own maker writes reads back as written; one that is no archive is told of as
    // the tool tells of a file that cannot be read, one that lacks the manifest plainly.
    const entries = [{ name: 'a.bin', bytes: new Uint8Array([1, 2, 3]) }, { name: 'd/名前.bin', bytes: new Uint8Array(0) }];
    const back = await readZip(makeZip(entries));
    assert.deepEqual([...back.entries()].map(([key, value]) => [key, [...value]]), [['a.bin', [1, 2, 3]], ['d/名前.bin', []]]);
    for (const [name, bytes, line] of [
      ['broken.zip', Buffer.from('not a zip'), 'ファイル broken.zip が読み込めません。'],
      ['empty.zip', Buffer.from(makeZip(entries)), 'ファイル empty.zip には side.json がありません。'],
    ]) {
      await give(made(name, bytes));
      await page.waitForFunction(() => document.querySelector('.archive')?.dataset.state === 'failed', { timeout: 60000 });
      assert.deepEqual(await page.$$eval('.archive .console li .ja', (items) => items.map((item) => item.textContent)), [line]);
      assert.equal(await page.$('.archive a.download'), null);
    }
  });

  test('no archive drowns the page: a bomb is answered at once, and only what the manifest names is inflated', async () => {
    // 1 GiB of zeros, deflated to about a megabyte, made a piece at a time.
    const deflate = zlib.createDeflateRaw({ level: 9 });
    const packed = [];
    deflate.on('data', (chunk) => packed.push(chunk));
    const zeros = Buffer.alloc(1 << 20);
    for (let i = 0; i < 1024; ++i) deflate.write(zeros);
    await new Promise((resolve) => deflate.end(resolve));
    const bomb = Buffer.concat(packed);
    const gib = 2 ** 30;
    // An archive of deflated entries whose directory says what the test wants it to.
    const zipOf = (entries) => {
      const locals = [];
      const central = [];
      let offset = 0;
      for (const { name, bytes, method, length, crc } of entries) {
        const encoded = Buffer.from(name);
        const local = Buffer.alloc(30);
        local.writeUInt32LE(0x04034b50, 0);
        local.writeUInt16LE(20, 4);
        local.writeUInt16LE(method, 8);
        local.writeUInt32LE(crc, 14);
        local.writeUInt32LE(bytes.length, 18);
        local.writeUInt32LE(length, 22);
        local.writeUInt16LE(encoded.length, 26);
        const record = Buffer.alloc(46);
        record.writeUInt32LE(0x02014b50, 0);
        record.writeUInt16LE(20, 4);
        record.writeUInt16LE(20, 6);
        record.writeUInt16LE(method, 10);
        record.writeUInt32LE(crc, 16);
        record.writeUInt32LE(bytes.length, 20);
        record.writeUInt32LE(length, 24);
        record.writeUInt16LE(encoded.length, 28);
        record.writeUInt32LE(offset, 42);
        locals.push(local, encoded, bytes);
        central.push(record, encoded);
        offset += 30 + encoded.length + bytes.length;
      }
      const directory = Buffer.concat(central);
      const end = Buffer.alloc(22);
      end.writeUInt32LE(0x06054b50, 0);
      end.writeUInt16LE(entries.length, 8);
      end.writeUInt16LE(entries.length, 10);
      end.writeUInt32LE(directory.length, 12);
      end.writeUInt32LE(offset, 16);
      return Buffer.concat([...locals, directory, end]);
    };
    // A manifest the tool wrote, its first file's data under `dataName`.
    const manifest = (dataName) => {
      fs.rmSync(path.join(work, 'bomb-side'), { recursive: true, force: true });
      fs.copyFileSync(path.join(data, 'ca65-example_fds.fds'), path.join(work, 'bomb.fds'));
      runTool(work, ['-x', 'bomb.fds', 'bomb-side']);
      const doc = JSON.parse(fs.readFileSync(path.join(work, 'bomb-side', 'side.json'), 'utf8'));
      doc.files[0].data = dataName;
      const text = Buffer.from(JSON.stringify(doc));
      return { name: 'side.json', bytes: text, method: 0, length: text.length, crc: crc32(text) };
    };
    const bombAs = (name, length) => ({ name, bytes: bomb, method: 8, length, crc: 0 });
    // The tool's whole folder, its bytes after the blocks a bomb.
    const withAfter = () => {
      manifest('01-CODE.bin');
      const folder = path.join(work, 'bomb-side');
      const doc = JSON.parse(fs.readFileSync(path.join(folder, 'side.json'), 'utf8'));
      doc.after = { data: 'after.bin', offset: 0, length: gib - 1 };
      const text = Buffer.from(JSON.stringify(doc));
      const stored = (name, bytes) => ({ name, bytes, method: 0, length: bytes.length, crc: crc32(bytes) });
      return [stored('side.json', text), ...fs.readdirSync(folder).filter((name) => name.endsWith('.bin'))
        .map((name) => stored(name, fs.readFileSync(path.join(folder, name)))), bombAs('after.bin', gib - 1)];
    };
    const cases = [
      // Named by the manifest and said to be 1 GiB: refused by its length, never inflated.
      ['named.zip', [manifest('b.bin'), bombAs('b.bin', gib - 1)], 'ファイル b.bin が 65535 バイトを超えています。'],
      // Said to be short: inflated no further than that, and found damaged.
      ['lying.zip', [manifest('b.bin'), bombAs('b.bin', 100)], 'ファイル lying.zip が読み込めません。'],
      // Four bombs and no manifest: none of them is inflated.
      ['four.zip', [1, 2, 3, 4].map((n) => bombAs(`b${n}.bin`, gib - 1)), 'ファイル four.zip には side.json がありません。'],
      // The bytes after the blocks, past what a side holds: refused by their length, never inflated.
      ['after.zip', withAfter(), 'zip の中のファイル after.bin は面が持てる大きさを超えています。'],
    ];
    // The renderers' memory: each one's peak is set back to what it holds now before an archive is
    // given, and read after (Linux's clear_refs and VmHWM).
    const renderers = () => fs.readdirSync('/proc').filter((pid) => /^\d+$/.test(pid)).filter((pid) => {
      try {
        const command = fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1');
        return command.includes('--type=renderer');
      } catch {
        return false;
      }
    });
    const peakMiB = () => Math.max(0, ...renderers().map((pid) => {
      try {
        return Number(/VmHWM:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'latin1'))?.[1] ?? 0) / 1024;
      } catch {
        return 0;
      }
    }));
    const resetPeaks = () => {
      for (const pid of renderers()) {
        try {
          fs.writeFileSync(`/proc/${pid}/clear_refs`, '5');
        } catch {
          // a renderer that ended meanwhile
        }
      }
    };
    for (const [name, entries, line] of cases) {
      const started = Date.now();
      resetPeaks();
      await give(made(name, zipOf(entries)));
      await page.waitForFunction(() => document.querySelector('.archive')?.dataset.state === 'failed', { timeout: 60000 });
      // Within the 2 s a user waits for an answer, the page's own opening included.
      const took = Date.now() - started;
      assert.ok(took < 2000, `${name} answered in ${took} ms`);
      // Far below the gibibyte each bomb would inflate to: near what the page holds idle.
      const peak = peakMiB();
      assert.ok(peak < 512, `${name} took the renderer to ${peak.toFixed(0)} MiB`);
      console.log(`${name}: renderer peak ${peak.toFixed(0)} MiB`);
      assert.deepEqual(await page.$$eval('.archive .console li .ja', (items) => items.map((item) => item.textContent)), [line], name);
    }
  });

  test('an offset gone to chooses the piece that holds its byte and shows its page of bytes', async () => {
    const file = path.join(data, 'famistudio_fds.fds');
    const bytes = fs.readFileSync(file);
    const listing = JSON.parse(execFileSync(cli, ['-l', '-j', file], { stdio: ['ignore', 'pipe', 'ignore'] }).toString());
    await give(file);
    // The first file's data, longer than a page: a byte on its second page.
    const data0 = listing.sides[0].files[0].blocks[1];
    assert.ok(data0.length > 4096 + 200);
    const go = async (text) => {
      await page.$eval('.base input.go-offset', (field, text) => { field.value = text; }, text);
      await page.$eval('.base form.go', (form) => form.requestSubmit());
    };
    for (const [text, offset] of [[`0x${(data0.offset + 4300).toString(16)}`, data0.offset + 4300], [String(data0.offset + 17), data0.offset + 17]]) {
      await go(text);
      await page.waitForFunction((offset) => {
        const lines = document.querySelector('.base .hex-lines');
        return document.querySelector('.base .hex').dataset.state === 'ready' && lines.dataset.target === String(offset);
      }, { timeout: 10000 }, offset);
      const view = await page.evaluate(() => {
        const lines = document.querySelector('.base .hex-lines');
        return { text: lines.textContent, lit: document.querySelector('.base table.listing tr.lit')?.dataset.row ?? null };
      });
      assert.equal(view.lit, '0', `${text}: the first file's row is lit`);
      // The line that starts at or before the byte, 16 a line from the piece's page, holds it.
      const pageStart = data0.offset + Math.floor((offset - data0.offset) / 4096) * 4096;
      const lineStart = pageStart + Math.floor((offset - pageStart) / 16) * 16;
      const line = view.text.split('\n').find((l) => l.startsWith('0x' + lineStart.toString(16).padStart(6, '0')));
      assert.ok(line, `${text}: the line of 0x${lineStart.toString(16)} is shown`);
      const hexes = line.split(/ {2}/)[2].trim().split(' ').map((h) => parseInt(h, 16));
      assert.deepEqual(hexes, [...bytes.subarray(lineStart, lineStart + 16)]);
    }
    for (const text of ['0x' + (bytes.length + 0x10000).toString(16), 'twelve']) {
      await go(text);
      assert.notEqual(await page.$eval('.base .go-said', (said) => said.textContent), '', text);
    }
  });

  test('a chosen piece shows its bytes, a file is saved on its own, and the listing copies as --list prints it', async () => {
    const two = made('bytes-two.fds', Buffer.concat([fdsHeader(2), side('ca65-example_fds.fds'), side('nes-audio-tests_db_fds.fds')]));
    fs.copyFileSync(path.join(data, 'famistudio_fds_patched.fds'), path.join(work, 'bytes.fds'));
    runTool(work, ['bytes.fds', 'bytes.mgd']);
    const cases = [
      ...fs.readdirSync(data).filter((name) => name.endsWith('.fds')).map((name) => [path.join(data, name), 1, 1]),
      [path.join(work, 'bytes.mgd'), 1, 1],
      [two, 2, 2],
    ];
    let paged = 0;
    for (const [file, number, sides] of cases) {
      const name = path.basename(file);
      const bytes = fs.readFileSync(file);
      await give(file);
      if (number > 1) await chooseSide(0, number);
      // Every piece in turn, from the keys: the bytes shown are the file's at the piece's place,
      // each line marked with its offset in the file and in the side.
      await page.$eval('.base svg.bar', (bar) => bar.focus());
      await page.keyboard.press('Home');
      const count = await page.$$eval('.base svg.bar rect[data-kind]', (rects) => rects.length);
      let saved = false;
      for (let index = 0; index < count; ++index) {
        if (index > 0) await page.keyboard.press('ArrowRight');
        await page.waitForFunction(() => document.querySelector('.base .hex')?.dataset.state === 'ready', { timeout: 30000 });
        const view = await page.evaluate(() => {
          const lines = document.querySelector('.base .hex-lines');
          const rect = document.querySelector('.base svg.bar').getAttribute('aria-valuenow');
          const piece = document.querySelector(`.base svg.bar rect[data-index="${rect}"]`);
          return { text: lines.textContent, offset: Number(lines.dataset.offset), length: Number(lines.dataset.length),
            start: Number(piece.dataset.start), size: Number(piece.dataset.length), kind: piece.dataset.kind, row: Number(piece.dataset.row) };
        });
        const sideStart = sides > 1 || name.endsWith('.fds') ? (bytes.subarray(0, 4).toString('latin1') === 'FDS\x1a' ? 16 : 0) + (number - 1) * 65500 : 0;
        assert.equal(view.offset, sideStart + view.start, `${name}: piece ${index} read at its place in the file`);
        const shown = view.kind === 'absent' ? 0 : Math.min(4096, view.size, bytes.length - view.offset);
        assert.equal(view.length, shown, `${name}: piece ${index}'s bytes, as far as a page and the file go`);
        const lines = view.text === '' ? [] : view.text.split('\n');
        assert.equal(lines.length, Math.ceil(shown / 16));
        lines.forEach((line, i) => {
          const [inFile, inSide, ...rest] = line.split(/ {2}/);
          assert.equal(inFile, '0x' + (view.offset + 16 * i).toString(16).padStart(6, '0'));
          assert.equal(inSide, '0x' + (view.start + 16 * i).toString(16).padStart(6, '0'));
          const hexes = rest.join('  ').trim().split(' ').slice(0, 16).filter((h) => /^[0-9a-f]{2}$/.test(h));
          assert.deepEqual(hexes.map((h) => parseInt(h, 16)), [...bytes.subarray(view.offset + 16 * i, Math.min(view.offset + 16 * i + 16, view.offset + shown))]);
        });
        // A file's data, saved on its own, is what the listing's JSON places after its data code.
        if (!saved && view.kind === 'file-data') {
          saved = true;
          await page.click('.base .save-data button');
          await page.waitForSelector('.base .save-data a.download', { timeout: 30000 });
          const got = await download('.base .save-data a.download');
          const listed = JSON.parse(spawnSync(cli, ['--list', '--json', '--side', String(number), file]).stdout.toString());
          const entry = listed.sides[0].files[view.row];
          const data = entry.blocks[1];
          assert.ok(got.equals(bytes.subarray(data.offset + 1, data.offset + data.length)), `${name}: the file's data`);
          assert.equal(got.length, entry.length);
          await page.$eval('.base svg.bar', (bar) => bar.focus());
        }
      }
      // Paging through a long piece's bytes to its last page and back, focus stays on a button.
      await page.$eval('.base svg.bar', (bar) => bar.focus());
      await page.keyboard.press('End');
      await page.waitForFunction(() => document.querySelector('.base .hex')?.dataset.state === 'ready', { timeout: 30000 });
      for (const [from, to] of [['次のページ', '前のページ'], ['前のページ', '次のページ']]) {
        const pages = await page.$$('.base .hex-pages button');
        const buttons = await Promise.all(pages.map((button) => button.evaluate((node) => node.textContent)));
        const at = buttons.findIndex((text) => text.startsWith(from));
        if (await pages[at].evaluate((node) => node.disabled)) break;
        await pages[at].focus();
        while (!(await pages[at].evaluate((node) => node.disabled))) {
          await page.keyboard.press('Enter');
          await page.waitForFunction(() => document.querySelector('.base .hex')?.dataset.state === 'ready', { timeout: 30000 });
        }
        assert.ok((await page.evaluate(() => document.activeElement.textContent)).startsWith(to), `${name}: focus on ${to} once ${from} is spent`);
        ++paged;
      }
      // From the bytes back to the picture and the listing: their keys move the piece shown.
      await page.$eval('.base svg.bar', (bar) => bar.focus());
      await page.keyboard.press('Home');
      await page.click('.base .hex .piece-after');
      await page.click('.base .hex .piece-after');
      assert.equal(await page.$eval('.base svg.bar', (bar) => bar.getAttribute('aria-valuenow')), '2');
      const third = await page.$eval('.base .bar rect[data-index="2"]', (rect) => Number(rect.dataset.start));
      assert.ok((await page.$eval('.base .piece-info', (node) => node.textContent)).includes('　0x' + third.toString(16).padStart(4, '0') + '–'));
      if (count > 2 && (await page.$('.base tbody tr')) !== null) {
        const row = await page.$eval('.base .bar rect[data-index="2"]', (rect) => rect.dataset.row);
        if (row !== '-1') assert.equal(await page.$eval('.base tbody tr.lit', (tr) => tr.dataset.row), row);
      }
      await page.click('.base .hex .piece-before');
      assert.equal(await page.$eval('.base svg.bar', (bar) => bar.getAttribute('aria-valuenow')), '1');
      // The listing, as --list prints it after its banner.
      const text = await page.$eval('.base .listing-text', (pre) => pre.textContent);
      const tool = runTool(path.dirname(file), ['--list', '--side', String(number), name]);
      assert.equal(text, tool.lines.join('\n') + '\n', name);
    }
    assert.ok(paged >= 2, 'a piece long enough to page through, both ways');
  });

  test('every side at once, joins that name their images and mark what cannot be joined, and a join into an FDS file given', async () => {
    const two = made('all-two.fds', Buffer.concat([fdsHeader(2), side('ca65-example_fds.fds'), side('nes-audio-tests_db_fds.fds')]));
    await give(two);
    await page.click('.base .all-sides');
    await page.waitForSelector('.base span.all-sides a.download', { timeout: 60000 });
    const zipped = await readZip(await download('.base span.all-sides a.download'));
    assert.deepEqual([...zipped.keys()], ['all-two-1.mgd', 'all-two-2.mgd']);
    for (const number of [1, 2]) {
      const tool = runTool(work, ['--side', String(number), 'all-two.fds', 'all-out.mgd'], 'all-out.mgd');
      assert.ok(Buffer.from(zipped.get(`all-two-${number}.mgd`)).equals(tool.written), `side ${number}`);
      fs.rmSync(path.join(work, 'all-out.mgd'));
    }
    // Numbers stand under their headings, at the right, as the listing prints them.
    const aligned = await page.$$eval('table.listing', ([table]) => [0, 4, 5].map((column) => {
      const th = table.tHead.rows[0].cells[column].getBoundingClientRect();
      const td = table.tBodies[0].rows[0].cells[column].getBoundingClientRect();
      return Math.abs(th.right - td.right) < 1;
    }));
    assert.deepEqual(aligned, [true, true, true]);

    for (const [sample, image] of [['ca65-example_fds.fds', 'a.mgd'], ['nes-audio-tests_db_fds.fds', 'b.mgd']]) {
      fs.copyFileSync(path.join(data, sample), path.join(work, sample));
      runTool(work, [sample, image]);
    }
    made('long.mgd', mgd1Image(2, 40000));
    // An image too long to join is marked as soon as it is offered.
    await give(path.join(work, 'a.mgd'), path.join(work, 'long.mgd'));
    assert.deepEqual(await page.$$eval('#join-order li', (items) => items.map((li) => [li.querySelector('code').textContent, li.classList.contains('unjoinable')])),
      [['a.mgd', false], ['long.mgd', true]]);
    // Each line of a join names the image it is of.
    await give(path.join(work, 'a.mgd'), path.join(work, 'b.mgd'));
    await page.click('#join-run');
    await page.waitForFunction(() => document.getElementById('join').dataset.state === 'joined', { timeout: 60000 });
    const named = await page.$$eval('#join-messages li', (items) => items.map((li) => li.querySelector('.image')?.textContent));
    fs.rmSync(path.join(work, 'named.fds'), { force: true });
    const lines = [runTool(work, ['--side', '1', 'a.mgd', 'named.fds']), runTool(work, ['--side', '2', 'b.mgd', 'named.fds'])]
      .map((run) => run.lines.length);
    assert.deepEqual(named, [...Array(lines[0]).fill('a.mgd: '), ...Array(lines[1]).fill('b.mgd: ')]);

    // Into an FDS file given to the page, from the side chosen: what --side N writes into it.
    await give(two, path.join(work, 'b.mgd'));
    assert.equal(await page.$eval('#join', (node) => node.hidden), false);
    const target = await page.$eval('#join-into', (select) => [...select.options].find((option) => option.text === 'all-two.fds').value);
    await page.select('#join-into', target);
    await page.$eval('#join-first', (input) => {
      input.value = '2';
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    // The image is labelled the side it goes in as.
    assert.deepEqual(await page.$$eval('#join-order .join-side', (labels) => labels.map((label) => label.textContent)), ['2面目 (side 2): ']);
    await page.click('#join-run');
    await page.waitForFunction(() => ['joined', 'failed'].includes(document.getElementById('join').dataset.state), { timeout: 60000 });
    fs.copyFileSync(two, path.join(work, 'all-copy.fds'));
    const tool = runTool(work, ['--side', '2', 'b.mgd', 'all-copy.fds'], 'all-copy.fds');
    assert.equal(tool.status, 0);
    assert.deepEqual(await page.$$eval('#join-messages li .ja', (items) => items.map((item) => item.textContent)), tool.lines);
    const joined = await download('#join-download a.download');
    assert.ok(joined.equals(tool.written), 'the join into the file given is what the tool writes');
    assert.ok(fs.readFileSync(two).subarray(16, 16 + 65500).equals(joined.subarray(16, 16 + 65500)), 'its first side kept');
  });

  test('axe-core finds no violation at a phone\'s width and a desktop\'s, in each state the page reaches', async () => {
    for (const [sample, image] of [['ca65-example_fds.fds', 'a.mgd'], ['nes-audio-tests_db_fds.fds', 'b.mgd']]) {
      fs.copyFileSync(path.join(data, sample), path.join(work, sample));
      runTool(work, [sample, image]);
    }
    const two = made('axe-two.fds', Buffer.concat([fdsHeader(2), side('ca65-example_fds.fds'), side('nes-audio-tests_db_fds.fds')]));
    const states = {
      'a side with a piece and its bytes shown': async () => {
        await give(two);
        await page.$eval('.base svg.bar', (bar) => bar.focus());
        await page.keyboard.press('End');
        await page.keyboard.press('Home');
        await page.waitForFunction(() => document.querySelector('.base .hex')?.dataset.state === 'ready', { timeout: 30000 });
        await page.$eval('.listing-copy', (details) => { details.open = true; });
      },
      'a side taken apart and listed as JSON': async () => {
        await give(path.join(work, 'a.mgd'));
        await page.click('.base .extract button');
        await page.waitForSelector('.base .files a.download', { timeout: 60000 });
        await page.click('.base .extract button');
        await page.waitForFunction(() => document.querySelectorAll('.base .files a.download').length === 2, { timeout: 60000 });
      },
      'images joined': async () => {
        await give(path.join(work, 'a.mgd'), path.join(work, 'b.mgd'));
        await page.click('#join-run');
        await page.waitForFunction(() => document.getElementById('join').dataset.state === 'joined', { timeout: 60000 });
      },
      'a file of neither layout, and a zip built': async () => {
        fs.rmSync(path.join(work, 'axe-files'), { recursive: true, force: true });
        runTool(work, ['--extract', 'a.mgd', 'axe-files']);
        const entries = fs.readdirSync(path.join(work, 'axe-files')).map((name) => ({ name, bytes: fs.readFileSync(path.join(work, 'axe-files', name)) }));
        await give(made('axe-files.zip', Buffer.from(makeZip(entries))), made('axe-neither.bin', Buffer.from('not an image')));
      },
    };
    for (const width of [390, 1280]) {
      await page.setViewport({ width, height: 900 });
      for (const [state, reach] of Object.entries(states)) {
        await reach();
        assert.deepEqual(await axeViolations(), [], `${state} at ${width} px`);
      }
    }
    await page.setViewport({ width: 1100, height: 900 });
  });
});
