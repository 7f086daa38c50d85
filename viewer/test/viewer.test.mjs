// The time-table viewer in a real headless Chromium.
//
// Environment:
//   CHROMIUM        the browser to drive (default /usr/bin/chromium)
//   TIMETABLE_PAGE  the tool that turns a JSON document into the HTML page
//   MCTABLE         optional: mctable, to view a table it exports itself
//   INSTANCE        the instance mctable exports (with MCTABLE)
//   VIEWER_OUT      where screenshots and timings are written
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const viewerDir = path.dirname(here);
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'viewer-test-'));
const outDir = process.env.VIEWER_OUT || tmp;
const browserPath = process.env.CHROMIUM || '/usr/bin/chromium';
const pageTool = process.env.TIMETABLE_PAGE;
assert.ok(pageTool, 'TIMETABLE_PAGE must name the page tool');

// The PDF charts' colours, by job id.
const PALETTE = ['#0066ff', '#00cc00', '#cccc00', '#666699', '#ff0000', '#ffcc99', '#E6CCCC',
  '#ff0066', '#99A68A', '#ff8000', '#1ac6ff', '#ffff33', '#800033', '#cb01cb'];

// ---------------------------------------------------------------- helpers

function pageFromJson(name, doc) {
  const json = path.join(tmp, name + '.json');
  const html = path.join(tmp, name + '.html');
  fs.writeFileSync(json, typeof doc === 'string' ? doc : JSON.stringify(doc));
  execFileSync(pageTool, [json, html]);
  return { html, doc: typeof doc === 'string' ? JSON.parse(doc) : doc };
}

// Intervals of one table as [start, end, jobId, resource] with resource
// 'engine' or the processor index.
function intervals(doc, key) {
  const t = doc.tables[key];
  const out = [];
  if (!t.generated) return out;
  for (const j of t.jobs) {
    for (const e of j.engine) out.push([e.start, e.end, j.id, 'engine']);
    for (const p of j.processors) out.push([p.start, p.end, j.id, p.processor]);
  }
  return out;
}
const inRange = (list, t0, t1) => list.filter(([s, e]) => s < t1 && e > t0).length;

let context;
const errors = [];

async function open(file, metrics, hash = '') {
  const page = await context.newPage();
  if (metrics) {
    // Main-thread busy and CPU time of the renderer, less dependent on a loaded machine than wall time.
    page.cdp = await context.newCDPSession(page);
    await page.cdp.send('Performance.enable', { timeDomain: 'threadTicks' });
  }
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('request', (r) => { if (!r.url().startsWith('file:')) errors.push('fetched ' + r.url()); });
  await page.goto(pathToFileURL(file).href + hash);
  await page.waitForFunction(() => window.__viewer && window.__viewer.stats().firstView !== null);
  return page;
}

const stats = (page) => page.evaluate(() => window.__viewer.stats());
const view = (page) => page.evaluate(() => window.__viewer.view());
const drawn = (page) => page.evaluate(() => window.__viewer.drawn());
const barRect = (page, key, id, resource) =>
  page.evaluate(([k, i, r]) => window.__viewer.barRect(k, i, r), [key, id, resource]);

async function pixel(page, x, y) {
  return page.evaluate(([x, y]) => {
    const c = document.getElementById('chart');
    const r = c.getBoundingClientRect();
    const dpr = window.devicePixelRatio || 1;
    const d = c.getContext('2d').getImageData(Math.round((x - r.left) * dpr), Math.round((y - r.top) * dpr), 1, 1).data;
    return [d[0], d[1], d[2]];
  }, [x, y]);
}

// A colour painted at 80% over white.
function painted(hex) {
  const v = parseInt(hex.slice(1), 16);
  return [v >> 16, (v >> 8) & 255, v & 255].map((c) => Math.round(0.8 * c + 0.2 * 255));
}
function assertNear(actual, expected, what) {
  const ok = actual.every((c, i) => Math.abs(c - expected[i]) <= 3);
  assert.ok(ok, `${what}: got rgb(${actual}) expected rgb(${expected})`);
}

const centre = (r) => [r.x + r.width / 2, r.y + r.height / 2];

// ---------------------------------------------------------------- setup

before(async () => {
  assert.ok(fs.existsSync(browserPath), 'no browser at ' + browserPath);
  const profile = fs.mkdtempSync(path.join(tmp, 'profile-'));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: browserPath,
    headless: true,
    viewport: { width: 1200, height: 640 },
    deviceScaleFactor: 1,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  if (context) await context.close();
  fs.rmSync(tmp, { recursive: true, force: true });
  assert.deepEqual(errors, [], 'console errors or fetches');
});

// ---------------------------------------------------------------- the small example

const small = JSON.parse(fs.readFileSync(path.join(viewerDir, 'samples', 'small.json'), 'utf8'));

function smallPage() {
  if (process.env.MCTABLE && process.env.INSTANCE) {
    // The example as mctable exports it, both as JSON (the oracle) and as HTML.
    const json = path.join(tmp, 'export.json');
    const html = path.join(tmp, 'export.html');
    const run = (fmt, out) => execFileSync(process.env.MCTABLE,
      ['export', process.env.INSTANCE, '--delta', '1', '--processors', '2', '--format', fmt, '--out', out]);
    run('json', json);
    run('html', html);
    return { html, doc: JSON.parse(fs.readFileSync(json, 'utf8')) };
  }
  return pageFromJson('small', small);
}

