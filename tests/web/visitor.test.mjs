// The page as a first-time visitor meets it: what to do on screen at once, the
// keyboard kept for the page's own use, an accessibility audit, loading on a
// slow network, the pace of a PC of the time, and controls named for what
// they do. Headless Chromium with real mouse, key and touch events.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import AxeBuilder from '@axe-core/playwright';
import { at, click, decode, expectPicture, nativePicture, results, rgba, session, tap, waitForDownloads, waitForEnd } from './harness.mjs';

const web = session();
const options = { timeout: 90000 };
const phone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };
const about = Object.fromEntries(fs.readFileSync(new URL('../../docs/programs.txt', import.meta.url), 'utf8')
  .split('\n').filter((l) => / page: /.test(l)).map((l) => l.split(' page: ')));
// The control that ends each program, as the page names it.
const ender = {
  pixorb: ['#key', 'press a key (ends pixorb)'],
  pixorb2: ['#key', 'press a key (ends pixorb2)'],
  pixorb3: ['#right', 'right button (ends pixorb3)'],
  pixorb4: ['#any', 'press a button (ends pixorb4)'],
};

async function started(program, query = '', context = {}) {
  const page = await web.open(`?program=${program}${query}`, context);
  await expectPicture(page, rgba(nativePicture(program, 'wait\n')), `visitor-${program}-first`);
  return page;
}

// The session so far, as "download session" gives it.
async function sessionText(page) {
  await page.click('#record');
  const [file] = await waitForDownloads(page, 1);
  return file.bytes.toString();
}

const focused = (page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);

test('a first visit: what to do is on screen without scrolling, on a desktop and on a phone', options, async () => {
  const screens = [
    { name: '1280x800', context: { viewport: { width: 1280, height: 800 } } },
    { name: '390x844', context: phone },
  ];
  for (const s of screens) {
    for (const [program, [id, label]] of Object.entries(ender)) {
      const page = await started(program, '', s.context);
      const { width, height } = s.context.viewport;
      const onScreen = async (selector) => {
        const box = await page.locator(selector).boundingBox();
        return box && box.x >= 0 && box.y >= 0 && box.x + box.width <= width + 0.5 && box.y + box.height <= height + 0.5;
      };
      assert.equal(await page.textContent('#about'), about[program], `${program}: the line from docs/programs.txt`);
      assert.equal(await page.textContent(id), label);
      for (const selector of ['#frame', '#name', '#about', id, '#save', '#record']) {
        assert.ok(await onScreen(selector), `${program} at ${s.name}: ${selector} is on the screen`);
      }
      assert.equal(await page.evaluate(() => document.scrollingElement.scrollHeight <= innerHeight), true,
        `${program} at ${s.name}: nothing to scroll`);
      await page.screenshot({ path: path.join(results, `first-visit-${program}-${s.name}.png`) });
      await page.context().close();
    }
  }
});

test('the list of programs says in one sentence each what the program does', options, async () => {
  const page = await web.open('');
  const items = await page.$$eval('#programs li', (lis) => lis.map((li) => li.textContent.trim()));
  assert.deepEqual(items, Object.entries(about).map(([name, line]) => `${name}${line}`));
  await page.context().close();
});

