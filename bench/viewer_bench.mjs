// The time-table page benchmark (not a test): for generated tables of 20,000
// and 100,000 jobs (viewer/tools/make_table.mjs, 4 processors), the page's
// first view in headless Chromium (median of RUNS loads): the renderer's
// main-thread busy time and CPU time up to the first drawn frame (CDP
// Performance metrics TaskDuration and ThreadTime; the CPU time depends least
// on a loaded machine) and the wall time from navigation; then, in every load,
// the frame times of 40 wheel zoom steps into the table and of 40 W/S key zoom
// steps (median and 95th percentile of all loads' frames, so one frame the
// machine delayed weighs less). Budgets: first view
// at 100,000 jobs within 1.5 s of main-thread time; a zoom frame within 16 ms
// at the 95th percentile.
//   node bench/viewer_bench.mjs PAGE_TOOL [RUNS] [JOBS...]
// PAGE_TOOL turns a JSON table into the page (tests/timetable_page of a
// build); Chromium is CHROMIUM or /usr/bin/chromium; playwright-core comes
// from viewer/node_modules (npm ci there).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const { chromium } = createRequire(path.join(root, 'viewer', 'package.json'))('playwright-core');
const pageTool = process.argv[2];
const runs = Number(process.argv[3] || 3);
const sizes = process.argv.slice(4).map(Number);
if (!pageTool || !(runs >= 1)) {
  process.stderr.write('usage: node bench/viewer_bench.mjs PAGE_TOOL [RUNS] [JOBS...]\n');
  process.exit(2);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'viewer-bench-'));
const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
const pct = (a, p) => { const s = [...a].sort((x, y) => x - y); return s[Math.min(s.length - 1, Math.floor(p * s.length))]; };

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
});
try {
  console.log('jobs     intervals  first view ms (median of ' + runs + '): main thread busy  CPU  wall' +
    '   zoom frame ms: median  p95  (wheel and W/S keys)');
  for (const n of sizes.length ? sizes : [20000, 100000]) {
    const json = path.join(work, n + '.json'), html = path.join(work, n + '.html');
    fs.writeFileSync(json, execFileSync('node', [path.join(root, 'viewer', 'tools', 'make_table.mjs'), String(n), '4'],
      { maxBuffer: 1 << 30 }));
    execFileSync(pageTool, [json, html]);
    const firsts = [], mains = [], cpus = [];
    const frames = [], keyFrames = [];
    let intervals = 0;
    for (let r = 0; r < runs; r++) {
      const page = await browser.newPage({ viewport: { width: 1200, height: 640 } });
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Performance.enable', { timeDomain: 'threadTicks' });
      await page.goto(pathToFileURL(html).href);
      await page.waitForFunction(() => window.__viewer && window.__viewer.stats().firstView !== null, null,
        { timeout: 120000 });
      const { metrics } = await cdp.send('Performance.getMetrics');
      const metric = (name) => { const m = metrics.find((x) => x.name === name); return m ? m.value * 1000 : NaN; };
      mains.push(metric('TaskDuration'));
      cpus.push(metric('ThreadTime'));
      const s = await page.evaluate(() => window.__viewer.stats());
      firsts.push(s.firstView.sinceNavigation);
      intervals = s.intervals;
      // Every load zooms in the same way; the frame times of all loads count.
      const box = await page.locator('#chart').boundingBox();
      await page.mouse.move(box.x + box.width * 0.6, box.y + 120);
      for (let i = 0; i < 40; i++) {
        await page.mouse.wheel(0, -150);
        await page.evaluate(() => window.__viewer.drawn());
      }
      frames.push(...(await page.evaluate(() => window.__viewer.stats())).frameTimes.slice(-40));
      // Keys: W zooms in around the pointer, S out; each press one frame.
      for (const key of ['w', 's']) {
        for (let i = 0; i < 20; i++) {
          await page.keyboard.press(key);
          await page.evaluate(() => window.__viewer.drawn());
        }
      }
      keyFrames.push(...(await page.evaluate(() => window.__viewer.stats())).frameTimes.slice(-40));
      await page.close();
    }
    console.log(`${String(n).padEnd(8)} ${String(intervals).padEnd(10)} ${median(mains).toFixed(0).padStart(38)}` +
      `${median(cpus).toFixed(0).padStart(5)}${median(firsts).toFixed(0).padStart(6)}${median(frames).toFixed(1).padStart(24)}` +
      `${pct(frames, 0.95).toFixed(1).padStart(6)}  (keys: ${median(keyFrames).toFixed(1)} ${pct(keyFrames, 0.95).toFixed(1)})`);
  }
  console.log('load average ' + os.loadavg()[0].toFixed(1));
} finally {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
}
