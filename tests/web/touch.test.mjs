// The page on a phone: headless Chromium with a touch screen and no mouse or
// keyboard, driven by real touch events, against the native programs.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import {
  decode, drag, expectPicture, nativePicture, results, rgba, runNative, sameSnap, session, tap, waitForDownloads,
  waitForEnd,
} from './harness.mjs';

const web = session();

const phone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };
const options = { timeout: 60000 };

async function started(program) {
  const page = await web.open(`?program=${program}`, phone);
  await expectPicture(page, rgba(nativePicture(program, 'wait\n')), `touch-${program}-first`);
  return page;
}

test('pixorb3: a tap zooms as a click does natively; the on-screen right button ends it', options, async () => {
  const page = await started('pixorb3');
  assert.equal(await page.isVisible('#key'), false, 'no key button for a mouse program');
  await tap(page, 160, 100);
  await expectPicture(page, rgba(nativePicture('pixorb3', 'mouse 320 100; down left\nup left\nwait\n')),
    'touch-pixorb3-centre');
  await page.tap('#right');
  const end = await waitForEnd(page);
  assert.equal(end.status, 0);
  assert.match(end.message, /pixorb3 has ended/);
  await page.context().close();
});

test('pixorb4: a drag traces, and where it ends on a black point the orbit is the native one', options, async () => {
  const cases = [
    { what: 'along the real axis onto c = -0.375', path: [[120, 100], [124, 100], [127, 100], [130, 100]] },
    { what: 'across coloured points onto c = -0.125 + 0.2i', path: [[40, 60], [90, 80], [150, 110]] },
  ];
  for (const t of cases) {
    const page = await started('pixorb4');
    await drag(page, t.path);
    const [col, row] = t.path.at(-1);
    await expectPicture(page, rgba(nativePicture('pixorb4', `wait\nmouse ${col} ${row}\nwait\n`)),
      `touch-pixorb4-${col}-${row}`);
    assert.equal(await page.evaluate(() => document.body.dataset.ended), undefined, `${t.what}: a drag presses nothing`);
    await page.context().close();
  }
});

test('pixorb and pixorb2: the on-screen key ends them', options, async () => {
  for (const program of ['pixorb', 'pixorb2']) {
    const page = await started(program);
    assert.equal(await page.isVisible('#right'), false);
    await page.tap('#key');
    const end = await waitForEnd(page);
    assert.equal(end.status, 0, program);
    assert.match(end.message, new RegExp(`${program} has ended`));
    await page.context().close();
  }
});

test('a session made by touch, recorded on the phone, replays natively with the same snaps', options, async () => {
  const sessions = [
    { program: 'pixorb3', steps: async (page) => {
      await tap(page, 3, 2);
      await page.tap('#save');
      await tap(page, 160, 100);
      await page.tap('#save');
    } },
    { program: 'pixorb4', steps: async (page) => {
      await drag(page, [[120, 100], [130, 100]]);
      await page.tap('#save');
      await drag(page, [[150, 110], [5, 5]]); // ends on a coloured point: refused
      await page.tap('#save');
    } },
  ];
  for (const s of sessions) {
    const page = await started(s.program);
    await s.steps(page);
    const saved = await waitForDownloads(page, 2);
    await page.tap('#record');
    const [session] = await waitForDownloads(page, 1);
    const replay = runNative(s.program, session.bytes.toString());
    assert.equal(replay.status, 0, replay.err);
    for (const f of saved) {
      assert.ok(replay.snaps[f.name], `the replay wrote ${f.name}`);
      sameSnap(decode(f.bytes), replay.snaps[f.name], `touch-replay-${f.name}`);
    }
    await page.context().close();
  }
});

test('the whole picture at 4:3 and every control fit a phone, upright and sideways', options, async () => {
  const shapes = [
    { name: 'portrait', width: 390, height: 844 },
    { name: 'landscape', width: 844, height: 390 },
    { name: 'small', width: 360, height: 640 },
    { name: 'small-landscape', width: 640, height: 360 },
  ];
  for (const shape of shapes) {
    const viewport = { width: shape.width, height: shape.height };
    const page = await web.open('?program=pixorb3', { ...phone, viewport });
    await expectPicture(page, rgba(nativePicture('pixorb3', 'wait\n')), `touch-layout-${shape.name}`);
    const inside = (box) => box.x >= 0 && box.y >= 0 && box.x + box.width <= shape.width + 0.5 &&
      box.y + box.height <= shape.height + 0.5;
    const frame = await page.locator('#frame').boundingBox();
    assert.ok(inside(frame), `${shape.name}: the picture is on the screen`);
    assert.ok(Math.abs(frame.width * 3 - frame.height * 4) <= 4, `${shape.name}: 4:3, not ${frame.width} x ${frame.height}`);
    assert.ok(frame.width >= shape.width * 0.5, `${shape.name}: the picture is not small`);
    for (const id of ['right', 'fullscreen', 'save', 'record']) {
      const box = await page.locator(`#${id}`).boundingBox();
      assert.ok(box && inside(box), `${shape.name}: ${id} is on the screen`);
    }
    if (shape.name === 'portrait' || shape.name === 'landscape') {
      await page.screenshot({ path: path.join(results, `phone-${shape.name}.png`) });
    }
    await page.context().close();
  }
});
