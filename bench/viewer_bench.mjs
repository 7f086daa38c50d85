// The time-table page benchmark (not a test): for generated tables of 20,000
// and 100,000 jobs (viewer/tools/make_table.mjs, 4 processors), the page's
// first view in headless Chromium (from navigation to the first drawn frame,
// median of RUNS loads) and the frame times of 40 wheel zoom steps into the
// table (median and 95th percentile). Targets: first view under 1 s (20,000
// jobs) and 3 s (100,000 jobs); zoom frames under 16 ms at the 95th percentile.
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
  console.log('jobs     intervals  first view ms (median of ' + runs + ')  zoom frame ms median  p95');
  for (const n of sizes.length ? sizes : [20000, 100000]) {
    const json = path.join(work, n + '.json'), html = path.join(work, n + '.html');
    fs.writeFileSync(json, execFileSync('node', [path.join(root, 'viewer', 'tools', 'make_table.mjs'), String(n), '4'],
      { maxBuffer: 1 << 30 }));
    execFileSync(pageTool, [json, html]);
    const firsts = [];
    let frames = [], intervals = 0;
    for (let r = 0; r < runs; r++) {
      const page = await browser.newPage({ viewport: { width: 1200, height: 640 } });
      await page.goto(pathToFileURL(html).href);
      await page.waitForFunction(() => window.__viewer && window.__viewer.stats().firstView !== null, null,
        { timeout: 120000 });
      const s = await page.evaluate(() => window.__viewer.stats());
      firsts.push(s.firstView.sinceNavigation);
      intervals = s.intervals;
      if (r === 0) {
        const box = await page.locator('#chart').boundingBox();
        await page.mouse.move(box.x + box.width * 0.6, box.y + 120);
        for (let i = 0; i < 40; i++) {
          await page.mouse.wheel(0, -150);
          await page.evaluate(() => window.__viewer.drawn());
        }
        frames = (await page.evaluate(() => window.__viewer.stats())).frameTimes.slice(-40);
      }
      await page.close();
    }
    console.log(`${String(n).padEnd(8)} ${String(intervals).padEnd(10)} ${median(firsts).toFixed(0).padStart(8)}` +
      `${''.padEnd(27)}${median(frames).toFixed(1).padStart(6)}  ${pct(frames, 0.95).toFixed(1).padStart(5)}`);
  }
  console.log('load average ' + os.loadavg()[0].toFixed(1));
} finally {
  await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
}