describe('small time table', () => {
  let page, doc;
  before(async () => {
    const p = smallPage();
    doc = p.doc;
    page = await open(p.html);
  });
  after(async () => {
    await page.close();
  });

  test('draws every interval of the LO table with its header', async () => {
    const s = await stats(page);
    const lo = intervals(doc, 'LO');
    assert.equal(s.mode, 'LO');
    assert.equal(s.rows, doc.processors + 1);
    assert.equal(s.intervals, lo.length);
    assert.equal(s.visible, lo.length);
    assert.equal(s.rects, lo.length);
    assert.ok(s.labels > 0, 'wide bars carry their job names');
    const head = await page.textContent('#head');
    for (const text of [doc.instance.file, 'delta' + doc.delta, 'processors' + doc.processors,
      'LO tablegenerated', 'HI* tablegenerated']) {
      assert.ok(head.replace(/\s+/g, '').includes(text.replace(/\s+/g, '')), `header shows ${text}: ${head}`);
    }
  });

  test('bars have the PDF chart colour of their job where no neighbour has it', async () => {
    for (const id of [0, 1, 3]) {
      const r = await barRect(page, 'LO', id, null);
      assertNear(await pixel(page, r.x + 2, r.y + r.height - 3), painted(PALETTE[id % PALETTE.length]), 'J' + (id + 1));
    }
  });

  test('hovering a bar shows its job, interval, budget and window', async () => {
    const cases = [
      { table: 'LO', id: 1, resource: null },
      { table: 'LO', id: 3, resource: 'engine' },
      { table: 'LO', id: 4, resource: 0 },
    ];
    for (const c of cases) {
      const job = doc.jobs[c.id];
      const tj = doc.tables[c.table].jobs.find((j) => j.id === c.id);
      const iv = c.resource === 'engine' ? tj.engine[0]
        : tj.processors.find((p) => c.resource == null || p.processor === c.resource);
      const [x, y] = centre(await barRect(page, c.table, c.id, c.resource));
      await page.mouse.move(x, y);
      await page.waitForSelector('#tooltip:not([hidden])');
      const tip = await page.textContent('#tooltip');
      assert.ok(tip.includes(job.name + ' ' + job.criticality), tip);
      assert.ok(tip.includes(`[${iv.start}, ${iv.end})`), tip);
      assert.ok(tip.includes(`budget LO ${job.lo_budget}, HI ${job.hi_budget}`), tip);
      assert.ok(tip.includes(`window [${job.arrival}, ${job.deadline})`), tip);
      assert.equal((await view(page)).hover, c.id);
    }
    // Between the rows there is nothing to show.
    const r = await barRect(page, 'LO', 0, 'engine');
    await page.mouse.move(r.x + r.width / 2, r.y + r.height + 5);
    assert.equal(await page.isHidden('#tooltip'), true);
  });

  test('zoom buttons, wheel and drag change the visible range', async () => {
    const lo = intervals(doc, 'LO');
    const v0 = await view(page);
    await page.click('#zoom-in');
    await drawn(page);
    let v = await view(page);
    assert.ok(Math.abs((v.end - v.start) - (v0.end - v0.start) / 2) < 1e-9, 'zoom in halves the range');
    assert.ok(Math.abs((v.start + v.end) - (v0.start + v0.end)) < 1e-9, 'around the same centre');
    let s = await stats(page);
    assert.equal(s.visible, inRange(lo, v.start, v.end));
    assert.ok(s.visible < lo.length, 'fewer intervals in view');

    // The wheel zooms around the pointer: the time under it stays put.
    const box = await page.locator('#chart').boundingBox();
    const px = box.x + 500, py = box.y + 100;
    const tAt = (vv) => vv.start + (px - box.x - 64) / (box.width - 64 - 12) * (vv.end - vv.start);
    const before = tAt(v);
    await page.mouse.move(px, py);
    await page.mouse.wheel(0, -300);
    await drawn(page);
    v = await view(page);
    assert.ok(v.end - v.start < (v0.end - v0.start) / 2, 'wheel up zooms in');
    assert.ok(Math.abs(tAt(v) - before) < 1e-6, 'time under the pointer kept');
    s = await stats(page);
    assert.equal(s.visible, inRange(lo, v.start, v.end));

    // Dragging to the left moves later times into view.
    const span = v.end - v.start;
    await page.mouse.move(px, py);
    await page.mouse.down();
    await page.mouse.move(px - 200, py, { steps: 5 });
    await page.mouse.up();
    await drawn(page);
    const moved = await view(page);
    const expected = 200 * span / (box.width - 64 - 12);
    assert.ok(Math.abs((moved.start - v.start) - expected) < 1e-6, `dragged by ${moved.start - v.start}, expected ${expected}`);
    assert.equal(moved.selected, null, 'a drag is not a click');

    await page.click('#zoom-fit');
    await drawn(page);
    v = await view(page);
    assert.deepEqual([v.start, v.end], [v0.start, v0.end], 'fit shows the whole table again');
    assert.equal((await stats(page)).visible, lo.length);
  });

  test('search centres the job and selects it; an unknown name says so', async () => {
    await page.click('#zoom-in');
    await page.click('#zoom-in');
    await page.fill('#search-text', 'j4');
    await page.press('#search-text', 'Enter');
    await drawn(page);
    const v = await view(page);
    const tj = doc.tables.LO.jobs.find((j) => j.id === 3);
    const all = tj.engine.concat(tj.processors);
    const mid = (Math.min(...all.map((i) => i.start)) + Math.max(...all.map((i) => i.end))) / 2;
    assert.ok(Math.abs((v.start + v.end) / 2 - mid) < 1e-9, `centred on ${mid}`);
    assert.equal(v.selected, 3);
    const r = await barRect(page, 'LO', 3, null);
    assert.ok(r.width > 0, 'its bar is in view');

    await page.fill('#search-text', 'J99');
    await page.press('#search-text', 'Enter');
    await drawn(page);
    assert.equal(await page.textContent('#message'), 'No job named J99');
    assert.deepEqual({ ...(await view(page)), hover: null }, { ...v, hover: null });
    await page.click('#zoom-fit');
  });

  test('clicking a job highlights its predecessors, successors and engine slot', async () => {
    const id = 1;
    const job = doc.jobs[id];
    const [x, y] = centre(await barRect(page, 'LO', id, null));
    await page.mouse.click(x, y);
    await drawn(page);
    assert.equal((await view(page)).selected, id);
    const s = await stats(page);
    const lo = intervals(doc, 'LO');
    const count = (ids) => lo.filter(([, , j]) => ids.includes(j)).length;
    assert.deepEqual(s.highlighted, {
      selected: count([id]), predecessors: count(job.predecessors), successors: count(job.successors), path: 0,
    });
    const panel = (await page.textContent('#selection')).replace(/\s+/g, ' ');
    const names = (ids) => ids.map((i) => doc.jobs[i].name).join(' ');
    assert.ok(panel.includes('predecessors: ' + names(job.predecessors)), panel);
    assert.ok(panel.includes('successors: ' + names(job.successors)), panel);
    const eng = doc.tables.LO.jobs.find((j) => j.id === id).engine[0];
    assert.ok(panel.includes(`engine slot [${eng.start}, ${eng.end})`), panel);

    // Outlines: orange round a predecessor, and the engine slot marked above its bar.
    const p = await barRect(page, 'LO', job.predecessors[0], null);
    assertNear(await pixel(page, p.x - 2, p.y + p.height / 2), [0xe0, 0x70, 0x00], 'predecessor outline');
    const e = await barRect(page, 'LO', id, 'engine');
    const band = await pixel(page, e.x + e.width / 2, e.y + e.height + 2.8);
    assert.ok(band[2] < band[0] - 40 && band[1] > 180, `engine slot band: rgb(${band})`);

    await page.mouse.click(x, y);
    await drawn(page);
    assert.equal((await view(page)).selected, null, 'a second click clears the selection');
    assert.equal(await page.isHidden('#selection'), true);
  });

  test('the table toggle shows HI*, then both tables on one time axis', async () => {
    const lo = intervals(doc, 'LO'), hi = intervals(doc, 'HI');
    const cases = [
      { button: '#show-hi', mode: 'HI', rows: doc.processors + 1, count: hi.length },
      { button: '#show-both', mode: 'both', rows: 2 * (doc.processors + 1), count: lo.length + hi.length },
      { button: '#show-lo', mode: 'LO', rows: doc.processors + 1, count: lo.length },
    ];
    for (const c of cases) {
      await page.click(c.button);
      await drawn(page);
      const s = await stats(page);
      assert.deepEqual([s.mode, s.rows, s.intervals, s.visible], [c.mode, c.rows, c.count, c.count], c.mode);
      assert.equal(await page.getAttribute(c.button, 'aria-pressed'), 'true');
    }
    await page.click('#show-both');
    await drawn(page);
    // The same job lies below itself in the HI* block, at the same time scale.
    const a = await barRect(page, 'LO', 1, null);
    const b = await barRect(page, 'HI', 1, null);
    assert.ok(b.y > a.y, 'HI* below LO');
    const tjLo = doc.tables.LO.jobs.find((j) => j.id === 1).processors[0];
    const tjHi = doc.tables.HI.jobs.find((j) => j.id === 1).processors[0];
    const v = await view(page);
    const perUnit = a.width / (tjLo.end - tjLo.start);
    assert.ok(Math.abs(b.x - a.x - (tjHi.start - tjLo.start) * perUnit) < 0.01, 'one time axis');
    const [x, y] = centre(b);
    await page.mouse.move(x, y);
    assert.ok((await page.textContent('#tooltip')).includes('HI* table'));
    assert.ok(v.end > v.start);
    // A picture of both tables with J2 found and J3 of the HI* table under the pointer.
    const shot = path.join(outDir, 'viewer-small.png');
    await page.locator('#search-text').fill('J2');
    await page.press('#search-text', 'Enter');
    await drawn(page);
    await page.mouse.move(...centre(await barRect(page, 'HI', 2, null)));
    await page.screenshot({ path: shot });
    assert.ok(fs.statSync(shot).size > 1000);
  });
});

// ---------------------------------------------------------------- explaining a job

const press = (page, key) => page.keyboard.press(key).then(() => drawn(page));
// Back to one table (key), the whole of it, nothing selected, no field focused.
async function resetView(page, key = 'l') {
  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  await press(page, 'Escape');
  await press(page, key);
  await page.click('#zoom-fit');
  await drawn(page);
}
const panelText = async (page) => (await page.textContent('#selection')).replace(/\s+/g, ' ');