test('keyboard: Tab, Shift+Tab and Escape move the focus and never reach the program; then a key ends pixorb',
  options, async () => {
    const page = await started('pixorb');
    const first = rgba(nativePicture('pixorb', 'wait\n'));
    assert.equal(await focused(page), 'picture', 'the picture has the focus from the start');
    assert.ok(await page.getByRole('application', { name: "pixorb's screen" }).isVisible(), 'the picture is named');
    await page.keyboard.press('Tab');
    assert.equal(await focused(page), 'key', 'Tab leaves the picture for the first control');
    const ring = await page.$eval('#key', (b) => getComputedStyle(b).outlineStyle);
    assert.notEqual(ring, 'none', 'the focused button shows it');
    await page.keyboard.press('q');
    assert.equal(await page.textContent('#note'), 'Keys go to pixorb while its picture has the focus: click it, or Tab to it.');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(page), 'picture', 'Shift+Tab comes back to the picture');
    await page.keyboard.press('Escape');
    assert.equal(await focused(page), 'picture');
    // A key on a focused button is the button's: Enter on "save picture"
    // saves, at a poll, which takes all that was posted before it.
    await page.focus('#save');
    await page.keyboard.press('Enter');
    const [saved] = await waitForDownloads(page, 1);
    assert.equal(saved.name, 'pixorb-0001.png');
    assert.equal(await page.evaluate(() => document.body.dataset.ended), undefined, 'Enter on a button is no key for pixorb');
    assert.doesNotMatch(await sessionText(page), /(^|; )key$/m, 'no key reached the program');
    assert.equal(await focused(page), 'record', 'a button keeps the focus once pressed');
    await expectPicture(page, first, 'visitor-keyboard-unchanged', 0);
    await page.focus('#save');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(page), 'picture');
    await page.keyboard.press('q');
    const end = await waitForEnd(page);
    assert.equal(end.status, 0);
    assert.match(end.message, /pixorb has ended/);
    await page.context().close();
  });

test('accessibility audit (axe-core): no serious or critical finding on the list and on each program', options,
  async () => {
    const found = [];
    for (const query of ['', '?program=pixorb', '?program=pixorb2', '?program=pixorb3', '?program=pixorb4']) {
      const page = await web.open(query);
      if (query) await page.waitForFunction(() => document.body.dataset.running);
      const { violations, passes } = await new AxeBuilder({ page }).analyze();
      const grave = violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
      console.log(`axe ${query || 'index'}: ${passes.length} rules passed, ${violations.length} findings` +
        `${violations.map((v) => ` ${v.id} (${v.impact})`).join(',')}`);
      found.push(...grave.map((v) => `${query || 'index'}: ${v.id} (${v.impact}): ${v.help}, at ${v.nodes.map((n) => n.target).join(' ')}`));
      await page.context().close();
    }
    assert.deepEqual(found, []);
  });

test('loading: the bytes fetched so far, and a message when the program cannot be loaded', options, async () => {
  // 100 KB/s: the program's WebAssembly takes seconds.
  const slow = await web.browser.newContext({ viewport: { width: 1280, height: 800 } });
  const tab = await slow.newPage();
  const cdp = await slow.newCDPSession(tab);
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions',
    { offline: false, latency: 0, downloadThroughput: 100000, uploadThroughput: 100000 });
  // Every text the loading line shows, as it shows it.
  await tab.addInitScript(() => {
    window.loadingSaid = [];
    addEventListener('DOMContentLoaded', () => {
      const line = document.getElementById('loaded');
      new MutationObserver(() => {
        if (!document.getElementById('loading').hidden) window.loadingSaid.push(line.textContent);
      }).observe(line, { childList: true, characterData: true, subtree: true });
    });
  });
  await tab.goto(`${web.server.url}?program=pixorb3`);
  await tab.waitForFunction(() => document.body.dataset.running, null, { timeout: 60000 });
  const said = await tab.evaluate(() => window.loadingSaid);
  const partWay = said.map((t) => t.match(/^Loading pixorb3: (\d+) KB of (\d+) KB$/))
    .filter((m) => m && Number(m[1]) > 0 && Number(m[1]) < Number(m[2]));
  assert.ok(partWay.length > 0, `the bytes so far shown part-way: ${said.join(' | ')}`);
  console.log(`part-way: ${partWay[0][0]}, and ${partWay.length} steps in all`);
  assert.equal(await tab.isVisible('#loading'), false, 'the progress goes once the program runs');
  await slow.close();

  const failures = [
    { what: 'a network failure', route: (r) => r.abort('internetdisconnected'), message: /^pixorb3 could not be loaded: .+\. Check the connection, then start again\.$/ },
    { what: 'a missing file', route: (r) => r.fulfill({ status: 404, body: 'gone' }), message: /^pixorb3 could not be loaded: 404.*\./ },
  ];
  for (const f of failures) {
    const context = await web.browser.newContext();
    await context.route('**/pixorb3.wasm', f.route);
    const p = await context.newPage();
    await p.goto(`${web.server.url}?program=pixorb3`);
    await p.waitForFunction(() => document.body.dataset.failed);
    assert.match(await p.textContent('#message'), f.message, f.what);
    assert.equal(await p.isVisible('#loading'), false, f.what);
    assert.ok(await p.isVisible('#again'), `${f.what}: the page offers to start again`);
    await context.close();
  }
});

