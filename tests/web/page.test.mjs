// The page in headless Chromium, driven by real mouse and keyboard events,
// against the native programs run from the same scripts.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import {
  click, decode, expectPicture, moveTo, nativePicture, otherSite, pointerLayer, results, rgba, runNative, sameSnap,
  session, waitForDownloads, waitForEnd,
} from './harness.mjs';

const web = session();

const options = { timeout: 60000 };

test('each program first picture, through its palette, is the native one', options, async () => {
  for (const program of ['pixorb', 'pixorb2', 'pixorb3', 'pixorb4']) {
    const page = await web.open(`?program=${program}`);
    // Once the program polls: pixorb4 has then drawn its cursor at the centre.
    await expectPicture(page, rgba(nativePicture(program, 'wait\n')), `${program}-first`);
    if (program === 'pixorb3') {
      await page.screenshot({ path: path.join(results, 'page.png') });
    }
    await page.context().close();
  }
});

test('pixorb3: clicks zoom as natively, the arrow shows while it waits, the right button ends it', options, async () => {
  const cases = [
    { what: 'a centre click', col: 160, row: 100 },
    { what: 'a click near the top-left corner', col: 3, row: 2 },
    { what: 'a click near the bottom-right corner', col: 310, row: 188 }, // within the driver's range
  ];
  for (const t of cases) {
    const page = await web.open('?program=pixorb3');
    await expectPicture(page, rgba(nativePicture('pixorb3', 'wait\n')), 'pixorb3-before-click');
    await click(page, t.col, t.row);
    const want = nativePicture('pixorb3', `mouse ${t.col * 2} ${t.row}; down left\nup left\nwait\n`);
    await expectPicture(page, rgba(want), `pixorb3-${t.col}-${t.row}`);
    // The driver's arrow: its tip (outline) at the pointer, white inside it.
    await page.waitForFunction(
      ([col, row]) => {
        const c = document.getElementById('pointer').getContext('2d');
        const tip = c.getImageData(col, row, 1, 1).data;
        const inside = c.getImageData(col + 1, row + 2, 1, 1).data;
        return tip[3] === 255 && tip[0] === 0 && inside.join() === '255,255,255,255';
      },
      [t.col, t.row],
      { polling: 'raf', timeout: 5000 }).catch((e) => assert.fail(`${t.what}: no arrow at the pointer: ${e.message}`));
    await page.mouse.down({ button: 'right' });
    const end = await waitForEnd(page);
    assert.equal(end.status, 0, t.what);
    assert.match(end.message, /pixorb3 has ended/, t.what);
    const layer = await pointerLayer(page);
    assert.ok(layer.every((v, i) => i % 4 !== 3 || v === 0), 'no arrow once the program has ended');
    assert.ok(await page.isVisible('#again'), 'the page offers to start again');
    await page.context().close();
  }
});

test('pixorb4: the orbit of a black point as natively; a coloured point is refused', options, async () => {
  const cases = [
    { what: 'onto c = -0.375, black', col: 130, row: 100 },
    { what: 'onto c = -0.125 + 0.2i, black', col: 150, row: 110 },
    { what: 'onto a coloured point', col: 5, row: 5 },
  ];
  for (const t of cases) {
    const page = await web.open('?program=pixorb4');
    const first = nativePicture('pixorb4', 'wait\n');
    await expectPicture(page, rgba(first), 'pixorb4-first');
    await moveTo(page, t.col, t.row);
    // The page has polled before the move: the native run waits a poll too.
    const want = nativePicture('pixorb4', `wait\nmouse ${t.col} ${t.row}\nwait\n`);
    if (t.col === 5) assert.deepEqual(want.data, first.data, 'the native program refuses it too');
    else assert.notDeepEqual(want.data, first.data, 'the native program draws an orbit');
    await expectPicture(page, rgba(want), `pixorb4-${t.col}-${t.row}`);
    await page.context().close();
  }
});

// The session so far, as the page's record button gives it.
async function record(page) {
  await page.click('#record');
  const [file] = await waitForDownloads(page, 1);
  assert.equal(file.name, 'pixorb-session.txt');
  return file.bytes.toString();
}

test('pixorb: lone Shift is not a key; a key that types ends it', options, async () => {
  const page = await web.open('?program=pixorb');
  await expectPicture(page, rgba(nativePicture('pixorb', 'wait\n')), 'pixorb-first');
  await page.keyboard.press('Shift');
  // A picture is saved at a poll, which takes all that was posted before it.
  await page.click('#save');
  assert.deepEqual((await waitForDownloads(page, 1)).map((f) => f.name), ['pixorb-0001.png']);
  assert.doesNotMatch(await record(page), /(^|; )key$/m);
  assert.equal(await page.evaluate(() => document.body.dataset.ended), undefined);
  await page.click('#frame'); // the keyboard back to the program, from the button
  await page.keyboard.press('a');
  const end = await waitForEnd(page);
  assert.equal(end.status, 0);
  assert.match(end.message, /pixorb has ended/);
  assert.match(await record(page), /(^|; )key$/m);
  await page.context().close();
});

