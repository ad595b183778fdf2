// How long the page takes, in headless Chromium, from being given a file to having listed it,
// converted its first side and drawn that side, against the command-line tool listing and
// converting the same file on the same machine. Prints the median of each, and their ratio.
//
//   node bench/page_bench.mjs [--runs N]
//
// Uses build/dsktwin, build-web/dsktwin.html (DSKTWIN_CLI, DSKTWIN_PAGE), Chromium on PATH or
// DSKTWIN_CHROMIUM, and puppeteer-core from tests/web.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const cli = process.env.DSKTWIN_CLI ?? path.join(root, 'build/dsktwin');
const pagePath = process.env.DSKTWIN_PAGE ?? path.join(root, 'build-web/dsktwin.html');
const runsAt = process.argv.indexOf('--runs');
const runs = runsAt > 0 ? Number(process.argv[runsAt + 1]) : 21;
const chromium =
  process.env.DSKTWIN_CHROMIUM ??
  (process.env.PATH ?? '')
    .split(path.delimiter)
    .map((dir) => path.join(dir, 'chromium'))
    .find((file) => fs.existsSync(file));
const puppeteer = createRequire(path.join(root, 'tests/web/package.json'))('puppeteer-core');
const { fdsFile, fdsSide, mgd1Image } = await import(path.join(root, 'tests/web/images.mjs'));

// The inputs: the largest FDS side (255 files filling the side), the largest MGD1 image (255
// files of 65535 bytes), and a file of 255 typical sides.
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'dsktwin-page-bench-'));
const inputs = [
  ['largest FDS side (255 files), to MGD1', 'largest.fds', fdsFile([fdsSide(255, 239)])],
  ['largest MGD1 image (255 files of 65535 bytes), to FDS', 'largest.mgd', mgd1Image(255, 65535)],
  ['255 typical sides, listed, side 1 to MGD1', 'many.fds', fdsFile(Array(255).fill(fdsSide(12, 2000)))],
];

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The page lists every side and converts one; the tool does as much in two runs.
function toolMillis(file, options) {
  const output = path.join(work, 'out');
  let millis = 0;
  for (const command of [['--list', file], [...options, file, output]]) {
    const started = process.hrtime.bigint();
    const run = spawnSync(cli, command, { stdio: 'ignore' });
    millis += Number(process.hrtime.bigint() - started) / 1e6;
    if (run.status !== 0) throw new Error(`${cli} ${command.join(' ')} failed`);
  }
  fs.rmSync(output);
  return millis;
}

const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, userDataDir: path.join(work, 'profile') });
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1100, height: 900 });
  async function pageMillis(file) {
    await page.goto('file://' + pagePath);
    await (await page.$('#chooser')).uploadFile(file);
    await page.waitForFunction(() => document.querySelector('.base')?.dataset.state === 'ready', { timeout: 120000 });
    return Number(await page.$eval('.base', (base) => base.dataset.millis));
  }
  console.log(`| input | page ms | dsktwin ms | ratio |`);
  console.log(`|---|---|---|---|`);
  for (const [label, name, bytes] of inputs) {
    const file = path.join(work, name);
    fs.writeFileSync(file, bytes);
    // The page converts the first side as the side option does where a file holds several.
    const options = name === 'many.fds' ? ['--side', '1'] : [];
    const pageRuns = [];
    const toolRuns = [];
    for (let i = 0; i < runs; ++i) {
      pageRuns.push(await pageMillis(file));
      toolRuns.push(toolMillis(file, options));
    }
    const [p, t] = [median(pageRuns), median(toolRuns)];
    console.log(`| ${label} | ${p.toFixed(1)} | ${t.toFixed(1)} | ${(p / t).toFixed(1)} |`);
  }
} finally {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
}
