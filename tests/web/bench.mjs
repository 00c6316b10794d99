// How long a picture takes on the page in headless Chromium: pixorb3 run from
// a script that saves its first picture (a download), clicks N times and
// saves the last; the time between the two downloads over N is the time of
// one picture, loading excluded, and the time from navigation to the first
// download that of loading the page up to its first picture. Medians of
// five runs (and their range). Run by hand: node tests/web/bench.mjs (PIXORB_SITE=FOLDER for
// another build's site, e.g. one made with -DPIXORB_LANES=scalar, whose page
// sweeps without the SIMD128 kernel).
import { launch, open, serve, waitForEnd } from './harness.mjs';

const clicks = 40;
const click = (x, y) => `mouse ${x} ${y}; down left\nup left\n`;
const scripts = {
  centre: click(320, 100).repeat(clicks), // after three clicks every point runs to the limit
  corner: click(0, 0).repeat(clicks),
};
const server = await serve();
const browser = await launch();
const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const spread = (xs) => `${median(xs).toFixed(1)} ms (${xs[0].toFixed(1)} to ${xs[xs.length - 1].toFixed(1)})`;
const loads = [];
const pictures = {};
for (const [name, text] of Object.entries(scripts)) {
  const url = server.script(`${name}.txt`, `snap first.png\n${text}snap last.png\nwait\n`);
  const runs = [];
  for (let i = 0; i < 5; i++) {
    const start = performance.now();
    const page = await open(browser, server, `?program=pixorb3&script=${url}`);
    await waitForEnd(page);
    const [first, last] = page.downloadTimes;
    if (last === undefined) throw new Error(`the page saved ${page.downloadTimes.length} pictures, not 2`);
    loads.push(first - start);
    runs.push((last - first) / clicks);
    await page.context().close();
  }
  pictures[name] = runs;
}
console.log(`pixorb3 from navigation to its first picture: ${spread(loads)}`);
for (const name of Object.keys(scripts)) console.log(`one picture, ${name} clicks: ${spread(pictures[name])}`);
await browser.close();
server.stop();
