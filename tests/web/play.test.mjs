// Playing a session on the page, then carrying on by hand; links that hold
// the session so far; links that are damaged or too long.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import zlib from 'node:zlib';
import {
  click, expectPicture, moveTo, nativePicture, results, rgba, runNative, sameSnap, session, tap,
} from './harness.mjs';

const web = session();
const options = { timeout: 90000 };
const phone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };
const clickLine = (col, row) => `mouse ${col * 2} ${row}; down left\nup left\n`;

// "copy link", and the link it puts in the address.
async function copyLink(page) {
  const before = page.url();
  await page.locator('#link').click();
  await page.waitForFunction((old) => location.href !== old && location.hash.startsWith('#session='), before);
  return page.url();
}

// The session a link holds, unpacked as any tool would: base64url, raw deflate.
function unpack(link) {
  return zlib.inflateRawSync(Buffer.from(new URL(link).hash.slice('#session='.length), 'base64url')).toString();
}

async function played(page) {
  await page.waitForFunction(() => document.body.dataset.played === '1', null, { timeout: 30000 });
}

test('a link after clicks plays to the native picture on a new page, and a real click carries on', options,
  async () => {
    const page = await web.open('?program=pixorb3');
    await expectPicture(page, rgba(nativePicture('pixorb3', 'wait\n')), 'link-first');
    let clicks = '';
    for (const [col, row] of [[3, 2], [160, 100]]) {
      await click(page, col, row);
      clicks += clickLine(col, row);
      await expectPicture(page, rgba(nativePicture('pixorb3', `${clicks}wait\n`)), `link-made-${col}-${row}`);
    }
    const link = await copyLink(page);
    await page.screenshot({ path: path.join(results, 'link-desktop.png') });
    assert.match(link, /^http:\/\/127\.0\.0\.1:\d+\/\?program=pixorb3#session=[A-Za-z0-9_-]+$/);
    const text = unpack(link);
    assert.match(text, /^# pixorb3, recorded /);
    const native = runNative('pixorb3', `${text}snap link.png\n`);
    assert.equal(native.status, 0, native.err);
    await page.context().close();

    const opened = await web.open(link.slice(link.indexOf('?')));
    await played(opened);
    assert.match(await opened.textContent('#message'), /has been played; over to you/);
    await expectPicture(opened, rgba(native.snaps['link.png']), 'link-played');
    await click(opened, 300, 180);
    await expectPicture(opened, rgba(nativePicture('pixorb3', `${text}${clickLine(300, 180)}wait\n`)),
      'link-carried-on');
    // The link made there holds both: the played clicks, then the new one.
    const again = unpack(await copyLink(opened));
    assert.equal(runNative('pixorb3', again).status, 0);
    sameSnap(runNative('pixorb3', `${again}snap a.png\n`).snaps['a.png'],
      nativePicture('pixorb3', `${clicks}${clickLine(300, 180)}`), 'link-both');
    await opened.context().close();
  });

test('a same-site script given by ?play= plays, then the mouse carries on', options, async () => {
  const script = 'wait\nmouse 130 100\nwait 3\n';
  const page = await web.open(`?program=pixorb4&play=${web.server.script('trace.txt', script)}`);
  await played(page);
  assert.match(await page.textContent('#message'), /The script trace\.txt has been played/);
  await expectPicture(page, rgba(nativePicture('pixorb4', script)), 'play-trace');
  await moveTo(page, 150, 110);
  await expectPicture(page, rgba(nativePicture('pixorb4', `${script}mouse 150 110\nwait\n`)), 'play-carried-on');
  await page.context().close();
});

test('what the user does while a script plays is let go', options, async () => {
  // Two clicks with 250 moves between them: some four seconds of playing,
  // each picture kept for a moment.
  const moves = Array.from({ length: 250 }, (_, i) => `mouse ${300 + (i % 40)} 100\n`).join('');
  const script = `${clickLine(160, 100)}${moves}${clickLine(160, 100)}`;
  const page = await web.open(`?program=pixorb3&play=${web.server.script('ten.txt', script)}`);
  await page.waitForFunction(() => document.body.dataset.running === '1');
  await click(page, 3, 2);
  assert.equal(await page.evaluate(() => document.body.dataset.played), undefined, 'clicked while it played');
  await played(page);
  await expectPicture(page, rgba(nativePicture('pixorb3', `${script}wait\n`)), 'play-let-go');
  const session = unpack(await copyLink(page));
  assert.doesNotMatch(session, /mouse 6 2/, session);
  await page.context().close();
});

test('a damaged or too long link gets a message, and the program starts afresh', options, async () => {
  const packed = (text) => zlib.deflateRawSync(Buffer.from(text)).toString('base64url');
  const whole = packed('# pixorb3\nmouse 6 2; down left\nup left\n'.repeat(20));
  const cases = [
    { what: 'cut', hash: whole.slice(0, 20), message: /damaged or cut short|not written in base64url/ },
    { what: 'bad base64', hash: 'ab$cd', message: /not written in base64url/ },
    { what: 'bad compression', hash: Buffer.from([0x07, 1, 2, 3, 4, 5]).toString('base64url'),
      message: /damaged or cut short/ },
    { what: 'a line the script language refuses', hash: packed('mouse 6 2\n<b>jump</b>\n'),
      message: /^link:2: unknown command '<b>jump<\/b>': the link's session is not played/ },
    { what: '64 KiB', hash: 'A'.repeat(64 << 10), message: /is 65 KiB long; a link of more than 32 KiB is not played/ },
  ];
  for (const t of cases) {
    const page = await web.open(`?program=pixorb3#session=${t.hash}`);
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.waitForFunction((re) => new RegExp(re).test(document.getElementById('message').textContent),
      t.message.source).catch(async () => assert.fail(`${t.what}: ${await page.textContent('#message')}`));
    await expectPicture(page, rgba(nativePicture('pixorb3', 'wait\n')), `link-${t.what}`);
    assert.equal(await page.$('#message b'), null, `${t.what}: the link's text stays text`);
    await click(page, 160, 100);
    await expectPicture(page, rgba(nativePicture('pixorb3', `${clickLine(160, 100)}wait\n`)),
      `link-${t.what}-fresh`);
    assert.deepEqual(errors, [], t.what);
    await page.context().close();
  }
});

test('a session too long for a link is refused with a message; ?script= and ?play= together are refused', options,
  async () => {
    // Snap names the page only keeps in the session: hard to compress, quick to play.
    let seed = 7;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648).toString(36);
    let script = '';
    for (let i = 0; i < 1500; i++) script += `snap ${random()}${random()}${random()}${random()}.png\n`;
    const page = await web.open(`?program=pixorb3&play=${web.server.script('long.txt', script)}`);
    await played(page);
    const before = page.url();
    await page.locator('#link').click();
    await page.waitForFunction(() => /longer than the 32 KiB a link may have/.test(document.getElementById('note').textContent));
    assert.equal(page.url(), before, 'the address is left as it was');
    await page.context().close();

    const both = await web.open(`?program=pixorb3&script=${web.server.script('a.txt', 'wait\n')}&play=a.txt`);
    await both.waitForFunction(() => /give one of them/.test(document.getElementById('message').textContent));
    await both.context().close();
  });

test('a link made by touch on a phone plays on the desktop page and natively', options, async () => {
  const page = await web.open('?program=pixorb3', phone);
  await expectPicture(page, rgba(nativePicture('pixorb3', 'wait\n')), 'phone-first');
  let taps = '';
  for (const [col, row] of [[300, 180], [160, 100]]) {
    await tap(page, col, row);
    taps += clickLine(col, row);
    await expectPicture(page, rgba(nativePicture('pixorb3', `${taps}wait\n`)), `phone-${col}-${row}`);
  }
  const before = page.url();
  await page.tap('#link');
  await page.waitForFunction((old) => location.href !== old, before);
  const link = page.url();
  await page.screenshot({ path: path.join(results, 'link-phone.png') });
  await page.context().close();
  const native = runNative('pixorb3', `${unpack(link)}snap phone.png\n`);
  assert.equal(native.status, 0, native.err);
  sameSnap(native.snaps['phone.png'], nativePicture('pixorb3', taps), 'phone-native');
  const desktop = await web.open(link.slice(link.indexOf('?')));
  await played(desktop);
  await expectPicture(desktop, rgba(native.snaps['phone.png']), 'phone-on-desktop');
  await desktop.context().close();
});

// A snap after each line that presses the left button: the picture of each click.
function snapEachClick(text) {
  let n = 0;
  return text.split('\n').map((l) => (/down left/.test(l) ? `${l}\nsnap ${++n}.png` : l)).join('\n');
}

test('thirty clicks in pixorb3 make a link of at most 1,000 characters that draws the same pictures', options,
  async () => {
    const page = await web.open('?program=pixorb3');
    await expectPicture(page, rgba(nativePicture('pixorb3', 'wait\n')), 'thirty-first');
    let clicks = '';
    for (let i = 0; i < 30; i++) {
      // Wandering between the clicks, as a hand does, over the whole screen.
      const col = (i * 97) % 320;
      const row = (i * 61) % 190;
      for (let step = 1; step <= 5; step++) await moveTo(page, (col + step * 7) % 320, (row + step * 3) % 190);
      await click(page, col, row);
      clicks += clickLine(col, row);
    }
    const link = await copyLink(page);
    console.log(`pixorb3, 30 clicks: a link of ${link.length} characters`);
    assert.ok(link.length <= 1000, `${link.length} characters`);
    const replayed = runNative('pixorb3', snapEachClick(unpack(link)));
    const wanted = runNative('pixorb3', snapEachClick(clicks));
    for (let n = 1; n <= 30; n++) sameSnap(replayed.snaps[`${n}.png`], wanted.snaps[`${n}.png`], `thirty-${n}`);
    await page.context().close();
  });
