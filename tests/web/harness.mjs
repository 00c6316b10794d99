// What the page tests share: the site served on 127.0.0.1, headless Chromium
// with real mouse and keyboard events, the native programs run from scripts,
// and pictures compared pixel by pixel.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { decode, encode } from 'fast-png';
import { chromium } from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const site = path.resolve(process.env.PIXORB_SITE || path.join(root, 'build-web/site'));
export const native = path.resolve(process.env.PIXORB_NATIVE || path.join(root, 'build'));
export const results = path.resolve(process.env.PIXORB_WEB_RESULTS || path.join(root, 'build-web/web-tests'));
const scripts = fs.mkdtempSync(path.join(os.tmpdir(), 'pixorb-web-'));

const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.png': 'image/png', '.txt': 'text/plain',
};

// A static server of folder on 127.0.0.1: a folder's address without its
// final slash is sent on to the one with it, a folder shows its index.html
// or a listing, and a file goes with its length, as from any static host.
// answers maps a path to a handler of its own.
async function staticServer(folder, answers = new Map()) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    if (answers.has(url.pathname)) return answers.get(url.pathname)(request, response, url);
    let file;
    try {
      file = path.join(folder, decodeURIComponent(url.pathname));
    } catch {
      return response.writeHead(400).end('bad address');
    }
    let stat = fs.statSync(file, { throwIfNoEntry: false });
    if (stat?.isDirectory()) {
      if (!url.pathname.endsWith('/')) return response.writeHead(301, { location: `${url.pathname}/` }).end();
      const index = path.join(file, 'index.html');
      if (!fs.existsSync(index)) {
        const names = fs.readdirSync(file).map((n) => `<li><a href="${n}">${n}</a></li>`).join('');
        return response.writeHead(200, { 'content-type': 'text/html' }).end(`<!doctype html><ul>${names}</ul>`);
      }
      file = index;
      stat = fs.statSync(file);
    }
    if (!stat?.isFile()) return response.writeHead(404).end('not found');
    response.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream',
      'content-length': stat.size });
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

// The site, and beside it a folder of the tests' scripts: a page runs only
// scripts from its own site. answer(path, handler) serves a path from the
// test itself.
export async function serve() {
  const top = path.join(scripts, 'www');
  fs.mkdirSync(path.join(top, 'scripts'), { recursive: true });
  for (const entry of fs.readdirSync(site)) fs.symlinkSync(path.join(site, entry), path.join(top, entry));
  const answers = new Map();
  const { server, url } = await staticServer(top, answers);
  return {
    url,
    script(name, text) {
      fs.writeFileSync(path.join(top, 'scripts', name), text);
      return `scripts/${name}`;
    },
    answer(where, handler) {
      answers.set(where, handler);
      return where.slice(1);
    },
    stop() {
      server.closeAllConnections();
      server.close();
      fs.rmSync(scripts, { recursive: true, force: true });
    },
  };
}

// A second site, of another origin (another port), that serves text as
// /script.txt to any page that asks, and counts the times it was asked.
export async function otherSite(text) {
  const other = { asked: 0 };
  const answers = new Map([['/script.txt', (request, response) => {
    other.asked++;
    response.writeHead(200, { 'content-type': 'text/plain', 'access-control-allow-origin': '*' }).end(text);
  }]]);
  const { server, url } = await staticServer(scripts, answers);
  other.url = url;
  other.stop = () => {
    server.closeAllConnections();
    server.close();
  };
  return other;
}

// Chromium as installed by Debian; it must not reach out for anything.
export function launch() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--disable-background-networking', '--disable-component-update', '--no-first-run',
      '--no-default-browser-check', '--disable-default-apps', '--disable-sync', '--disable-extensions',
      '--disable-breakpad', '--metrics-recording-only', '--no-pings', '--disable-domain-reliability'],
  });
}

// A page of its own in a fresh context (a phone's, say: { viewport, hasTouch, isMobile }).
export async function open(browser, server, query, context = {}) {
  const options = { viewport: { width: 1280, height: 720 }, acceptDownloads: true, ...context };
  const page = await (await browser.newContext(options)).newPage();
  page.downloads = [];
  page.downloadTimes = []; // performance.now() as each download began, for the benchmark
  page.downloadWaiters = [];
  page.on('download', (d) => {
    page.downloads.push(d);
    page.downloadTimes.push(performance.now());
    for (const wake of page.downloadWaiters.splice(0)) wake();
  });
  await page.goto(server.url + query);
  return page;
}

// The state of the run as the page shows it.
// One server of the site and one browser for a file's tests, started before
// them and stopped after them.
export function session() {
  const web = { server: null, browser: null };
  web.open = (query, context) => open(web.browser, web.server, query, context);
  before(async () => {
    web.server = await serve();
    web.browser = await launch();
  });
  after(async () => {
    await web.browser?.close();
    web.server?.stop();
  });
  return web;
}

export async function waitForEnd(page) {
  await page.waitForFunction(() => document.body.dataset.ended !== undefined);
  return { status: Number(await page.evaluate(() => document.body.dataset.ended)), message: await page.textContent('#message') };
}