test('save picture downloads the native snap; the page record replays natively with the same snaps', options, async () => {
  const sessions = [
    {
      program: 'pixorb4',
      steps: async (page) => {
        await moveTo(page, 130, 100);
        await page.click('#save');
        await moveTo(page, 5, 5); // refused
        await moveTo(page, 150, 110);
        await page.click('#save');
      },
    },
    {
      program: 'pixorb3',
      steps: async (page) => {
        await click(page, 3, 2);
        await page.click('#save');
        await click(page, 160, 100);
        await page.click('#save');
      },
    },
  ];
  for (const s of sessions) {
    const page = await web.open(`?program=${s.program}`);
    await expectPicture(page, rgba(nativePicture(s.program, 'wait\n')), `${s.program}-first`);
    await s.steps(page);
    const saved = await waitForDownloads(page, 2);
    assert.deepEqual(saved.map((f) => f.name), [`${s.program}-0001.png`, `${s.program}-0002.png`]);
    assert.notDeepEqual(decode(saved[0].bytes).data, decode(saved[1].bytes).data, 'the session changed the picture');
    await page.click('#record');
    const [session] = await waitForDownloads(page, 1);
    const text = session.bytes.toString();
    assert.match(text, new RegExp(`^# ${s.program}, recorded `));
    const replay = runNative(s.program, text);
    assert.equal(replay.status, 0, replay.err);
    for (const f of saved) {
      assert.ok(replay.snaps[f.name], `the replay wrote ${f.name}`);
      sameSnap(decode(f.bytes), replay.snaps[f.name], `${s.program}-replay-${f.name}`);
    }
    await page.context().close();
  }
});

test('a script run on the page gives the native snaps as downloads, and its last picture stays', options, async () => {
  const script = 'mouse 6 4; down left\nup left\nsnap shots/first.png\nmouse 320 100; down left\nup left\nwait 3\n' +
    'snap second.png\n';
  const page = await web.open(`?program=pixorb3&script=${web.server.script('zoom.txt', script)}`);
  const end = await waitForEnd(page);
  assert.equal(end.status, 0);
  assert.match(end.message, /script has ended/);
  const files = await waitForDownloads(page, 2);
  assert.deepEqual(files.map((f) => f.name), ['first.png', 'second.png']);
  const native = runNative('pixorb3', script.replace('shots/', ''));
  for (const f of files) sameSnap(decode(f.bytes), native.snaps[f.name], `script-${f.name}`);
  await expectPicture(page, rgba(native.snaps['second.png']), 'script-last');
  await page.context().close();
});

test('bad input gets a clear message on the page', options, async () => {
  const huge = web.server.script('huge.txt', 'wait\n'.repeat(2_000_000));
  const cases = [
    { query: '?program=pixorb9', message: /There is no program named "pixorb9"; the programs are pixorb, pixorb2/ },
    { query: `?program=pixorb&script=${web.server.script('bad.txt', 'snap a.png\nhop\n')}`,
      message: /^bad\.txt:2: unknown command 'hop'$/, status: 2 },
    { query: '?program=pixorb&script=scripts/missing.txt', message: /Cannot fetch the script scripts\/missing.txt: 404/ },
    { query: `?program=pixorb&script=${huge}`, message: /is larger than 8 MiB; it is not run/ },
    { query: '?program=pixorb&script=http://example.invalid/a.txt', message: /must be on this site/ },
    { query: '?program=pixorb&script=', message: /^The script address is empty/ },
    { query: '?program=pixorb&script=scripts/', message: /^The script address scripts\/ names a folder, not a file/ },
    { query: '?program=pixorb&script=scripts/%25ZZ.txt',
      message: /^The script address scripts\/%ZZ\.txt has a % that is not followed by two hex digits/ },
    { query: `?program=pixorb&script=${web.server.script('folder.txt', 'snap shots/\n')}`,
      message: /^folder\.txt:1: cannot write shots\/: it names no file to download$/, status: 3 },
  ];
  for (const t of cases) {
    const page = await web.open(t.query);
    if (t.status !== undefined) assert.equal((await waitForEnd(page)).status, t.status);
    await page.waitForFunction((re) => new RegExp(re).test(document.getElementById('message').textContent),
      t.message.source);
    await page.context().close();
  }
});

