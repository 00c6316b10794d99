// How long a picture takes on the page in headless Chromium: pixorb3 run from
// scripts of N clicks and of none, each timed from navigation to the end of
// the script; the difference over N is the time of one picture, loading
// excluded. Medians of five runs. Run by hand: node tests/web/bench.mjs
// (PIXORB_SITE=FOLDER for another build's site, e.g. one made with
// -DPIXORB_LANES=scalar, whose page sweeps without the SIMD128 kernel).
import { launch, open, serve, waitForEnd } from './harness.mjs';

const clicks = 40;
const click = (x, y) => `mouse ${x} ${y}; down left\nup left\n`;
const scripts = {
  none: '',
  centre: click(320, 100).repeat(clicks), // after three clicks every point runs to the limit
  corner: click(0, 0).repeat(clicks),
};
const server = await serve();
const browser = await launch();
const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const times = {};
for (const [name, text] of Object.entries(scripts)) {
  const url = server.script(`${name}.txt`, `${text}wait\n`);
  const runs = [];
  for (let i = 0; i < 5; i++) {
    const start = performance.now();
    const page = await open(browser, server, `?program=pixorb3&script=${url}`);
    await waitForEnd(page);
    runs.push(performance.now() - start);
    await page.context().close();
  }
  times[name] = median(runs);
}
console.log(`pixorb3 from load to its first picture and the end of an empty script: ${times.none.toFixed(0)} ms`);
for (const name of ['centre', 'corner']) {
  console.log(`one picture, ${name} clicks: ${((times[name] - times.none) / clicks).toFixed(1)} ms`);
}
await browser.close();
server.stop();