// The next count downloads, read whole.
export async function waitForDownloads(page, count) {
  while (page.downloads.length < count) await new Promise((wake) => page.downloadWaiters.push(wake));
  const files = [];
  for (const d of page.downloads.splice(0, count)) {
    files.push({ name: d.suggestedFilename(), bytes: fs.readFileSync(await d.path()) });
  }
  return files;
}

// A native program run from a script in a folder of its own: its status and
// its snaps, decoded.
let runs = 0;
export function runNative(program, script) {
  const dir = path.join(scripts, `native-${++runs}`);
  fs.mkdirSync(dir);
  fs.writeFileSync(path.join(dir, 'script.txt'), script);
  const r = spawnSync(path.join(native, program), [], {
    cwd: dir,
    env: { ...process.env, PIXORB_SCRIPT: 'script.txt' },
    encoding: 'utf8',
  });
  const snaps = {};
  for (const f of fs.readdirSync(dir)) if (f.endsWith('.png')) snaps[f] = decode(fs.readFileSync(path.join(dir, f)));
  return { status: r.status, err: r.stderr, snaps };
}

// What the native program shows after the script: its last snap.
export function nativePicture(program, script) {
  const r = runNative(program, `${script}snap end.png\n`);
  if (!r.snaps['end.png']) throw new Error(`${program} wrote no snap: ${r.err}`);
  return r.snaps['end.png'];
}

// The screen pixel (col, row) on the page's picture, in page coordinates.
export async function at(page, col, row) {
  const r = await page.locator('#frame').boundingBox();
  return [r.x + ((col + 0.5) * r.width) / 320, r.y + ((row + 0.5) * r.height) / 200];
}

export async function moveTo(page, col, row) {
  const [x, y] = await at(page, col, row);
  await page.mouse.move(x, y);
}

// Real touches through the browser's input pipeline: a finger down at the
// first point, moved through the others, and lifted at the last.
export async function drag(page, points) {
  const cdp = await page.context().newCDPSession(page);
  const [x, y] = await at(page, ...points[0]);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
  for (const p of points.slice(1)) {
    const [px, py] = await at(page, ...p);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: px, y: py }] });
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

export async function tap(page, col, row) {
  await page.touchscreen.tap(...(await at(page, col, row)));
}

export async function click(page, col, row, button = 'left') {
  await moveTo(page, col, row);
  await page.mouse.down({ button });
  await page.mouse.up({ button });
}

// A decoded snap as the canvas shows it: each index through its palette.
export function rgba(snap) {
  const out = new Uint8Array(320 * 200 * 4);
  for (let i = 0; i < 320 * 200; i++) {
    const [r, g, b] = snap.palette[snap.data[i]];
    out.set([r, g, b, 255], i * 4);
  }
  return out;
}

function canvas(page, id) {
  return page.evaluate((id) => {
    const c = document.getElementById(id);
    return Array.from(c.getContext('2d').getImageData(0, 0, 320, 200).data);
  }, id);
}

export const pointerLayer = (page) => canvas(page, 'pointer');

function differences(actual, expected) {
  const found = [];
  let count = 0;
  for (let i = 0; i < 320 * 200; i++) {
    const a = actual.slice(i * 4, i * 4 + 4).join();
    const e = Array.from(expected.slice(i * 4, i * 4 + 4)).join();
    if (a !== e && ++count <= 5) found.push(`(${i % 320},${Math.floor(i / 320)}) is ${a} not ${e}`);
  }
  return count ? `${count} pixels differ: ${found.join('; ')}` : '';
}

function writePicture(file, pixels) {
  fs.mkdirSync(results, { recursive: true });
  fs.writeFileSync(file, encode({ width: 320, height: 200, data: Uint8Array.from(pixels), channels: 4 }));
}

// Waits, frame after frame, until the picture on the page is the expected
// one; after timeout ms, writes both pictures beside each other and fails.
export async function expectPicture(page, expected, name, timeout = 10000) {
  const start = Date.now();
  let actual;
  for (;;) {
    actual = await canvas(page, 'picture');
    const wrong = differences(actual, expected);
    if (!wrong) return;
    if (Date.now() - start > timeout) {
      writePicture(path.join(results, `${name}.actual.png`), actual);
      writePicture(path.join(results, `${name}.expected.png`), expected);
      throw new Error(`${name}: ${wrong}; pictures written as ${path.join(results, name)}.*.png`);
    }
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
  }
}

// Two decoded PNGs: the same indices and the same palette.
export function sameSnap(actual, expected, name) {
  const pixels = actual.data.length === expected.data.length && actual.data.every((v, i) => v === expected.data[i]);
  const palette = JSON.stringify(actual.palette) === JSON.stringify(expected.palette);
  if (pixels && palette && actual.depth === 8 && actual.palette.length === 256) return;
  fs.mkdirSync(results, { recursive: true });
  writePicture(path.join(results, `${name}.actual.png`), rgba(actual));
  writePicture(path.join(results, `${name}.expected.png`), rgba(expected));
  throw new Error(`${name}: ${pixels ? '' : 'pixels differ; '}${palette ? '' : 'palettes differ; '}pictures written`);
}

export { decode };