test('the picture keeps 4:3 as large as fits, hides the pointer, and goes fullscreen', options, async () => {
  const sizes = [{ width: 1280, height: 720 }, { width: 800, height: 900 }];
  for (const viewport of sizes) {
    const page = await web.open('?program=pixorb2', { viewport });
    await expectPicture(page, rgba(nativePicture('pixorb2', 'wait\n')), 'pixorb2-first');
    const fits = async () => {
      const frame = await page.locator('#frame').boundingBox();
      const stage = await page.locator('#stage').boundingBox();
      assert.ok(Math.abs(frame.width * 3 - frame.height * 4) <= 4, `4:3, not ${frame.width} x ${frame.height}`);
      assert.ok(Math.floor(stage.width) - frame.width <= 1 || Math.floor(stage.height) - frame.height <= 1,
        'as large as the stage allows');
      return frame;
    };
    const small = await fits();
    assert.equal(await page.$eval('#frame', (f) => getComputedStyle(f).cursor), 'none');
    assert.equal(await page.$eval('#picture', (c) => getComputedStyle(c).imageRendering), 'pixelated');
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement?.id === 'screen');
    // The controls are gone: the picture has the whole width of the screen.
    await page.waitForFunction(() => document.getElementById('stage').getBoundingClientRect().width === innerWidth);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    const full = await fits();
    assert.ok(full.width >= small.width, 'fullscreen gives the picture the whole screen');
    await page.keyboard.press('Alt+Enter');
    await page.waitForFunction(() => document.fullscreenElement === null);
    await page.context().close();
  }
});

test('the list of programs links each one', options, async () => {
  const page = await web.open('');
  const links = await page.$$eval('#list a', (as) => as.map((a) => a.getAttribute('href')));
  assert.deepEqual(links, ['?program=pixorb', '?program=pixorb2', '?program=pixorb3', '?program=pixorb4']);
  const loaded = await page.$$eval('#list img', (imgs) => imgs.map((i) => i.complete && i.naturalWidth === 320));
  assert.deepEqual(loaded, [true, true, true, true]);
  await page.context().close();
});

test('a script sent on to another site is not fetched from there, nor run', options, async () => {
  const other = await otherSite('snap stolen.png\n');
  try {
    const redirect = web.server.answer('/redirect', (request, response) => {
      response.writeHead(302, { location: `${other.url}script.txt` }).end();
    });
    const page = await web.open(`?program=pixorb3&script=${redirect}`);
    await page.waitForFunction(() => /is sent on to another site; it is not run/
      .test(document.getElementById('message').textContent));
    assert.equal(other.asked, 0, 'the other site was never asked');
    assert.equal(page.downloads.length, 0);
    assert.equal(await page.evaluate(() => document.body.dataset.running), undefined, 'the program never started');
    await page.context().close();
  } finally {
    other.stop();
  }
});

test('snaps onto devices and folders are downloads of the picture; no script opens a dialog', options, async () => {
  const want = nativePicture('pixorb', '');
  const cases = [
    { name: 'devices.txt', script: 'snap /dev/stdout\nsnap /dev/null\nsnap /usr\nsnap /proc/self/fd/1\n',
      files: ['stdout.png', 'null.png', 'usr.png', '1.png'] }, // the browser adds the picture's extension
    { name: '-', script: 'snap a.png\n', files: ['a.png'] },
  ];
  for (const t of cases) {
    const page = await web.open(`?program=pixorb&script=${web.server.script(t.name, t.script)}`);
    const dialogs = [];
    page.on('dialog', (d) => {
      dialogs.push(d.message());
      d.dismiss();
    });
    const end = await waitForEnd(page);
    assert.equal(end.status, 0, `${t.name}: ${end.message}`);
    const files = await waitForDownloads(page, t.files.length);
    assert.deepEqual(files.map((f) => f.name), t.files, t.name);
    for (const f of files) sameSnap(decode(f.bytes), want, `devices-${f.name}`);
    assert.deepEqual(dialogs, [], t.name);
    await page.context().close();
  }
});

test('a script that trickles in forever is given up after half a minute, and the page says so', options, async () => {
  const slow = web.server.answer('/scripts/slow.txt', (request, response) => {
    response.writeHead(200, { 'content-type': 'text/plain' });
    const drip = setInterval(() => response.write('wait\n'), 20);
    response.on('close', () => clearInterval(drip));
  });
  const page = await (await web.browser.newContext()).newPage();
  await page.clock.install();
  await page.goto(`${web.server.url}?program=pixorb&script=${slow}`);
  await page.waitForFunction(() => /^Fetching the script/.test(document.getElementById('message').textContent));
  await page.clock.runFor(29_000);
  assert.match(await page.textContent('#message'), /^Fetching the script/, 'still fetching before the time is up');
  await page.clock.runFor(2_000);
  await page.waitForFunction(() => /^The script scripts\/slow\.txt did not come within 30 seconds; it is not run\./
    .test(document.getElementById('message').textContent));
  await page.context().close();
});