describe('explaining the small table', () => {
  let page, file;
  before(async () => {
    file = pageFromJson('explain', small).html;
    page = await open(file);
  });
  after(async () => {
    await page.close();
  });
  const reset = () => resetView(page);

  test('the selection panel follows the shown tables', async () => {
    await reset();
    await page.mouse.click(...centre(await barRect(page, 'LO', 2, null)));
    await drawn(page);
    const cases = [
      { key: 'l', has: ['LO table: engine slot [11, 12)'], not: ['HI* table: engine slot'] },
      { key: 'h', has: ['HI* table: engine slot [16, 17)'], not: ['[11, 12)'] },
      { key: 'b', has: ['LO table: engine slot [11, 12)', 'HI* table: engine slot [16, 17)'], not: [] },
    ];
    for (const c of cases) {
      await press(page, c.key);
      const text = await panelText(page);
      for (const h of c.has) assert.ok(text.includes(h), `${c.key}: ${text}`);
      for (const n of c.not) assert.ok(!text.includes(n), `${c.key}: ${text}`);
      assert.equal((await view(page)).selected, 2);
    }
  });

  test('why a job started when it did, its arrows and its neighbours as links', async () => {
    await reset();
    await page.fill('#search-text', 'J4');
    await page.press('#search-text', 'Enter');
    await drawn(page);
    const why = await page.textContent('#selection .why');
    assert.ok(why.includes('started at 12; ready at 11 when its last predecessor J2 finished'), why);
    assert.ok(why.includes('the engine was held by J3 [11, 12)'), why);
    assert.equal((await stats(page)).arrows, 1, 'one predecessor, no successor');
    // J2 started at once when ready; its arrows: one from J1, two to J3 and J4.
    await page.click('#selection button.link >> text=J2');
    await drawn(page);
    assert.equal((await view(page)).selected, 1);
    assert.ok((await page.textContent('#selection .why')).includes('so it started as soon as it was ready'));
    assert.equal((await stats(page)).arrows, 3);
  });

  test('the critical path on request', async () => {
    await reset();
    await press(page, 'h');
    await press(page, 'c');
    const v = await view(page);
    // J5 waits for J3, J3 for J2; J2 waits for its LO execution to begin.
    assert.deepEqual(v.path, [1, 2, 4]);
    assert.equal((await stats(page)).highlighted.path, 6, 'engine and processor bars of three jobs');
    assert.ok((await page.textContent('#message')).includes('J2 \u2192 J3 \u2192 J5'));
    assert.equal(await page.getAttribute('#critical-path', 'aria-pressed'), 'true');
    await press(page, 'c');
    assert.equal((await view(page)).path, null);
  });

  test('find never moves the axis before the table starts', async () => {
    await reset();
    for (let i = 0; i < 3; i++) await page.click('#zoom-in');
    await page.fill('#search-text', 'J1');
    await page.press('#search-text', 'Enter');
    await drawn(page);
    const v = await view(page);
    assert.equal(v.selected, 0);
    assert.ok(v.start >= 0, `view starts at ${v.start}`);
    const r = await barRect(page, 'LO', 0, null);
    assert.ok(r.width > 0, 'J1 is in view');
  });

  test('keys work wherever the focus is, except in a text field; ? shows the help', async () => {
    await reset();
    await page.fill('#search-text', '');
    await page.focus('#show-lo');
    const v0 = await view(page);
    await press(page, '+');
    const v1 = await view(page);
    assert.ok(Math.abs((v1.end - v1.start) - (v0.end - v0.start) / 2) < 1e-9, 'zoomed with a button focused');
    await page.focus('#search-text');
    await page.keyboard.press('+');
    await drawn(page);
    assert.deepEqual([(await view(page)).start, (await view(page)).end], [v1.start, v1.end], 'typing does not zoom');
    assert.equal(await page.inputValue('#search-text'), '+');
    await page.fill('#search-text', '');
    await page.evaluate(() => document.activeElement.blur());
    assert.equal(await page.isHidden('#help'), true);
    await page.keyboard.press('?');
    assert.equal(await page.isVisible('#help'), true);
    assert.ok((await page.textContent('#help')).includes('critical path'));
    await page.keyboard.press('Escape');
    assert.equal(await page.isHidden('#help'), true);
  });

  test('the view is kept in the address and restored from it', async () => {
    await reset();
    await press(page, 'h');
    await page.mouse.click(...centre(await barRect(page, 'HI', 2, null)));
    await press(page, '+');
    const v = await view(page);
    await page.waitForFunction((t0) => location.hash.includes('&t0=' + t0), String(Math.round(v.start * 100) / 100));
    const url = await page.evaluate(() => location.href);
    const hash = new URL(url).hash;
    assert.ok(/^#job=J3&table=hi&t0=[\d.]+&t1=[\d.]+$/.test(hash), hash);
    const again = await context.newPage();
    await again.goto(url);
    await again.waitForFunction(() => window.__viewer && window.__viewer.stats().firstView !== null);
    await drawn(again);
    const w = await view(again);
    assert.deepEqual([w.mode, w.selected], ['HI', 2]);
    assert.ok(Math.abs(w.start - v.start) < 0.01 && Math.abs(w.end - v.end) < 0.01, `${w.start} ${w.end}`);
    await again.close();
  });

  test('Fit shows the table up to its end', async () => {
    await reset();
    // The LO table ends at 25, the HI* table runs from 6 to 35; deadlines go on to 90.
    const cases = [{ key: 'l', start: 0, end: 25 }, { key: 'h', start: 6, end: 35 }];
    for (const c of cases) {
      await press(page, c.key);
      await page.click('#zoom-fit');
      await drawn(page);
      const v = await view(page);
      assert.deepEqual([v.start, v.end], [c.start, c.end + (c.end - c.start) / 40], c.key);
    }
  });

  test('the mode-switch view: LO up to the overrun of a job, HI* after it', async () => {
    await reset();
    await page.focus('#switch-job');  // the choices are made when the list is first used
    await page.selectOption('#switch-job', '1');
    await drawn(page);
    const v = await view(page);
    // J2 starts at 6 in the LO table with LO budget 5: it overruns at 11.
    assert.deepEqual([v.mode, v.switchAt], ['switch', 11]);
    const s = await stats(page);
    assert.equal(s.switchLines, 1);
    assert.equal(s.rows, 2 * (small.processors + 1));
    // LO bars after the switch are shaded, HI* bars before it too.
    const lo = await barRect(page, 'LO', 4, null);   // J5 [21, 25)
    const hi = await barRect(page, 'HI', 1, null);   // J2 [7, 16), before the switch from 7 to 11
    const loPix = await pixel(page, lo.x + lo.width / 2, lo.y + lo.height - 3);
    assert.ok(Math.min(...loPix) > 175, `LO after the switch is pale: rgb(${loPix})`);
    const hiPix = await pixel(page, hi.x + 2, hi.y + hi.height - 3);
    assert.ok(Math.min(...hiPix) > 175, `HI* before the switch is pale: rgb(${hiPix})`);
    await page.selectOption('#switch-job', '');
    await drawn(page);
    assert.equal((await view(page)).mode, 'LO');
  });

  test('engine slots are labelled once zoomed in; HI jobs are marked on their bars', async () => {
    await reset();
    // About 14 pixels per time unit: too narrow for "J4", wide enough for "4".
    await page.evaluate(() => { location.hash = '#table=lo&t0=0&t1=80'; });
    await page.waitForFunction(() => window.__viewer.view().end === 80);
    await drawn(page);
    const s = await stats(page);
    const lo = intervals(small, 'LO');
    assert.equal(s.engineLabels, lo.filter((i) => i[3] === 'engine').length);
    const hiJobs = new Set(small.jobs.filter((j) => j.criticality === 'HI').map((j) => j.id));
    assert.equal(s.hiMarks, lo.filter((i) => hiJobs.has(i[2])).length);
    const hiBar = await barRect(page, 'LO', 1, null);
    const loBar = await barRect(page, 'LO', 0, null);
    const top = (r) => pixel(page, r.x + r.width / 2, r.y + 1);
    assert.ok((await top(hiBar)).reduce((a, b) => a + b) < painted(PALETTE[1]).reduce((a, b) => a + b) - 100, 'HI band');
    assertNear(await top(loBar), painted(PALETTE[0]), 'no band on a LO job');
  });

  test('tightest jobs list the least slack first and select on click', async () => {
    await reset();
    await page.waitForFunction(() => document.querySelectorAll('#tightest tbody tr').length > 0);
    const rows = await page.$$eval('#tightest tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
    const want = small.tables.LO.jobs.map((tj) => {
      const j = small.jobs[tj.id];
      const end = Math.max(...tj.processors.map((p) => p.end));
      return [j.name, String(end), String(j.deadline), String(j.deadline - end)];
    }).sort((a, b) => Number(a[3]) - Number(b[3]));
    assert.deepEqual(rows, want);
    await page.click('#tightest tbody tr:first-child');
    await drawn(page);
    assert.equal((await view(page)).selected, 1);
    assert.ok((await panelText(page)).includes('slack 29'));
  });

  test('the intervals in view are listed as text', async () => {
    await reset();
    await page.click('#zoom-in');
    await drawn(page);
    await page.waitForFunction(() => /intervals between/.test(document.querySelector('#text-view caption').textContent));
    await page.waitForTimeout(150);
    const v = await view(page);
    const lo = intervals(small, 'LO');
    const n = inRange(lo, v.start, v.end);
    const caption = await page.textContent('#text-view caption');
    assert.ok(caption.startsWith(n + ' intervals between'), caption);
    assert.equal(await page.$$eval('#text-view tbody tr', (r) => r.length), n);
  });

  test('print shows the whole chart without the controls', async () => {
    await reset();
    await page.emulateMedia({ media: 'print' });
    const r = await page.evaluate(() => {
      const box = document.getElementById('chart-box');
      const c = document.getElementById('chart').getBoundingClientRect();
      return { tools: getComputedStyle(document.getElementById('tools')).display,
               side: getComputedStyle(document.getElementById('side')).display,
               clipped: box.scrollHeight > box.clientHeight + 1, width: c.width, page: document.body.clientWidth };
    });
    await page.emulateMedia({ media: 'screen' });
    assert.deepEqual([r.tools, r.side, r.clipped], ['none', 'block', false]);
    assert.ok(r.width <= r.page, `chart ${r.width} px on a ${r.page} px page`);
  });

  test('printing shows the whole table, the neighbours by name and the tightest jobs', async () => {
    await reset();
    await page.click('#zoom-in');
    await page.click('#zoom-in');
    await drawn(page);
    const zoomed = await view(page);
    await page.evaluate(() => window.__viewer.barRect('LO', 2, null))
      .then((r) => page.mouse.click(r.x + r.width / 2, r.y + r.height / 2));
    await drawn(page);
    await page.emulateMedia({ media: 'print' });
    await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
    const printed = await view(page);
    const r = await page.evaluate(() => ({
      links: [...document.querySelectorAll('#selection button.link')].map((b) => getComputedStyle(b).display),
      tightest: getComputedStyle(document.getElementById('tightest')).display,
      canvas: document.getElementById('chart').width / (window.devicePixelRatio || 1),
    }));
    await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
    await page.emulateMedia({ media: 'screen' });
    await drawn(page);
    assert.ok(printed.end - printed.start > zoomed.end - zoomed.start, 'the whole table, not the zoomed window');
    assert.ok(r.links.length > 0 && r.links.every((d) => d !== 'none'), `neighbour names ${r.links}`);
    assert.notEqual(r.tightest, 'none');
    assert.ok(r.canvas <= 1000, `drawn ${r.canvas} px wide for the page, so its text keeps its size`);
    const back = await view(page);
    assert.deepEqual([back.start, back.end], [zoomed.start, zoomed.end], 'the view comes back after printing');
  });

  test('the address is checked: a LO job never overruns, times stay finite and not negative', async () => {
    for (const hash of ['#table=switch&switch=J1', '#table=lo&t0=-1e308&t1=1e308', '#table=lo&t0=-500&t1=-400']) {
      const p = await open(file, false, hash);
      const v = await view(p);
      assert.notEqual(v.mode, 'switch', hash);
      assert.ok(Number.isFinite(v.start) && Number.isFinite(v.end) && v.start >= 0, `${hash}: ${v.start} ${v.end}`);
      await drawn(p);
      await new Promise((r) => setTimeout(r, 100));
      assert.ok(!/Infinity|e\+|=-/.test(await p.evaluate(() => location.hash)), hash);
      await p.close();
    }
  });

  test('panning stops at time 0', async () => {
    await reset();
    await page.click('#zoom-in');
    for (let i = 0; i < 30; i++) await press(page, 'ArrowLeft');
    assert.ok((await view(page)).start >= 0);
  });
});

// ---------------------------------------------------------------- a time range, keys of trace viewers

const normal = (text) => text.replace(/\s+/g, ' ').trim();

describe('a time range and the keys of trace viewers', () => {
  let page;
  before(async () => {
    page = await open(pageFromJson('range', small).html);
  });
  after(async () => {
    await page.close();
  });
  const reset = () => resetView(page);
  // The page x of a time, and the time under a page x, in the current view.
  const chartBox = () => page.locator('#chart').boundingBox();
  const xAt = async (t) => {
    const v = await view(page), b = await chartBox();
    return b.x + 64 + (t - v.start) / (v.end - v.start) * (b.width - 64 - 12);
  };
  const tAt = (v, b, x) => v.start + (x - b.x - 64) / (b.width - 64 - 12) * (v.end - v.start);

  test('a drag along the axis, or with Shift, selects a range: its duration, intervals and busy time per row', async () => {
    // [4, 14) in the LO table: J1 [1, 5) p0; J2 [5, 6) engine, [6, 11) p0; J3 [11, 12) engine,
    // [12, 18) p0; J4 [12, 13) engine, [13, 16) p1. In the HI* table: J2 [6, 7) engine, [7, 16) p0.
    const LO = 'LO table busy: Engine 3 (30%) p0 8 (80%) p1 1 (10%)';
    const HI = 'HI* table busy: Engine 1 (10%) p0 7 (70%) p1 0 (0%)';
    const cases = [
      { key: 'l', from: 4, to: 14, shift: false, intervals: 7, busy: [LO], not: 'HI* table' },
      { key: 'b', from: 14, to: 4, shift: true, intervals: 9, busy: [LO, HI], not: null },
    ];
    for (const c of cases) {
      await reset();
      await press(page, c.key);
      const b = await chartBox();
      const y = c.shift ? (await barRect(page, 'LO', 0, null)).y + 5 : b.y + 20;
      await page.mouse.move(await xAt(c.from), y);
      if (c.shift) await page.keyboard.down('Shift');
      await page.mouse.down();
      await page.mouse.move(await xAt(c.to), y, { steps: 4 });
      await page.mouse.up();
      if (c.shift) await page.keyboard.up('Shift');
      await drawn(page);
      const v = await view(page);
      assert.deepEqual(v.range, [4, 14], c.key);
      assert.equal(v.selected, null, 'a range drag selects no job');
      const text = normal(await page.textContent('#range-info'));
      assert.ok(text.includes(`Range [4, 14) duration 10 \u00b7 ${c.intervals} intervals of 4 jobs in it`), text);
      for (const line of c.busy) assert.ok(text.includes(line), `${c.key}: ${text}`);
      if (c.not) assert.ok(!text.includes(c.not), text);
      assert.equal(await page.$$eval('#range-info tbody tr', (r) => r.length), c.intervals);
      // The band: p1 is idle at 5 in the LO table, and tinted there.
      const p1 = await barRect(page, 'LO', 3, 1);
      const inside = await pixel(page, await xAt(5), p1.y + p1.height / 2);
      const outside = await pixel(page, await xAt(20), p1.y + p1.height / 2);
      assert.ok(inside[2] > inside[0] + 10 && outside[2] <= outside[0] + 3, `band ${inside} outside ${outside}`);
    }
    await page.screenshot({ path: path.join(outDir, 'viewer-range.png') });
  });

  test('f zooms to the range, a click on the axis or Esc clears it', async () => {
    await reset();
    const b = await chartBox();
    await page.mouse.move(await xAt(4), b.y + 20);
    await page.mouse.down();
    await page.mouse.move(await xAt(14), b.y + 20, { steps: 3 });
    await page.mouse.up();
    await press(page, 'f');
    let v = await view(page);
    assert.deepEqual([v.start, v.end, v.range], [4, 14, [4, 14]]);
    await page.mouse.click(b.x + 300, b.y + 20);
    await drawn(page);
    assert.equal((await view(page)).range, null, 'a click on the axis');
    assert.equal(await page.isHidden('#range-info'), true);
    await page.mouse.move(b.x + 300, b.y + 20);
    await page.mouse.down();
    await page.mouse.move(b.x + 500, b.y + 20, { steps: 3 });
    await page.mouse.up();
    assert.notEqual((await view(page)).range, null);
    await press(page, 'Escape');
    v = await view(page);
    assert.equal(v.range, null, 'Esc');
    assert.equal((await stats(page)).rangeBand, null, 'no band drawn');
    // Without a range, f zooms to the selected job: J3 runs [11, 18) in the LO table.
    await page.mouse.click(...centre(await barRect(page, 'LO', 2, null)));
    await press(page, 'f');
    v = await view(page);
    assert.ok(Math.abs(v.start - 10.3) < 1e-9 && Math.abs(v.end - 18.7) < 1e-9, `${v.start} ${v.end}`);
  });

  test('w and s zoom around the pointer, or the centre without it; a and d pan', async () => {
    await reset();
    const b = await chartBox();
    const px = b.x + 400, py = (await barRect(page, 'LO', 0, null)).y + 5;
    await page.mouse.move(px, py);
    for (const c of [{ key: 'w', ratio: 0.8 }, { key: 'w', ratio: 0.8 }, { key: 's', ratio: 1.25 }, { key: 'W', ratio: 0.8 }]) {
      const v0 = await view(page);
      await press(page, c.key);
      const v1 = await view(page);
      assert.ok(Math.abs((v1.end - v1.start) / (v0.end - v0.start) - c.ratio) < 1e-9, `${c.key}: span`);
      assert.ok(Math.abs(tAt(v1, b, px) - tAt(v0, b, px)) < 1e-6, `${c.key}: the time under the pointer stays`);
      assert.equal((await stats(page)).visible, inRange(intervals(small, 'LO'), v1.start, v1.end));
    }
    // Off the chart: around the centre.
    await page.mouse.move(5, 5);
    const v0 = await view(page);
    await press(page, 'w');
    const v1 = await view(page);
    assert.ok(Math.abs((v1.start + v1.end) - (v0.start + v0.end)) < 1e-9, 'centre kept');
    const span = v1.end - v1.start;
    for (const c of [{ key: 'd', by: span / 8 }, { key: 'a', by: -span / 8 }]) {
      const before = await view(page);
      await press(page, c.key);
      const after = await view(page);
      assert.ok(Math.abs(after.start - before.start - c.by) < 1e-9 && Math.abs(after.end - after.start - span) < 1e-9, c.key);
    }
    // Typing in the search box neither zooms nor pans.
    await page.focus('#search-text');
    await page.keyboard.type('wasd');
    assert.ok(Math.abs((await view(page)).start - v1.start) < 1e-9);
    await page.fill('#search-text', '');
  });
});

// ---------------------------------------------------------------- search and queries

describe('search and queries', () => {
  let page;
  before(async () => {
    page = await open(pageFromJson('search', small).html);
  });
  after(async () => {
    await page.close();
  });
  const reset = async (key) => {
    await page.selectOption('#query', '');
    await page.fill('#search-text', '');
    await page.press('#search-text', 'Enter');
    await resetView(page, key);
  };
  const search = async (text, key = 'Enter') => {
    await page.fill('#search-text', text);
    await page.press('#search-text', key);
    await drawn(page);
  };
  const count = () => page.textContent('#search-count');

  test('a part of a name or a /pattern/: a count, Enter and Shift+Enter step through the results in time order', async () => {
    await reset();
    // LO table, first starts: J1 0, J2 5, J3 11, J4 12, J5 20.
    const cases = [
      { text: 'j', steps: [['Enter', 0, '1 of 5'], ['Enter', 1, '2 of 5'], ['Shift+Enter', 0, '1 of 5'],
        ['Shift+Enter', 4, '5 of 5'], ['Enter', 0, '1 of 5']], found: 10 },
      { text: '/J[35]$/', steps: [['Enter', 2, '1 of 2'], ['Enter', 4, '2 of 2']], found: 4 },
      { text: '4', steps: [['Enter', 3, '1 of 1'], ['Enter', 3, '1 of 1']], found: 2 },
    ];
    for (const c of cases) {
      await page.fill('#search-text', '');
      for (const [key, id, text] of c.steps) {
        await search(c.text, key);
        assert.deepEqual([(await view(page)).selected, await count()], [id, text], `${c.text} ${key}`);
      }
      assert.equal((await stats(page)).found, c.found, `${c.text}: outlined bars`);
    }
    // n and N outside the box; both tables: the LO table's results, then the HI* table's.
    await page.evaluate(() => document.activeElement.blur());
    await press(page, 'b');
    await search('/j[23]/');
    assert.equal(await count(), '1 of 4');
    await page.evaluate(() => document.activeElement.blur());
    const seen = [];
    for (let i = 0; i < 4; i++) {
      await press(page, 'n');
      seen.push([(await view(page)).selected, await count()]);
    }
    assert.deepEqual(seen, [[2, '2 of 4'], [1, '3 of 4'], [2, '4 of 4'], [1, '1 of 4']]);
    await press(page, 'N');
    assert.equal(await count(), '4 of 4');
    await press(page, 'Escape');
    const teal = await barRect(page, 'HI', 2, null);
    assertNear(await pixel(page, teal.x - 2, teal.y + teal.height / 2), [0x00, 0xa0, 0xa0], 'a result is outlined');
  });

  test('no result, or not a pattern, says so and leaves the view alone', async () => {
    await reset();
    await page.click('#zoom-in');
    await drawn(page);
    const v = await view(page);
    for (const [text, said] of [['J9', 'No job named J9'], ['/x+/', 'No job name matches /x+/'],
      ['/(/', 'Not a pattern: /(/']]) {
      await search(text);
      assert.ok((await page.textContent('#message')).startsWith(said), text);
      assert.deepEqual([(await view(page)).start, (await view(page)).selected], [v.start, null], text);
      assert.equal((await stats(page)).found, 0);
    }
  });

  test('queries dim the other jobs; n goes through the rest, block by block', async () => {
    // Slack (deadline - end): LO table J1 35, J2 29, J3 42, J4 64, J5 65; HI* table J2 24, J3 33, J5 55.
    const cases = [
      { mode: 'l', query: 'hi', count: '3 found', order: [1, 2, 4] },
      { mode: 'b', query: 'slack', arg: '36', count: '4 found', order: [0, 1, 1, 2] },
      { mode: 'b', query: 'slack', arg: '0', count: 'none', order: [] },
      { mode: 'l', query: 'processor', arg: '1', count: '1 found', order: [3] },
      { mode: 'h', query: 'processor', arg: '0', count: '3 found', order: [1, 2, 4] },
      { mode: 'b', query: 'hi', search: 'j3', count: '1 of 2', order: [2, 2] },
    ];
    for (const c of cases) {
      await reset(c.mode);
      if (c.arg != null) {
        await page.selectOption('#query', c.query);
        await page.fill('#query-arg', c.arg);
      } else {
        await page.selectOption('#query', c.query);
      }
      if (c.search) await search(c.search);
      await drawn(page);
      const what = `${c.mode} ${c.query} ${c.arg ?? ''} ${c.search ?? ''}`;
      assert.equal(await count(), c.count, what);
      await page.evaluate(() => document.activeElement.blur());
      const order = [];
      if (c.search) order.push((await view(page)).selected);
      while (order.length < c.order.length) {
        await press(page, 'n');
        order.push((await view(page)).selected);
      }
      assert.deepEqual(order, c.order, what);
    }
    // The HI query in the LO table: J1 dimmed, J2 in its colour.
    await reset('l');
    await page.selectOption('#query', 'hi');
    await drawn(page);
    const lo = await barRect(page, 'LO', 0, null), hi = await barRect(page, 'LO', 1, null);
    assertNear(await pixel(page, hi.x + 2, hi.y + hi.height - 3), painted(PALETTE[1]), 'a HI job');
    const dim = await pixel(page, lo.x + 2, lo.y + lo.height - 3);
    assert.ok(Math.min(...dim) > 200, `J1 dimmed: rgb(${dim})`);
    assert.equal((await stats(page)).dimmed, 4, 'J1 and J4, engine and processor');
    await page.screenshot({ path: path.join(outDir, 'viewer-query.png') });
    // J4 alone on p1: J2, a HI job, dimmed with the band on its top.
    await page.selectOption('#query', 'processor');
    await page.fill('#query-arg', '1');
    await drawn(page);
    const band = await pixel(page, hi.x + hi.width / 2, hi.y + 1);
    assert.ok(Math.min(...band) > 200, `J2's HI band dimmed: rgb(${band})`);
  });
});

describe('the new view state in the address', () => {
  test('range, colours, query and arcs are written, restored, and checked', async () => {
    const file = pageFromJson('address', small).html;
    const page = await open(file, false, '#table=both&r0=4&r1=14&colour=slack&show=processor&k=1&arcs=chain');
    let v = await view(page);
    assert.deepEqual([v.mode, v.range, v.arcs], ['both', [4, 14], 'chain']);
    assert.deepEqual([await page.inputValue('#color-mode'), await page.inputValue('#query'), await page.inputValue('#query-arg')],
      ['slack', 'processor', '1']);
    assert.equal(await page.textContent('#search-count'), '1 found', 'J4 runs on p1 in the LO table only');
    assert.ok(!(await page.isHidden('#range-info')));
    // A change is written back.
    await page.selectOption('#color-mode', 'criticality');
    await page.selectOption('#query', 'hi');
    await page.waitForFunction(() => location.hash.includes('colour=criticality') && location.hash.includes('show=hi'));
    assert.ok(/&r0=4&r1=14&colour=criticality&show=hi&arcs=chain$/.test(await page.evaluate(() => location.hash)));
    await page.close();
    // Values the page never writes are left out.
    for (const hash of ['#table=lo&r0=-5&r1=3&colour=toString&show=slack&k=1e400&arcs=x', '#table=lo&r0=3.5&r1=9&show=processor']) {
      const p = await open(file, false, hash);
      v = await view(p);
      assert.deepEqual([v.range, v.arcs, await p.inputValue('#color-mode'), await p.inputValue('#query')],
        [null, 'selected', 'job', ''], hash);
      await p.close();
    }
  });
});

// ---------------------------------------------------------------- colour modes, legend, sticky axis

describe('colour modes, the legend and the time axis', () => {
  test('bars take the colour of their criticality, slack or processor; the legend says which', async () => {
    const page = await open(pageFromJson('colour-modes', small).html);
    // Slack in the LO table: J1 35 of its window 40, J4 64 of 70: both 50% or more.
    // In the late HI* table below: J1 ends 10 (slack 1 of 11: under 10%), J2 misses.
    const cases = [
      { mode: 'criticality', table: 'LO', colours: { 0: '#4a90d9', 1: '#e07b00', 3: '#4a90d9' }, legend: ['HI', 'LO'] },
      { mode: 'slack', table: 'LO', colours: { 0: '#2e9e44', 3: '#2e9e44' }, legend: ['late', '< 10%'] },
      { mode: 'processor', table: 'LO', colours: { 0: '#4e79a7', 3: '#f28e2b' }, legend: ['p0', 'p1'] },
      { mode: 'job', table: 'LO', colours: { 0: PALETTE[0], 3: PALETTE[3] }, legend: ['per job'] },
    ];
    for (const c of cases) {
      await page.selectOption('#color-mode', c.mode);
      await drawn(page);
      for (const [id, colour] of Object.entries(c.colours)) {
        for (const resource of [null, 'engine']) {
          const r = await barRect(page, c.table, Number(id), resource);
          assertNear(await pixel(page, r.x + 2, r.y + r.height - 3), painted(colour), `${c.mode}: J${Number(id) + 1} ${resource}`);
        }
      }
      const legend = await page.textContent('#legend');
      for (const text of c.legend) assert.ok(legend.includes(text), `${c.mode}: ${legend}`);
      if (c.mode === 'processor') await page.screenshot({ path: path.join(outDir, 'viewer-colour-processor.png') });
    }
    await page.close();
    const late = await open(pageFromJson('colour-slack', LATE).html);
    await late.selectOption('#color-mode', 'slack');
    await press(late, 'Escape');  // the missed job is selected on opening
    for (const [id, colour] of [[0, '#f08c00'], [1, '#d00000']]) {
      const r = await barRect(late, 'HI', id, null);
      assertNear(await pixel(late, r.x + 2, r.y + r.height - 3), painted(colour), `late J${id + 1}`);
    }
    await late.close();
  });

  test('the time axis stays at the top while the rows scroll', async () => {
    const json = execFileSync('node', [path.join(viewerDir, 'tools', 'make_table.mjs'), '200', '30'],
      { maxBuffer: 1 << 26 }).toString();
    const page = await open(pageFromJson('tall', json).html);
    const read = () => page.evaluate(() => {
      const box = document.getElementById('chart-box');
      const axis = document.getElementById('axis'), chart = document.getElementById('chart');
      const strip = (c) => Array.from(c.getContext('2d').getImageData(0, 0, c.width, axis.height).data);
      const a = strip(axis), b = strip(chart);
      return { scroll: box.scrollTop, top: box.getBoundingClientRect().top, axisTop: axis.getBoundingClientRect().top,
               same: a.length === b.length && a.every((v, i) => v === b[i]), dark: a.filter((v, i) => i % 4 === 0 && v < 100).length };
    });
    await page.evaluate(() => { document.getElementById('chart-box').scrollTop = 400; });
    await page.keyboard.press('w');
    await drawn(page);
    const r = await read();
    assert.ok(r.scroll > 300, `scrolled by ${r.scroll}`);
    assert.equal(r.axisTop, r.top, 'the axis at the top of the box');
    assert.ok(r.same && r.dark > 50, 'the axis shows the chart\'s axis of this frame');
    await page.screenshot({ path: path.join(outDir, 'viewer-sticky-axis.png') });
    await page.close();
  });
});

// ---------------------------------------------------------------- LO against HI*

describe('LO against HI*', () => {
  test('moved jobs show where they ran in LO, stretched ones their longer run; the panel lists them', async () => {
    const page = await open(pageFromJson('compare', small).html);
    await press(page, 'v');
    const s = await stats(page);
    // J2 LO [5, 11) engine at 5, processor time 5; HI* [6, 16), 9. J3: 11 -> 16, 6 -> 10. J5: 20 -> 27, 4 -> 7.
    assert.deepEqual([s.mode, s.blocks, s.ghosts, s.stretched], ['compare', ['LO', 'HI'], 6, 3]);
    const text = normal(await page.textContent('#compare-info'));
    assert.ok(text.includes('HI* against LO: 3 moved, 3 stretched, 0 unchanged, 2 dropped (LO jobs)'), text);
    const rows = await page.$$eval('#compare-info tbody tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
    assert.deepEqual(rows, [['J5', '20', '27', '7', '4', '7', '3'], ['J3', '11', '16', '5', '6', '10', '4'],
      ['J2', '5', '6', '1', '5', '9', '4']]);
    // J2 in the HI* table, [7, 16) on p0: hatched over its last 4 units only.
    const r = await barRect(page, 'HI', 1, 0);
    const unit = r.width / 9;
    const darkest = async (from, to) => {
      let min = 255;
      for (let x = r.x + from * unit + 2; x < r.x + to * unit - 2; x += 1) {
        min = Math.min(min, ...(await pixel(page, x, r.y + r.height - 3)));  // under the label
      }
      return min;
    };
    const plain = Math.min(...painted(PALETTE[1]));
    assert.ok(await darkest(0, 5) >= plain - 3, 'no hatch over the LO time');
    assert.ok(await darkest(5, 9) < plain - 20, 'hatched over the 4 units more');
    await page.screenshot({ path: path.join(outDir, 'viewer-compare.png') });
    // A row of the list selects the job in the HI* table.
    await page.click('#compare-info tbody tr:nth-child(2)');
    await drawn(page);
    assert.equal((await view(page)).selected, 2);
    await press(page, 'l');
    assert.equal(await page.isHidden('#compare-info'), true);
    assert.equal((await stats(page)).ghosts, 0);
    await page.close();
  });
});

// ---------------------------------------------------------------- arcs and the minimap

describe('arcs and the minimap', () => {
  test('all arcs, or the chain of the selected job', async () => {
    const page = await open(pageFromJson('arcs', small).html);
    // Arcs J1->J2, J2->J3, J2->J4, J3->J5; the HI* table holds J2, J3 and J5 only.
    const cases = [
      { key: 'l', arcs: 'all', job: null, drawn: 4, chain: 0 },
      { key: 'b', arcs: 'all', job: null, drawn: 6, chain: 0 },
      // J4 depends on J2 and J1: two arcs; J1, beyond its neighbours, outlined as the chain (engine and processor).
      { key: 'l', arcs: 'chain', job: 'J4', drawn: 2, chain: 2 },
      // J3: J1 -> J2 -> J3 -> J5 in the LO table, J2 -> J3 -> J5 in the HI* table; J1 beyond the neighbours.
      { key: 'b', arcs: 'chain', job: 'J3', drawn: 5, chain: 2 },
      { key: 'l', arcs: 'chain', job: null, drawn: 0, chain: 0 },
    ];
    for (const c of cases) {
      await press(page, 'Escape');
      await press(page, c.key);
      await page.selectOption('#arc-mode', c.arcs);
      if (c.job) {
        await page.fill('#search-text', c.job);
        await page.press('#search-text', 'Enter');
        await page.evaluate(() => document.activeElement.blur());
      }
      await page.click('#zoom-fit');
      await drawn(page);
      const s = await stats(page);
      assert.deepEqual([s.arcs, s.chainMarks, s.arrows], [c.drawn, c.chain, 0], `${c.key} ${c.arcs} ${c.job}`);
    }
    // r goes round the modes: chain -> all -> the selected job's own arrows.
    await page.fill('#search-text', '');
    await page.evaluate(() => document.activeElement.blur());
    await press(page, 'r');
    assert.equal((await view(page)).arcs, 'all');
    await press(page, 'r');
    assert.equal((await view(page)).arcs, 'selected');
    await page.close();
  });

  test('too many arcs in view wait for a zoom', async () => {
    const json = execFileSync('node', [path.join(viewerDir, 'tools', 'make_table.mjs'), '6000', '4'],
      { maxBuffer: 1 << 28 }).toString();
    const page = await open(pageFromJson('many-arcs', json).html);
    await page.selectOption('#arc-mode', 'all');
    await drawn(page);
    let s = await stats(page);
    assert.ok(s.arcsHidden > 3000 && s.arcs === 0, `${s.arcsHidden} hidden`);
    await page.evaluate(() => { location.hash = '#table=lo&t0=1000&t1=1100&arcs=all'; });
    await page.waitForFunction(() => window.__viewer.view().end === 1100);
    await drawn(page);
    s = await stats(page);
    assert.ok(s.arcs > 10 && s.arcsHidden === 0, `${s.arcs} drawn`);
    await page.close();
  });

  test('the minimap shows while zoomed; a click there centres the view', async () => {
    const page = await open(pageFromJson('minimap', small).html);
    assert.equal((await view(page)).minimap, null, 'not at the whole table');
    await press(page, '+');
    await press(page, '+');
    const v = await view(page);
    assert.ok(v.minimap, 'shown while zoomed');
    const box = await page.locator('#minimap').boundingBox();
    const cols = Math.round(box.width - 64 - 12);
    // The frame covers the view: [start, end) of the whole [0, 25.625).
    const full = 25 + 25 / 40;
    assert.ok(Math.abs(v.minimap.a - (64 + v.start / full * cols)) < 0.01 && Math.abs(v.minimap.z - (64 + v.end / full * cols)) < 0.01,
      JSON.stringify(v.minimap));
    await page.screenshot({ path: path.join(outDir, 'viewer-minimap.png') });
    const t = 20;
    await page.mouse.click(box.x + 64 + t / full * cols, box.y + box.height / 2);
    await drawn(page);
    const w = await view(page);
    assert.ok(Math.abs((w.start + w.end) / 2 - t) < 0.05, `centred at ${(w.start + w.end) / 2}`);
    assert.ok(Math.abs((w.end - w.start) - (v.end - v.start)) < 1e-9, 'same zoom');
    await page.click('#zoom-fit');
    await drawn(page);
    assert.equal(await page.isHidden('#minimap'), true);
    await page.close();
  });
});

// ---------------------------------------------------------------- other files, export

describe('opening another file, exporting the view', () => {
  test('a file opened or dropped replaces the tables; a file that is no table leaves the page', async () => {
    const page = await open(pageFromJson('open', small).html);
    const dir = fs.mkdtempSync(path.join(tmp, 'open-'));
    const overrunJson = path.join(dir, 'overrun.json');
    fs.writeFileSync(overrunJson, JSON.stringify(OVERRUN));
    const bad = [
      ['bad.json', JSON.stringify({ format: 'mcsched-timetable', jobs: [], tables: { LO: { generated: true, jobs: [{ id: 0 }] } } }),
        'bad.json: not a time table file (table LO: a job without'],
      ['cut.json', '{"format": "mcsched-timetable", "jobs": [', 'cut.json: not a time table file ('],
      ['other.json', '{"traceEvents": []}', 'other.json: not a time table file (no "format": "mcsched-timetable")'],
      ['broken.html', '<!DOCTYPE html><script type="application/json" id="timetable-data">{"jobs": {"id": [0]}, "tables": {}}</script>',
        'broken.html: not a time table file (an HTML page without a time table)'],
    ].map(([name, text, said]) => { fs.writeFileSync(path.join(dir, name), text); return [path.join(dir, name), said]; });
    const reopened = () => page.waitForFunction(() => window.__viewer && window.__viewer.stats().firstView !== null &&
      document.title.includes('overrun.txt'));

    // Not a table: said, and the page keeps its tables.
    for (const [file, said] of bad) {
      await page.evaluate(() => { document.getElementById('message').textContent = ''; });
      await page.setInputFiles('#open-file', file);
      await page.waitForFunction(() => document.getElementById('message').textContent.includes('not a time table file'));
      assert.ok((await page.textContent('#message')).startsWith(said), await page.textContent('#message'));
      assert.equal((await stats(page)).intervals, intervals(small, 'LO').length);
    }

    // The JSON export: the page opens on its failure as if it came with it.
    await page.setInputFiles('#open-file', overrunJson);
    await reopened();
    let v = await view(page);
    assert.deepEqual([v.mode, v.selected, (await stats(page)).blocks], ['scenario', 1, ['SC', 'LO', 'HI']]);
    assert.ok((await page.textContent('#failure')).includes('J2 misses its deadline 11, finishing at 12'));
    assert.ok((await barRect(page, 'SC', 1, 0)).width > 0, "the scenario's intervals");
    assert.equal(await page.evaluate(() => document.querySelectorAll('#facts > div').length), 7, 'one header');
    // Its colours are the PDF charts' by id, as in an exported page.
    assert.equal((await page.evaluate(() => window.__viewer.colorOf(1))).toLowerCase(), PALETTE[1]);
    // One set of key handlers: + halves the span once.
    await press(page, 'Escape');
    const v0 = await view(page);
    await press(page, '+');
    const v1 = await view(page);
    assert.ok(Math.abs((v1.end - v1.start) * 2 - (v0.end - v0.start)) < 1e-9, 'zoomed once');

    // Dropped: an HTML page that mctable wrote, with the small table.
    const html = fs.readFileSync(pageFromJson('dropped', small).html, 'utf8');
    await page.evaluate((text) => {
      const dt = new DataTransfer();
      dt.items.add(new File([text], 'small.html', { type: 'text/html' }));
      document.getElementById('chart').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    }, html);
    await page.waitForFunction(() => window.__viewer && window.__viewer.stats().firstView !== null &&
      document.title.includes('small.txt'));
    const s = await stats(page);
    v = await view(page);
    assert.deepEqual([v.mode, s.intervals], ['LO', intervals(small, 'LO').length]);
    await page.close();
  });

  test('the view as PNG and as SVG', async () => {
    const page = await open(pageFromJson('export', small).html);
    await press(page, 'b');
    const save = async (button) => {
      const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
      return { name: download.suggestedFilename(), data: fs.readFileSync(await download.path()) };
    };
    const png = await save('#export-png');
    const size = await page.evaluate(() => [document.getElementById('chart').width, document.getElementById('chart').height]);
    assert.equal(png.name, 'small-both.png');
    assert.equal(png.data.subarray(1, 4).toString(), 'PNG');
    assert.deepEqual([png.data.readUInt32BE(16), png.data.readUInt32BE(20)], size, 'the whole chart');

    const svg = await save('#export-svg');
    const text = svg.data.toString();
    assert.equal(svg.name, 'small-both.svg');
    assert.ok(text.startsWith('<?xml') && text.includes('<svg xmlns="http://www.w3.org/2000/svg" width="1200"'), text.slice(0, 200));
    // Every interval of both tables a bar of its job's colour, and the block titles as text.
    // A rectangle is a <rect> or a closed part of a <path> filled with the colour.
    const bars = (colour) => [...text.matchAll(/<(rect|path) ([^>]*)>/g)]
      .filter((m) => m[2].includes('fill="' + colour + '"'))
      .reduce((n, m) => n + (m[1] === 'rect' ? 1 : (/(?:^| )d="([^"]*)"/.exec(m[2])[1].match(/Z/g) || []).length), 0);
    const lo = intervals(small, 'LO'), hi = intervals(small, 'HI');
    for (const id of [0, 1, 3]) {
      const n = lo.concat(hi).filter((i) => i[2] === id).length;
      assert.ok(bars(PALETTE[id]) >= n, `J${id + 1}: ${bars(PALETTE[id])} bars for ${n} intervals`);
    }
    assert.ok(text.includes('>LO table<') && text.includes('>HI* table<'));
    assert.ok(text.includes('>J2</text>'));
    // It is a well-formed SVG document the browser draws.
    const ok = await page.evaluate((t) => {
      const d = new DOMParser().parseFromString(t, 'image/svg+xml');
      return !d.querySelector('parsererror') && d.documentElement.nodeName === 'svg';
    }, text);
    assert.ok(ok, 'parses as SVG');
    fs.writeFileSync(path.join(outDir, 'viewer-export.svg'), text);
    await page.close();
  });
});

describe('colours', () => {
  test('jobs next to each other never share a colour', async () => {
    const json = execFileSync('node', [path.join(viewerDir, 'tools', 'make_table.mjs'), '300', '3'],
      { maxBuffer: 1 << 26 }).toString();
    const p = pageFromJson('colours', json);
    const page = await open(p.html);
    const colour = await page.evaluate((n) => Array.from({ length: n }, (_, i) => window.__viewer.colorOf(i)),
      p.doc.jobs.length);
    const pairs = [];
    for (const j of p.doc.jobs) for (const q of j.predecessors) pairs.push([q, j.id, 'arc']);
    for (const key of ['LO', 'HI']) {
      const byRow = new Map();
      for (const [s, , id, r] of intervals(p.doc, key)) {
        if (!byRow.has(r)) byRow.set(r, []);
        byRow.get(r).push([s, id]);
      }
      for (const list of byRow.values()) {
        list.sort((a, b) => a[0] - b[0]);
        for (let i = 1; i < list.length; i++) if (list[i - 1][1] !== list[i][1]) pairs.push([list[i - 1][1], list[i][1], key]);
      }
    }
    const same = pairs.filter(([a, b]) => colour[a] === colour[b]);
    assert.deepEqual(same, []);
    const kept = p.doc.jobs.filter((j) => colour[j.id].toLowerCase() === PALETTE[j.id % PALETTE.length].toLowerCase()).length;
    assert.ok(kept > p.doc.jobs.length / 3, `${kept} jobs keep their PDF colour`);
    await page.close();
  });
});

// ---------------------------------------------------------------- a table up to a miss

// late.txt (J1, J2 both HI in [0, 11); LO budgets 2, HI budgets 8 and 2) on
// one processor, exported with --partial: the HI* table stops when J2 ends at
// 13, after its deadline 11.
const LATE = {
  format: 'mcsched-timetable', format_version: 1, program: 'mctable', version: '1.0.0',
  instance: { file: 'late.txt', hash: 'fnv1a64:daf51a9b52bd1b73' }, delta: 1, processors: 1,
  jobs: [
    { id: 0, name: 'J1', criticality: 'HI', arrival: 0, deadline: 11, lo_budget: 2, hi_budget: 8, predecessors: [], successors: [] },
    { id: 1, name: 'J2', criticality: 'HI', arrival: 0, deadline: 11, lo_budget: 2, hi_budget: 2, predecessors: [], successors: [] },
  ],
  partial: { schedulable: true, scenario: 'HI*', overrun: null, switch: null,
             miss: { job: 1, name: 'J2', deadline: 11, end: 13 } },
  tables: {
    LO: { generated: true, jobs: [
      { id: 0, engine: [{ start: 0, end: 1 }], processors: [{ processor: 0, start: 1, end: 3 }] },
      { id: 1, engine: [{ start: 3, end: 4 }], processors: [{ processor: 0, start: 4, end: 6 }] }] },
    HI: { generated: false, partial: true, miss: { job: 1, name: 'J2', deadline: 11, end: 13 }, jobs: [
      { id: 0, engine: [{ start: 1, end: 2 }], processors: [{ processor: 0, start: 2, end: 10 }] },
      { id: 1, engine: [{ start: 10, end: 11 }], processors: [{ processor: 0, start: 11, end: 13 }] }] },
  },
};

describe('a table up to a miss', () => {
  test('the failure comes first: the partial table, the missed job selected, a red marker', async () => {
    const page = await open(pageFromJson('late', LATE).html);
    const v = await view(page);
    assert.deepEqual([v.mode, v.selected], ['HI', 1]);
    const banner = await page.textContent('#failure');
    assert.ok(banner.includes('the HI* table could not be generated: scenario HI*'), banner);
    assert.ok(banner.includes('J2 misses its deadline 11, finishing at 13'), banner);
    assert.ok((await page.textContent('#facts')).includes('partial'));
    const s = await stats(page);
    assert.equal(s.intervals, 4);
    assert.ok(s.misses >= 1);
    assert.ok(v.end >= 13, 'the view reaches the miss');
    const r = await barRect(page, 'HI', 1, 0);
    assertNear(await pixel(page, r.x + r.width, r.y + r.height + 3), [0xd0, 0, 0], 'miss line at 13');
    const why = await page.textContent('#selection .why');
    // Processors are numbered from 0, as in the files.
    assert.ok(why.includes('every processor was busy: p0 by J1 until 10'), why);
    await page.screenshot({ path: path.join(outDir, 'viewer-miss-hi.png') });
    // Cleared and looked elsewhere, key m goes back to the miss.
    await press(page, 'Escape');
    await press(page, 'l');
    await press(page, 'm');
    const back = await view(page);
    assert.deepEqual([back.mode, back.selected], ['HI', 1]);
    assert.ok(back.start <= 13 && back.end >= 13, `${back.start} ${back.end}`);
    await page.close();
  });

  test('an instance that is not schedulable opens on the overrun that breaks it', async () => {
    const doc = structuredClone(LATE);
    doc.partial = { schedulable: false, scenario: 'HI-J1', overrun: 0, switch: 3,
                    miss: { job: 1, name: 'J2', deadline: 11, end: 13 } };
    const page = await open(pageFromJson('overrun', doc).html);
    const v = await view(page);
    assert.deepEqual([v.mode, v.switchAt, v.selected], ['switch', 3, 1]);
    const banner = await page.textContent('#failure');
    assert.ok(banner.startsWith('Not schedulable: scenario HI-J1 of the schedulability check (which runs without ' +
      'the engine) \u2014 J1 overruns its LO budget at 3'), banner);
    assert.equal((await stats(page)).switchLines, 1);
    await page.screenshot({ path: path.join(outDir, 'viewer-miss-switch.png') });
    await page.close();
  });
});

// ---------------------------------------------------------------- the check's failing scenario

// overrun.txt on one processor, delta 1: J1 HI [0, 10) budgets 2 and 6, J2 HI
// [1, 11) budget 6. The check (no engine) fails in scenario HI-J1: J1 runs
// [0, 6), overrunning at 2; J2 runs [6, 12) and misses 11. The tables, with
// the engine, tell another story: the LO table is generated, and the HI*
// table stops when J2 ends at 15.
const OVERRUN = {
  format: 'mcsched-timetable', format_version: 1, program: 'mctable', version: '1.0.0',
  instance: { file: 'overrun.txt', hash: 'fnv1a64:a8281a5b6c784ae5' }, delta: 1, processors: 1,
  jobs: [
    { id: 0, name: 'J1', criticality: 'HI', arrival: 0, deadline: 10, lo_budget: 2, hi_budget: 6, predecessors: [], successors: [] },
    { id: 1, name: 'J2', criticality: 'HI', arrival: 1, deadline: 11, lo_budget: 6, hi_budget: 6, predecessors: [], successors: [] },
  ],
  partial: { schedulable: false, scenario: 'HI-J1', overrun: 0, switch: 2,
             miss: { job: 1, name: 'J2', deadline: 11, end: 12 },
             timeline: { jobs: [
               { id: 0, engine: [], processors: [{ processor: 0, start: 0, end: 6 }] },
               { id: 1, engine: [], processors: [{ processor: 0, start: 6, end: 12 }] }] } },
  tables: {
    LO: { generated: true, jobs: [
      { id: 0, engine: [{ start: 0, end: 1 }], processors: [{ processor: 0, start: 1, end: 3 }] },
      { id: 1, engine: [{ start: 3, end: 4 }], processors: [{ processor: 0, start: 4, end: 10 }] }] },
    HI: { generated: false, partial: true, miss: { job: 1, name: 'J2', deadline: 11, end: 15 }, jobs: [
      { id: 0, engine: [{ start: 1, end: 2 }], processors: [{ processor: 0, start: 2, end: 8 }] },
      { id: 1, engine: [{ start: 8, end: 9 }], processors: [{ processor: 0, start: 9, end: 15 }] }] },
  },
};

// twolo.txt on one processor, delta 1: two LO jobs in [0, 4) with budget 3.
// The check fails in scenario LO (J2 runs [3, 6)); the LO table stops at J2's
// end 8, and the HI* table, which replays it, holds nothing.
const TWOLO = {
  format: 'mcsched-timetable', format_version: 1, program: 'mctable', version: '1.0.0',
  instance: { file: 'twolo.txt', hash: 'fnv1a64:0000000000000000' }, delta: 1, processors: 1,
  jobs: [
    { id: 0, name: 'J1', criticality: 'LO', arrival: 0, deadline: 4, lo_budget: 3, hi_budget: 3, predecessors: [], successors: [] },
    { id: 1, name: 'J2', criticality: 'LO', arrival: 0, deadline: 4, lo_budget: 3, hi_budget: 3, predecessors: [], successors: [] },
  ],
  partial: { schedulable: false, scenario: 'LO', overrun: null, switch: null,
             miss: { job: 1, name: 'J2', deadline: 4, end: 6 },
             timeline: { jobs: [
               { id: 0, engine: [], processors: [{ processor: 0, start: 0, end: 3 }] },
               { id: 1, engine: [], processors: [{ processor: 0, start: 3, end: 6 }] }] } },
  tables: {
    LO: { generated: false, partial: true, miss: { job: 1, name: 'J2', deadline: 4, end: 8 }, jobs: [
      { id: 0, engine: [{ start: 0, end: 1 }], processors: [{ processor: 0, start: 1, end: 4 }] },
      { id: 1, engine: [{ start: 4, end: 5 }], processors: [{ processor: 0, start: 5, end: 8 }] }] },
    HI: { generated: false, partial: true, miss: null, jobs: [] },
  },
};

// Boxes overlap when they share area.
const overlap = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

describe("the check's failing scenario", () => {
  test('an overrun: the scenario is a block of its own; banner, lines and selection belong to their blocks', async () => {
    const page = await open(pageFromJson('scenario-overrun', OVERRUN).html);
    const v = await view(page);
    const s = await stats(page);
    assert.deepEqual([v.mode, v.selected, s.blocks], ['scenario', 1, ['SC', 'LO', 'HI']]);
    assert.equal(s.switchLines, 1, 'the switch in the scenario block only');
    assert.equal(s.misses, 2, "the scenario's miss and the HI* table's own");
    // The scenario's bars as the check ran them, its miss line at J2's end there.
    const sc = await barRect(page, 'SC', 1, 0);
    assert.ok(sc, "J2 in the scenario's block");
    assertNear(await pixel(page, sc.x + sc.width, sc.y + sc.height + 3), [0xd0, 0, 0], 'miss line at 12');
    // No miss line of the scenario crosses the LO table, where J2 ends at 10.
    const lo = await barRect(page, 'LO', 1, 0);
    const x12 = lo.x + (lo.width * (12 - 4)) / 6;
    const there = await pixel(page, x12, lo.y + lo.height / 2);
    assert.ok(!(there[0] > 180 && there[1] < 60), `the LO table at 12: rgb(${there})`);
    for (const label of s.labelBoxes) {
      for (const title of s.titleBoxes) assert.ok(!overlap(label, title), `${label.text} over a title`);
    }
    const banner = await page.textContent('#failure');
    assert.ok(banner.startsWith('Not schedulable: scenario HI-J1 of the schedulability check'), banner);
    assert.ok(banner.includes('J2 misses its deadline 11, finishing at 12'), banner);
    assert.ok(banner.includes('The first block draws that scenario'), banner);
    assert.ok(banner.includes('The HI* table is partial: up to J2 finishing at 15'), banner);
    const sel = await page.textContent('#selection');
    assert.ok(sel.includes('Scenario HI-J1 of the check (no engine): runs p0 [6, 12)'), sel);
    assert.ok(sel.includes('HI* table: engine slot [8, 9)'), sel);
    await page.screenshot({ path: path.join(outDir, 'viewer-scenario-overrun.png') });
    // m: the scenario's miss, then the HI* table's, never a wider view.
    const before = await view(page);
    await press(page, 'm');
    const m1 = await view(page);
    assert.ok(m1.end - m1.start <= before.end - before.start + 1e-9 && m1.start <= 12 && m1.end >= 12);
    assert.ok((await page.textContent('#message')).startsWith('Miss in the Scenario HI-J1'));
    await press(page, 'm');
    const m2 = await view(page);
    assert.ok(m2.start <= 15 && m2.end >= 15, `${m2.start} ${m2.end}`);
    assert.ok((await page.textContent('#message')).startsWith('Miss in the HI* table'));
    // k brings the scenario back after another view.
    await press(page, 'l');
    await press(page, 'k');
    assert.deepEqual((await stats(page)).blocks, ['SC', 'LO', 'HI']);
    await page.close();
  });

  test('LO: the scenario and the partial LO table, no empty HI* block', async () => {
    const page = await open(pageFromJson('scenario-lo', TWOLO).html);
    const v = await view(page);
    const s = await stats(page);
    assert.deepEqual([v.mode, v.selected, s.blocks], ['scenario', 1, ['SC', 'LO']]);
    assert.equal(s.misses, 2);
    assert.equal(s.switchLines, 0);
    const banner = await page.textContent('#failure');
    assert.ok(banner.includes('The HI* table is partial and holds nothing: it replays the LO table, which stopped first.'),
      banner);
    await page.screenshot({ path: path.join(outDir, 'viewer-scenario-lo.png') });
    await page.close();
  });

  test('a miss at the end of the int range is shown as lying past it', async () => {
    const doc = structuredClone(LATE);
    doc.jobs[1].deadline = 2147483647;
    doc.partial.miss = { job: 1, name: 'J2', deadline: 2147483647, end: 2147483647 };
    doc.tables.HI.miss = doc.partial.miss;
    doc.tables.HI.jobs[1].processors[0].end = 2147483647;
    const page = await open(pageFromJson('past-range', doc).html);
    const banner = await page.textContent('#failure');
    assert.ok(!banner.includes('finishing at 2147483647'), banner);
    assert.ok(banner.includes('J2 misses its deadline 2147483647, finishing past 2147483647'), banner);
    await page.close();
  });
});

// ---------------------------------------------------------------- awkward documents

describe('documents the page must survive', () => {
  test('a table that was not generated is shown as such', async () => {
    const doc = structuredClone(small);
    doc.tables.HI = { generated: false, jobs: [] };
    const page = await open(pageFromJson('no-hi', doc).html);
    assert.ok((await page.textContent('#facts')).includes('not generated'));
    // Without --partial the page says how to see the table up to its miss.
    assert.ok((await page.textContent('#failure')).includes('--partial'), 'a hint to export with --partial');
    assert.equal(await page.isDisabled('#show-hi'), true);
    assert.equal(await page.isDisabled('#show-both'), true);
    assert.equal((await stats(page)).intervals, intervals(doc, 'LO').length);
    await page.close();
  });

  test('markup in names and paths stays text', async () => {
    const doc = structuredClone(small);
    const evil = '</script><script>window.__pwned=1</script><!--';
    doc.instance.file = evil;
    doc.jobs[0].name = 'J1' + evil;
    const page = await open(pageFromJson('markup', doc).html);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(await page.textContent('#title'), 'Time tables of ' + evil);
    const [x, y] = centre(await barRect(page, 'LO', 0, null));
    await page.mouse.move(x, y);
    assert.ok((await page.textContent('#tooltip')).includes(evil));
    await page.close();
  });

  test('a table for 2147483647 processors shows no more processor rows than jobs', async () => {
    const doc = structuredClone(small);
    doc.processors = 2147483647;
    const page = await open(pageFromJson('many-processors', doc).html);
    const s = await stats(page);
    assert.equal(s.rows, doc.jobs.length + 1);
    assert.equal(s.intervals, intervals(doc, 'LO').length);
    assert.ok((await page.textContent('#head')).includes('2147483647'));
    await page.close();
  });
});

// ---------------------------------------------------------------- a big table

describe('20,000 jobs', () => {
  let page, doc;
  before(async () => {
    const json = execFileSync('node', [path.join(viewerDir, 'tools', 'make_table.mjs'), '20000', '4'],
      { maxBuffer: 1 << 28 }).toString();
    const p = pageFromJson('big', json);
    doc = p.doc;
    page = await open(p.html, true);
  });
  after(async () => {
    await page.close();
  });

  test('first view shows the whole table; deep zooms show what lies in range', async () => {
    const lo = intervals(doc, 'LO');
    const s = await stats(page);
    const { metrics } = await page.cdp.send('Performance.getMetrics');
    const metric = (name) => (metrics.find((m) => m.name === name) || { value: NaN }).value * 1000;
    const measures = await page.evaluate(() =>
      Object.fromEntries(performance.getEntriesByType('measure').map((m) => [m.name, m.duration])));
    assert.equal(s.intervals, lo.length);
    assert.equal(s.visible, lo.length);
    assert.ok(s.rects <= lo.length && s.rects > 0);
    assert.ok(s.overviewRows > 0, 'rows far denser than pixels show their busy share');

    const box = await page.locator('#chart').boundingBox();
    await page.mouse.move(box.x + box.width * 0.6, box.y + 120);
    for (let i = 0; i < 25; i++) {
      await page.mouse.wheel(0, -200);
      await drawn(page);
    }
    const v = await view(page);
    const z = await stats(page);
    assert.equal(z.visible, inRange(lo, v.start, v.end));
    assert.ok(z.visible < lo.length / 10, 'zoomed in far');
    assert.ok(z.labels > 0, 'names appear once bars are wide');
    assert.equal(z.overviewRows, 0, 'zoomed in, every row shows its bars');
    await page.screenshot({ path: path.join(outDir, 'viewer-20000-zoomed.png') });

    const times = {
      jobs: doc.jobs.length, intervals: lo.length,
      firstViewMs: s.firstView.sinceNavigation, scriptMs: s.firstView.sinceScript, steps: measures,
      mainThreadBusyMs: metric('TaskDuration'), mainThreadCpuMs: metric('ThreadTime'), loadAverage: os.loadavg(),
      zoomFrames: z.frameTimes.slice(-25),
    };
    const sorted = [...times.zoomFrames].sort((a, b) => a - b);
    times.zoomFrameMedianMs = sorted[Math.floor(sorted.length / 2)];
    times.zoomFrameMaxMs = sorted[sorted.length - 1];
    fs.writeFileSync(path.join(outDir, 'viewer-timings.json'), JSON.stringify(times, null, 2) + '\n');
    console.log(`20,000 jobs: first view ${times.firstViewMs.toFixed(0)} ms after navigation ` +
      `(${times.scriptMs.toFixed(0)} ms in the viewer script; main thread busy ` +
      `${times.mainThreadBusyMs.toFixed(0)} ms, CPU ${times.mainThreadCpuMs.toFixed(0)} ms by the first view; ` +
      `load average ${times.loadAverage[0].toFixed(1)}); zoom frames median ` +
      `${times.zoomFrameMedianMs.toFixed(1)} ms, max ${times.zoomFrameMaxMs.toFixed(1)} ms`);
  });
});