// Where a sweep from picture before to picture after stands on the canvas:
// the first column not yet wholly after's, when every column left of it is
// after's, that column after's from the top down and before's below, and
// every column right of it before's; -1 otherwise.
function sweepFront(shown, before, after) {
  const same = (want, x, y) => {
    const i = (y * 320 + x) * 4;
    return shown[i] === want[i] && shown[i + 1] === want[i + 1] && shown[i + 2] === want[i + 2];
  };
  let front = 0;
  let row = 0;
  for (; front < 320; ++front) {
    for (row = 0; row < 200 && same(after, front, row); ++row);
    if (row < 200) break;
  }
  for (let x = front; x < 320; ++x) for (let y = x === front ? row : 0; y < 200; ++y) if (!same(before, x, y)) return -1;
  return front;
}

// Frame after frame until the canvas shows the sweep part-way; its column.
async function partWay(page, before, after) {
  for (;;) {
    const shown = await page.evaluate(() =>
      Array.from(document.getElementById('picture').getContext('2d').getImageData(0, 0, 320, 200).data));
    const front = sweepFront(shown, before, after);
    if (front > 0 && front < 319) return front;
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
  }
}

// The program waits for a click: the driver's arrow is on the pointer layer.
const arrowShown = (page) => page.waitForFunction(() => {
  const d = document.getElementById('pointer').getContext('2d').getImageData(0, 0, 320, 200).data;
  return d.some((v, i) => i % 4 === 3 && v !== 0);
}, null, { polling: 'raf', timeout: 60000 });

test('the pace: at the 486 pace the picture grows column by column and a 120 ms click zooms once', options, async () => {
  const page = await web.open('?program=pixorb3&pace=486');
  assert.equal(await page.title(), 'pixorb3 at the 486 pace');
  const black = new Uint8Array(320 * 200 * 4).map((v, i) => (i % 4 === 3 ? 255 : 0));
  const first = rgba(nativePicture('pixorb3', 'wait\n'));
  const zoomed = rgba(nativePicture('pixorb3', 'mouse 320 100; down left\nup left\nwait\n'));
  console.log(`first picture part-way at column ${await partWay(page, black, first)}`);
  await page.waitForFunction(() => document.getElementById('pace').value === '486');
  await expectPicture(page, first, 'pace-first', 30000);
  await arrowShown(page);
  const [x, y] = await at(page, 160, 100);
  await page.mouse.move(x, y);
  await page.mouse.down();
  await new Promise((held) => setTimeout(held, 120)); // the click itself: held for 120 ms
  await page.mouse.up();
  console.log(`zoomed picture part-way at column ${await partWay(page, first, zoomed)}`);
  await expectPicture(page, zoomed, 'pace-zoomed', 30000);
  // Zoomed once: the program waits for the next click over this picture.
  await arrowShown(page);
  await expectPicture(page, zoomed, 'pace-zoomed-once', 0);
  await page.context().close();
});

