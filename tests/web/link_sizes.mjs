// How long a link to a session is: pixorb3 after 30 clicks, the pointer
// wandering before each, and pixorb4 after a minute of tracing, a move every
// 16 ms along a hand's smooth, wandering path. Each link's session is played
// natively and must end on the page's picture. Run by hand (it takes a
// minute and a half): node tests/web/link_sizes.mjs
import zlib from 'node:zlib';
import { expectPicture, launch, moveTo, open, rgba, runNative, serve, click } from './harness.mjs';

const server = await serve();
const browser = await launch();

async function link(page) {
  const before = page.url();
  await page.locator('#link').click();
  await page.waitForFunction((old) => location.href !== old && location.hash.startsWith('#session='), before);
  return page.url();
}

async function measure(program, steps) {
  const page = await open(browser, server, `?program=${program}`);
  await page.waitForFunction(() => document.body.dataset.running === '1');
  const moves = await steps(page);
  const address = await link(page);
  const session = zlib.inflateRawSync(Buffer.from(address.split('#session=')[1], 'base64url')).toString();
  const native = runNative(program, `${session}snap end.png\n`);
  await expectPicture(page, rgba(native.snaps['end.png']), `link-size-${program}`);
  console.log(`${program}: ${moves}; the session ${session.length} bytes in ${session.split('\n').length - 1} lines, ` +
    `the link ${address.length} characters`);
  await page.context().close();
}

await measure('pixorb3', async (page) => {
  for (let i = 0; i < 30; i++) {
    const col = (i * 97) % 320;
    const row = (i * 61) % 190;
    for (let step = 1; step <= 5; step++) await moveTo(page, (col + step * 7) % 320, (row + step * 3) % 190);
    await click(page, col, row);
  }
  return '30 clicks';
});

await measure('pixorb4', async (page) => {
  let x = 130;
  let y = 100;
  let vx = 0;
  let vy = 0;
  let seed = 1;
  const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const start = performance.now();
  let n = 0;
  for (; performance.now() - start < 60000; n++) {
    vx = (vx + (random() - 0.5) * 1.5) * 0.9;
    vy = (vy + (random() - 0.5) * 1.5) * 0.9;
    x = Math.min(319, Math.max(0, x + vx));
    y = Math.min(199, Math.max(0, y + vy));
    await moveTo(page, Math.round(x), Math.round(y));
    const due = start + (n + 1) * 16;
    if (due > performance.now()) await new Promise((wake) => setTimeout(wake, due - performance.now()));
  }
  return `a minute of tracing, ${n} moves`;
});

await browser.close();
server.stop();