test('the pace control: a pace chosen on the page holds at once, a save in the middle of a sweep is taken then, and the address keeps the pace', options, async () => {
  const page = await started('pixorb3');
  const names = await page.$$eval('#pace option', (os) => os.map((o) => o.value));
  assert.deepEqual(names, ['max', 'xt', 'at', '386', '486']);
  await page.selectOption('#pace', '386');
  await page.waitForFunction(() => new URLSearchParams(location.search).get('pace') === '386');
  assert.equal(await page.title(), 'pixorb3 at the 386 pace');
  await click(page, 160, 100);
  const first = rgba(nativePicture('pixorb3', 'wait\n'));
  const zoomed = rgba(nativePicture('pixorb3', 'mouse 320 100; down left\nup left\nwait\n'));
  assert.ok(await partWay(page, first, zoomed) > 0, 'the zoomed picture grows at the 386 pace');
  // Saved at once, in the middle of the sweep, not at the next poll.
  await page.click('#save');
  const [saved] = await waitForDownloads(page, 1);
  const front = sweepFront(rgba(decode(saved.bytes)), first, zoomed);
  assert.ok(front > 0 && front < 319, `the saved picture shows the sweep part-way, not at column ${front}`);
  await page.context().close();

  const wrong = await web.open('?program=pixorb3&pace=fast');
  const end = await waitForEnd(wrong);
  assert.equal(end.status, 2);
  assert.match(end.message, /unknown pace 'fast'; the paces are max, xt, at, 386, 486/);
  await wrong.context().close();
});

test('the controls: named for what they do, disabled once the program has ended, the end said plainly', options,
  async () => {
    for (const [program, [id]] of Object.entries(ender)) {
      const page = await started(program);
      for (const [other] of Object.values(ender)) {
        assert.equal(await page.isVisible(other), other === id, `${program}: ${other}`);
      }
      await page.click(id);
      const end = await waitForEnd(page);
      assert.equal(end.status, 0);
      assert.match(end.message, new RegExp(`^${program} has ended\\.`));
      for (const control of [id, '#save', '#pace']) assert.ok(await page.isDisabled(control), `${program}: ${control}`);
      assert.ok(await page.isEnabled('#record'), 'the whole session can still be downloaded');
      assert.equal(await focused(page), 'again', 'the focus goes on to "start again"');
      const size = await page.$eval('#message', (m) => parseFloat(getComputedStyle(m).fontSize));
      assert.ok(size >= 20, `the end is said in large type, not ${size}px`);
      await page.context().close();
    }
    // On a phone the end is read at a glance.
    const page = await started('pixorb2', '', phone);
    await page.tap('#key');
    await waitForEnd(page);
    await page.screenshot({ path: path.join(results, 'phone-ended.png') });
    const box = await page.locator('#message').boundingBox();
    assert.ok(box.y + box.height <= 844, 'the message is on the screen');
    await page.context().close();
  });

test('pixorb4 on a touch screen: a tap asks before it ends the program', options, async () => {
  const page = await started('pixorb4', '', phone);
  await tap(page, 130, 100);
  await page.waitForSelector('#confirm', { state: 'visible' });
  assert.equal(await page.textContent('#confirm-text'), 'A tap is a press of a button, and any button ends pixorb4.');
  await page.screenshot({ path: path.join(results, 'phone-pixorb4-confirm.png') });
  await page.tap('#confirm-keep');
  await page.waitForSelector('#confirm', { state: 'hidden' });
  // The tap moved the cursor there: the orbit of c = -0.375 is drawn, and the run goes on.
  await expectPicture(page, rgba(nativePicture('pixorb4', 'wait\nmouse 130 100\nwait\n')), 'touch-confirm-orbit');
  assert.equal(await page.evaluate(() => document.body.dataset.ended), undefined);
  await tap(page, 130, 100);
  await page.tap('#confirm-end');
  const end = await waitForEnd(page);
  assert.equal(end.status, 0);
  assert.match(end.message, /pixorb4 has ended/);
  await page.context().close();
});
