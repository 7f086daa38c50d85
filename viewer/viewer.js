// Time-table viewer: draws the LO and HI* time tables of one exported document
// as Gantt charts on a canvas (an engine row and one row per processor), with
// zoom and pan (wheel, drag, W/A/S/D), hover, a selected time range, search
// by name or pattern, queries, colour modes, arcs and chains, highlighting of
// a job's neighbours, a LO against HI* comparison and a minimap; for tables
// written up to a failure, the miss first, the mode switch of an overrunning
// job, slack, why a job started when it did, and the critical path. Another
// table file can be opened into the page; the view exports as PNG and SVG.
//
// Only the visible part is drawn: every row keeps its intervals sorted by start
// with a running maximum of their ends, so the first visible interval is found
// by binary search and a frame costs O(rows log n + visible intervals); a row
// far denser than its pixels reads its busy share from its busy-time curve.
(function () {
  'use strict';

  const scriptStart = performance.now();
  const dataElement = document.getElementById('timetable-data');
  const doc = JSON.parse(dataElement.textContent);
  performance.measure('viewer: parse data', { start: scriptStart });
  // The page as it came, without its data, for opening another table file
  // into it (the data element is set aside meanwhile, so the data is not copied).
  const pageTemplate = (() => {
    const empty = dataElement.cloneNode(false);
    dataElement.replaceWith(empty);
    const html = '<!DOCTYPE html>\n' + document.documentElement.outerHTML;
    empty.replaceWith(dataElement);
    // Where the data goes: inside the empty data element.
    const at = html.indexOf(empty.outerHTML) + empty.outerHTML.lastIndexOf('<');
    return { before: html.slice(0, at), after: html.slice(at) };
  })();
  let retired = false;  // another file has replaced this page

  const TABLES = [
    { key: 'LO', title: 'LO table' },
    { key: 'HI', title: 'HI* table' },
  ];
  const GUTTER = 64;        // width of the row labels on the left
  const AXIS_H = 46;        // time axis with deadline marks
  const TITLE_LINE = 18;    // the block's title
  const BLOCK_TITLE_H = 34; // title line and marker labels above each table
  const ROW_H = 26;
  const BAR_H = 18;
  const RIGHT_PAD = 12;
  const MIN_SPAN = 1;       // narrowest visible time range (time units)
  const KEY_ZOOM = 0.8;     // W: the span shrinks to this share (S: grows by its inverse)
  const KEY_PAN = 0.125;    // A and D: the share of the span one press moves
  const COLORS = {
    axis: '#444', grid: '#eee', deadline: '#d00000', label: '#333',
    selected: '#000', pred: '#e07000', succ: '#7a2bd6', engineSlot: 'rgba(255, 200, 0, 0.4)',
    window: 'rgba(36, 86, 181, 0.07)', miss: '#d00000', switchLine: '#2456b5', path: '#b00060',
    hiMark: 'rgba(0, 0, 0, 0.55)', overview: '#5b7fc7',
    range: 'rgba(36, 86, 181, 0.12)', rangeEdge: '#2456b5', found: '#00a0a0',
    ghost: '#555', stretch: 'rgba(0, 0, 0, 0.45)', chain: '#0a7d3b', arc: 'rgba(40, 40, 40, 0.75)',
  };
  const PALETTE_SIZE = 14;  // the PDF charts' palette, as J.color gives it by id

  // A 2D drawing context that writes SVG: the part of the canvas interface
  // the chart uses (rectangles, paths, text, clipping, dashes, alpha).
  const xmlText = (t) => String(t).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
  const num = (v) => String(Math.round(v * 100) / 100);
  class SvgPath {
    constructor() { this.d = ''; }
    moveTo(x, y) { this.d += 'M' + num(x) + ' ' + num(y); }
    lineTo(x, y) { this.d += 'L' + num(x) + ' ' + num(y); }
    bezierCurveTo(a, b, c, d, x, y) { this.d += 'C' + [a, b, c, d, x, y].map(num).join(' '); }
    rect(x, y, w, h) { this.d += 'M' + num(x) + ' ' + num(y) + 'h' + num(w) + 'v' + num(h) + 'h' + num(-w) + 'Z'; }
    closePath() { this.d += 'Z'; }
  }
  class SvgWriter {
    constructor(width, height, measure) {
      this.width = width;
      this.height = height;
      this.measure = measure;
      this.out = [];
      this.clips = 0;
      this.path = new SvgPath();
      Object.assign(this, { fillStyle: '#000', strokeStyle: '#000', lineWidth: 1, globalAlpha: 1, font: '10px sans-serif',
                            textAlign: 'start', textBaseline: 'alphabetic', dash: [], clip: null });
      this.stack = [];
    }
    props() { return { fillStyle: this.fillStyle, strokeStyle: this.strokeStyle, lineWidth: this.lineWidth,
                       globalAlpha: this.globalAlpha, font: this.font, textAlign: this.textAlign,
                       textBaseline: this.textBaseline, dash: this.dash, clip: this.clip }; }
    save() { this.stack.push(this.props()); }
    restore() { if (this.stack.length) Object.assign(this, this.stack.pop()); }
    setTransform() {}
    setLineDash(d) { this.dash = d.slice(); }
    measureText(t) { this.measure.font = this.font; return this.measure.measureText(t); }
    common() {
      return (this.globalAlpha < 1 ? ' opacity="' + num(this.globalAlpha) + '"' : '') +
        (this.clip ? ' clip-path="url(#c' + this.clip + ')"' : '');
    }
    fillAttrs() { return ' fill="' + xmlText(this.fillStyle) + '"' + this.common(); }
    strokeAttrs() {
      return ' fill="none" stroke="' + xmlText(this.strokeStyle) + '" stroke-width="' + num(this.lineWidth) + '"' +
        (this.dash.length ? ' stroke-dasharray="' + this.dash.join(' ') + '"' : '') + this.common();
    }
    fillRect(x, y, w, h) {
      this.out.push('<rect x="' + num(x) + '" y="' + num(y) + '" width="' + num(w) + '" height="' + num(h) + '"' + this.fillAttrs() + '/>');
    }
    strokeRect(x, y, w, h) {
      this.out.push('<rect x="' + num(x) + '" y="' + num(y) + '" width="' + num(w) + '" height="' + num(h) + '"' + this.strokeAttrs() + '/>');
    }
    fillText(text, x, y) {
      const anchor = { center: 'middle', right: 'end', end: 'end' }[this.textAlign] || 'start';
      const base = this.textBaseline === 'middle' ? ' dominant-baseline="central"' : '';
      this.out.push('<text x="' + num(x) + '" y="' + num(y) + '" text-anchor="' + anchor + '"' + base + ' style="font: ' +
        xmlText(this.font) + '"' + this.fillAttrs() + '>' + xmlText(text) + '</text>');
    }
    beginPath() { this.path = new SvgPath(); }
    moveTo(x, y) { this.path.moveTo(x, y); }
    lineTo(x, y) { this.path.lineTo(x, y); }
    bezierCurveTo(...a) { this.path.bezierCurveTo(...a); }
    rect(x, y, w, h) { this.path.rect(x, y, w, h); }
    closePath() { this.path.closePath(); }
    fill(p) { const d = (p || this.path).d; if (d) this.out.push('<path d="' + d + '"' + this.fillAttrs() + '/>'); }
    stroke(p) { const d = (p || this.path).d; if (d) this.out.push('<path d="' + d + '"' + this.strokeAttrs() + '/>'); }
    clip() {
      const id = ++this.clips;
      this.out.push('<clipPath id="c' + id + '"><path d="' + this.path.d + '"/></clipPath>');
      this.clip = id;
    }
    text() {
      return '<?xml version="1.0" encoding="UTF-8"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="' + num(this.width) +
        '" height="' + num(this.height) + '" viewBox="0 0 ' + num(this.width) + ' ' + num(this.height) + '">\n' +
        this.out.join('\n') + '\n</svg>\n';
    }
  }
  // A path to stroke or fill later, for the canvas or the SVG writer.
  const newPath = () => (ctx instanceof SvgWriter ? new SvgPath() : new Path2D());

  // ------------------------------------------------------------ the model

  // Jobs come in columns (one array per field, one entry per job); a job
  // object is made only when one is asked for.
  const J = doc.jobs || {};
  const jobCount = (J.id || []).length;
  const col = (name) => J[name] || [];
  // Ids are dense from 0 in an exported document; otherwise look them up.
  let indexOfId = (id) => (col('id')[id] === id ? id : -1);
  if (!col('id').every((id, i) => id === i)) {
    const m = new Map(col('id').map((id, i) => [id, i]));
    indexOfId = (id) => (m.has(id) ? m.get(id) : -1);
  }
  function jobById(id) {
    const i = indexOfId(id);
    if (i < 0) return null;
    return {
      id, name: J.name[i], criticality: J.criticality[i], arrival: J.arrival[i], deadline: J.deadline[i],
      lo_budget: J.lo_budget[i], hi_budget: J.hi_budget[i], predecessors: J.predecessors[i] || [],
      successors: J.successors[i] || [], color: colorById[id],
    };
  }
  let nameIndex = null;
  function jobByName(q) {
    if (!nameIndex) nameIndex = new Map(col('name').map((n, i) => [String(n).toLowerCase(), J.id[i]]));
    return nameIndex.has(q) ? jobById(nameIndex.get(q)) : null;
  }

  // A job by its name in lower case (j12), or by its number alone (12).
  function jobNamed(q) { return jobByName(q) || (/^\d+$/.test(q) ? jobByName('j' + q) : null); }


  // Dark text on light bars, white on dark ones.
  const textOnColor = new Map();
  function labelColor(color) {
    let c = textOnColor.get(color);
    if (c === undefined) {
      const m = /^#([0-9a-f]{6})$/i.exec(color);
      let lum = 1;
      if (m) {
        const v = parseInt(m[1], 16);
        lum = (0.299 * (v >> 16) + 0.587 * ((v >> 8) & 255) + 0.114 * (v & 255)) / 255;
      }
      // Bars are painted at 80% over white, which lightens them.
      c = 0.2 + 0.8 * lum > 0.55 ? '#000' : '#fff';
      textOnColor.set(color, c);
    }
    return c;
  }

  // A job's colour and name, by id.
  const colorById = [];
  const nameById = [];
  const deadlineById = [];
  const hiById = [];
  for (let i = 0; i < jobCount; i++) {
    colorById[J.id[i]] = (J.color && J.color[i]) || '#999999';
    nameById[J.id[i]] = J.name[i];
    deadlineById[J.id[i]] = J.deadline[i];
    hiById[J.id[i]] = J.criticality[i] === 'HI';
  }

  // Rows of a table: parallel typed arrays sorted by start, plus the running
  // maximum of the ends. Intervals are counted first, so nothing is built per
  // interval but the typed-array entries.
  // A partial table (written up to a failure) is drawn like a generated one.
  // `base`: the rows before the processors' (1: the engine row; 0 for the
  // check's scenario, which runs without the engine). Processors are
  // numbered from 0, as in every file format.
  function buildTable(key, title, src, base) {
    const t = { key, title, generated: !!(src && src.generated), partial: !!(src && src.partial),
                miss: (src && src.miss) || null, rows: [], count: 0, base,
                src, min: Infinity, max: -Infinity, lastDeadline: -Infinity };
    t.hasData = t.generated || t.partial;
    if (!t.hasData) return t;
    const job = src.job, proc = src.processor, start = src.start, end = src.end;
    const n = job.length;
    // A row per processor, idle ones too; but no more rows than jobs, as a
    // processor beyond the job count is never used (a table may name up to
    // 2147483647 processors).
    const counts = new Array(Math.max(0, Math.min(doc.processors | 0, jobCount)) + base).fill(0);
    for (let k = 0; k < n; k++) {
      const r = proc[k] + base;
      while (counts.length <= r) counts.push(0);
      counts[r]++;
    }
    const rows = counts.map((c, i) => ({
      label: i < base ? 'Engine' : 'p' + (i - base), n: c, engine: i < base,
      starts: new Float64Array(c), ends: new Float64Array(c),
      maxEnd: new Float64Array(c), job: new Int32Array(c),
    }));
    const fill = new Array(rows.length).fill(0);
    for (let k = 0; k < n; k++) {
      const r = proc[k] + base, row = rows[r], i = fill[r]++;
      row.starts[i] = start[k];
      row.ends[i] = end[k];
      row.job[i] = job[k];
      if (start[k] < t.min) t.min = start[k];
      if (end[k] > t.max) t.max = end[k];
      const d = deadlineById[job[k]];
      if (d > t.lastDeadline) t.lastDeadline = d;
    }
    for (const row of rows) {
      sortRow(row);
      let m = -Infinity;
      for (let i = 0; i < row.n; i++) { if (row.ends[i] > m) m = row.ends[i]; row.maxEnd[i] = m; }
      t.count += row.n;
    }
    t.rows = rows;
    return t;
  }

  function sortRow(row) {
    const { n, starts, ends, job } = row;
    let sorted = true;
    for (let i = 1; i < n && sorted; i++) {
      if (starts[i] < starts[i - 1] || (starts[i] === starts[i - 1] && ends[i] < ends[i - 1])) sorted = false;
    }
    if (sorted) return;
    const idx = new Uint32Array(n);
    for (let i = 0; i < n; i++) idx[i] = i;
    idx.sort((a, b) => starts[a] - starts[b] || ends[a] - ends[b]);
    const s2 = Float64Array.from(idx, (i) => starts[i]);
    const e2 = Float64Array.from(idx, (i) => ends[i]);
    const j2 = Int32Array.from(idx, (i) => job[i]);
    starts.set(s2); ends.set(e2); job.set(j2);
  }

  // Where a job runs in a table: its engine and processor intervals with their
  // rows (a scan of the table's columns; asked for on a click or a search only).
  function slotsOf(t, id) {
    if (!t.hasData) return null;
    if (!t.slotCache) t.slotCache = new Map();
    if (t.slotCache.has(id)) return t.slotCache.get(id);
    const r = scanSlots(t, id);
    t.slotCache.set(id, r);
    return r;
  }
  // The intervals of every job of a table, by id: one pass over the columns,
  // made on the first question, so each later one costs only its own intervals.
  function scanSlots(t, id) {
    if (!t.byJob) {
      const src = t.src;
      t.byJob = new Map();
      for (let k = 0; k < src.job.length; k++) {
        let l = t.byJob.get(src.job[k]);
        if (!l) t.byJob.set(src.job[k], (l = []));
        l.push(k);
      }
    }
    const src = t.src;
    const slots = { engine: [], processors: [] };
    for (const k of t.byJob.get(id) || []) {
      const iv = { row: src.processor[k] + t.base, start: src.start[k], end: src.end[k] };
      (src.processor[k] < 0 ? slots.engine : slots.processors).push(iv);
    }
    for (const l of [slots.engine, slots.processors]) l.sort((a, b) => a.start - b.start);
    return slots.engine.length + slots.processors.length ? slots : null;
  }

  const failure = doc.partial || null;
  const tables = {};
  for (const d of TABLES) tables[d.key] = buildTable(d.key, d.title, doc.tables && doc.tables[d.key], 1);
  // The check's failing scenario as it ran, a block of its own.
  tables.SC = failure && failure.timeline
    ? buildTable('SC', 'Scenario ' + failure.scenario + ' of the check (no engine)',
      Object.assign({ partial: true, miss: failure.miss }, failure.timeline), 0)
    : buildTable('SC', 'Scenario', null, 0);
  performance.measure('viewer: build tables', { start: scriptStart });

  // Each job's end (its last processor interval) per table, for slack.
  function jobEnds(t) {
    if (t.ends) return t.ends;
    const ends = new Map();
    if (t.hasData) {
      const src = t.src;
      for (let k = 0; k < src.job.length; k++) {
        if (src.processor[k] < 0) continue;
        const e = ends.get(src.job[k]);
        if (e === undefined || src.end[k] > e) ends.set(src.job[k], src.end[k]);
      }
    }
    t.ends = ends;
    return ends;
  }

  // Colours: the PDF chart's colour of a job (by id) unless a neighbour has it
  // already (a predecessor, a successor, or the bar before it on a row of the
  // LO table); then the first palette colour no neighbour has. Jobs are
  // coloured in id order, so a page always gets the same colours.
  {
    const palette = [];
    for (let i = 0; i < Math.min(jobCount, PALETTE_SIZE); i++) palette.push(colorById[J.id[i]]);
    if (palette.length === PALETTE_SIZE) {
      // Neighbours by job index in one array with offsets per job, and
      // colours as small numbers, so a large table makes no list per job.
      const each = (f) => {
        const pair = (a, b) => {
          const x = indexOfId(a), y = indexOfId(b);
          if (a !== b && x >= 0 && y >= 0) f(x, y);
        };
        for (const t of [tables.LO, tables.HI]) {
          for (const row of t.rows) for (let k = 1; k < row.n; k++) pair(row.job[k - 1], row.job[k]);
        }
        for (let i = 0; i < jobCount; i++) for (const p of J.predecessors[i] || []) pair(J.id[i], p);
      };
      const offset = new Int32Array(jobCount + 1);
      each((x, y) => { offset[x + 1]++; offset[y + 1]++; });
      for (let i = 0; i < jobCount; i++) offset[i + 1] += offset[i];
      const fill = offset.slice(0, jobCount), adjacent = new Int32Array(offset[jobCount]);
      each((x, y) => { adjacent[fill[x]++] = y; adjacent[fill[y]++] = x; });
      const codes = new Map();
      const code = (c) => { if (!codes.has(c)) codes.set(c, codes.size); return codes.get(c); };
      const paletteCodes = palette.map(code);
      const colour = Int32Array.from({ length: jobCount }, (_, i) => code(colorById[J.id[i]]));
      // taken[c] === i + 1: a neighbour of job i coloured before it has colour c.
      const taken = new Int32Array(codes.size);
      for (let i = 0; i < jobCount; i++) {
        const id = J.id[i];
        for (let e = offset[i]; e < offset[i + 1]; e++) if (J.id[adjacent[e]] < id) taken[colour[adjacent[e]]] = i + 1;
        if (taken[colour[i]] !== i + 1) continue;
        const free = paletteCodes.findIndex((c) => taken[c] !== i + 1);
        if (free >= 0) { colorById[id] = palette[free]; colour[i] = paletteCodes[free]; }
      }
    }
  }

  // Colour modes: per job (the PDF charts' colours), by criticality, by
  // slack (deadline - end in the table, as a share of the job's window), or
  // by the processor a job runs on in the table (its engine slot too).
  const COLOR_MODES = {
    job: { title: 'per job, as in the PDF charts', keys: [] },
    criticality: { title: 'criticality', keys: [['HI', '#e07b00'], ['LO', '#4a90d9']] },
    slack: { title: 'slack (deadline \u2212 end) as a share of the job\'s window',
             keys: [['late', '#d00000'], ['< 10%', '#f08c00'], ['< 25%', '#f2c500'], ['< 50%', '#8fce5a'],
                    ['\u2265 50%', '#2e9e44'], ['no end in the table', '#bbbbbb']] },
    processor: { title: 'processor', keys: [] },
  };
  const PROCESSOR_COLORS = ['#4e79a7', '#f28e2b', '#59a14f', '#e15759', '#76b7b2', '#edc948', '#b07aa1',
    '#ff9da7', '#9c755f', '#bab0ac'];
  let colorMode = 'job';
  // A table's colours by job id in the current mode, made once per mode.
  function colorsOf(t) {
    if (colorMode === 'job') return colorById;
    if (t.colorCache && t.colorCache.mode === colorMode) return t.colorCache.colors;
    const colors = [];
    if (colorMode === 'criticality') {
      const [hi, lo] = COLOR_MODES.criticality.keys.map((k) => k[1]);
      for (let i = 0; i < jobCount; i++) colors[J.id[i]] = J.criticality[i] === 'HI' ? hi : lo;
    } else if (colorMode === 'slack') {
      const k = COLOR_MODES.slack.keys.map((x) => x[1]);
      for (let i = 0; i < jobCount; i++) colors[J.id[i]] = k[5];
      for (const [id, end] of jobEnds(t)) {
        const j = indexOfId(id);
        const slack = deadlineById[id] - end, window = Math.max(1, J.deadline[j] - J.arrival[j]);
        const share = slack / window;
        colors[id] = slack < 0 ? k[0] : share < 0.1 ? k[1] : share < 0.25 ? k[2] : share < 0.5 ? k[3] : k[4];
      }
    } else if (colorMode === 'processor' && t.hasData) {
      const src = t.src;
      for (let i = 0; i < jobCount; i++) colors[J.id[i]] = '#bbbbbb';
      const seen = new Set();
      for (let k = 0; k < src.job.length; k++) {
        const p = src.processor[k];
        if (p < 0 || seen.has(src.job[k])) continue;
        seen.add(src.job[k]);
        colors[src.job[k]] = PROCESSOR_COLORS[p % PROCESSOR_COLORS.length];
      }
    }
    t.colorCache = { mode: colorMode, colors };
    return colors;
  }

  // The legend: what the colours of the current mode and the chart's marks mean.
  function showLegend() {
    const el = document.getElementById('legend');
    el.textContent = '';
    const item = (text, css, cls) => {
      const e = document.createElement('span');
      e.className = 'item';
      const k = document.createElement('span');
      k.className = 'key ' + (cls || '');
      Object.assign(k.style, css);
      e.appendChild(k);
      e.appendChild(document.createTextNode(text));
      el.appendChild(e);
      el.appendChild(document.createTextNode(' '));
    };
    const head = document.createElement('b');
    head.textContent = 'Colour: ' + COLOR_MODES[colorMode].title;
    el.appendChild(head);
    el.appendChild(document.createTextNode(' '));
    let keys = COLOR_MODES[colorMode].keys;
    if (colorMode === 'processor') {
      const n = Math.max(0, ...shownTables().map((t) => t.rows.length - t.base));
      keys = [];
      for (let p = 0; p < Math.min(n, PROCESSOR_COLORS.length); p++) keys.push(['p' + p, PROCESSOR_COLORS[p]]);
      if (n > PROCESSOR_COLORS.length) keys.push(['p' + PROCESSOR_COLORS.length + '\u2026 repeat', '#fff']);
    }
    for (const [text, color] of keys) item(text, { background: color });
    const sep = document.createElement('span');
    sep.className = 'sep';
    el.appendChild(sep);
    item('HI job', { background: '#ddd', borderTop: '3px solid ' + COLORS.hiMark }, 'bar');
    item('deadline', { background: COLORS.deadline }, 'line');
    item('miss', { background: COLORS.miss }, 'line thick');
    item('switch', { borderLeft: '2px dashed ' + COLORS.switchLine }, 'line');
    item('selected', { border: '2px solid ' + COLORS.selected });
    item('predecessor', { border: '2px solid ' + COLORS.pred });
    item('successor', { border: '2px dashed ' + COLORS.succ });
    item('engine slot', { background: COLORS.engineSlot });
    item('critical path', { border: '2px solid ' + COLORS.path });
    item('search result', { border: '2px solid ' + COLORS.found });
    if (state.mode === 'compare') {
      item('where it ran in LO (moved)', { border: '1.5px dashed ' + COLORS.ghost });
      item('longer than in LO (stretched)', { background: 'repeating-linear-gradient(135deg, #999 0 2px, #fff 2px 5px)' });
    }
    item('range', { background: COLORS.range, borderLeft: '1px solid ' + COLORS.rangeEdge, borderRight: '1px solid ' + COLORS.rangeEdge });
  }

  function setColorMode(mode) {
    if (!Object.hasOwn(COLOR_MODES, mode)) return;
    colorMode = mode;
    document.getElementById('color-mode').value = mode;
    showLegend();
    requestDraw();
  }

  // The miss to mark in a block: its own only (the scenario's is in the
  // scenario's block).
  function missesOf(t) {
    return t.miss ? [{ job: t.miss.job, at: t.miss.end, deadline: t.miss.deadline }] : [];
  }

  // Deadlines, ascending, with the jobs that share each.
  const deadlineTimes = [];
  const deadlineJobs = [];
  {
    const byTime = new Map();
    for (let i = 0; i < jobCount; i++) {
      const d = J.deadline[i];
      if (typeof d !== 'number') continue;
      let l = byTime.get(d);
      if (!l) byTime.set(d, (l = []));
      l.push(J.name[i]);
    }
    for (const t of Array.from(byTime.keys()).sort((a, b) => a - b)) {
      deadlineTimes.push(t);
      deadlineJobs.push(byTime.get(t).join(' '));
    }
  }

  // ------------------------------------------------------------ view state

  const state = {
    mode: tables.SC.hasData ? 'scenario' : tables.LO.hasData || !tables.HI.hasData ? 'LO' : 'HI',
    t0: 0, t1: 1,
    fitted: true,     // the view shows the whole table; it follows a change of tables
    selected: null,   // job id
    hover: null,      // { table, row, index }
    switchJob: null,  // mode 'switch': the overrunning job
    switchAt: null,   //   and the instant it overruns its LO budget in the LO table
    path: null,       // the critical path's job ids, when shown
    range: null,      // a selected time range [start, end), whole time units
    pointerX: null,   // the pointer's x on the chart while it is over it
  };

  // 'scenario': the check's failing scenario, then the tables that hold
  // something, each a block of its own.
  function shownTables() {
    if (state.mode === 'scenario') return [tables.SC, tables.LO, tables.HI].filter((t) => t === tables.SC || t.count > 0);
    return state.mode === 'both' || state.mode === 'switch' || state.mode === 'compare' ? [tables.LO, tables.HI]
      : [tables[state.mode]];
  }

  // A block's title: the table and what it holds.
  function blockTitle(t) {
    if (t === tables.SC) return t.title + ' \u2014 as the check ran it, up to the miss';
    let text = t.title;
    if (t.partial) {
      text += t.count > 0 ? ' \u2014 partial, up to the miss'
        : ' \u2014 partial: nothing recorded' + (t.key === 'HI' && tables.LO.partial ? ' (the LO table it replays stopped first)' : '');
    } else if (!t.generated) text += ' \u2014 not generated';
    if (state.mode === 'switch' && state.switchAt != null) text += t.key === 'LO' ? ' \u2014 up to the switch' : ' \u2014 after the switch';
    if (state.mode === 'compare' && t.key === 'HI') text += ' \u2014 against the LO table: dashed, where a job ran there; hatched, its longer run';
    return text;
  }

  // The whole of the shown tables up to the table's end (its last interval, or
  // a miss marked after it), with a margin of a fortieth of the span on the right.
  function fullRange() {
    let lo = Infinity, hi = -Infinity;
    for (const t of shownTables()) {
      if (t.count === 0) continue;
      lo = Math.min(lo, t.min);
      hi = Math.max(hi, t.max);
      for (const m of missesOf(t)) hi = Math.max(hi, m.at);
    }
    if (!(lo < hi)) { lo = Number.isFinite(lo) ? lo : 0; hi = lo + 1; }
    return [lo, hi + (hi - lo) / 40];
  }

  // ------------------------------------------------------------ layout

  const canvas = document.getElementById('chart');
  const box = document.getElementById('chart-box');
  const canvasCtx = canvas.getContext('2d', { alpha: false });
  let ctx = canvasCtx;  // the sticky axis's, or an SVG writer, while they are drawn
  const axisCanvas = document.getElementById('axis');
  const axisCtx = axisCanvas.getContext('2d', { alpha: false });
  const tooltip = document.getElementById('tooltip');
  let layout = { width: 0, height: 0, blocks: [] };

  // Vertical layout of the shown tables: a title line, then one row per resource.
  let printing = false;
  const PRINT_WIDTH = 1000;  // CSS pixels across a landscape page, so text prints at its size
  function computeLayout() {
    const width = printing ? PRINT_WIDTH : Math.max(200, box.clientWidth);
    let y = AXIS_H;
    const blocks = [];
    for (const t of shownTables()) {
      const b = { table: t, titleY: y, rowsY: y + BLOCK_TITLE_H, rows: t.rows };
      y = b.rowsY + Math.max(1, t.rows.length) * ROW_H;
      b.bottom = y;
      blocks.push(b);
      y += 8;
    }
    layout = { width, height: y + 4, blocks };
    const dpr = window.devicePixelRatio || 1;
    canvas.style.width = width + 'px';
    canvas.style.height = layout.height + 'px';
    canvas.width = Math.round(width * dpr);
    canvas.height = Math.round(layout.height * dpr);
    axisCanvas.style.width = width + 'px';
    axisCanvas.style.height = AXIS_H + 'px';
    axisCanvas.width = canvas.width;
    axisCanvas.height = Math.round(AXIS_H * dpr);
  }

  function plotWidth() { return layout.width - GUTTER - RIGHT_PAD; }
  function scale() { return plotWidth() / (state.t1 - state.t0); }
  function xOf(t) { return GUTTER + (t - state.t0) * scale(); }
  function tOf(x) { return state.t0 + (x - GUTTER) / scale(); }

  // First interval of `row` that ends after t (binary search on the running maximum).
  function firstEndingAfter(row, t) {
    let lo = 0, hi = row.n;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (row.maxEnd[mid] > t) hi = mid; else lo = mid + 1;
    }
    return lo;
  }

  // ------------------------------------------------------------ drawing

  let stats = {};
  const frameTimes = [];
  let firstView = null;
  let drawPending = false;
  const drawWaiters = [];

  function requestDraw() {
    if (drawPending) return;
    drawPending = true;
    requestAnimationFrame(() => {
      if (retired) return;
      drawPending = false;
      draw();
      const w = drawWaiters.splice(0);
      for (const f of w) f();
    });
  }

  function niceStep(span, px) {
    const raw = span / Math.max(1, px / 90);
    const p = Math.pow(10, Math.floor(Math.log10(raw)));
    for (const m of [1, 2, 5, 10]) if (m * p >= raw) return Math.max(1, m * p);
    return Math.max(1, 10 * p);
  }

  function fmt(t) {
    return Number.isInteger(t) ? String(t) : t.toFixed(Math.abs(t) < 10 ? 2 : 1);
  }

  function draw() {
    const t0Frame = performance.now();
    const s = paint(window.devicePixelRatio || 1);
    paintAxis();
    drawMinimap();
    stats = s;
    updateRangeText();
    scheduleSideUpdate();
    const now = performance.now();
    frameTimes.push(now - t0Frame);
    if (frameTimes.length > 240) frameTimes.shift();
    if (firstView === null) performance.measure('viewer: first draw', { start: t0Frame });
    if (firstView === null) firstView = { sinceNavigation: now, sinceScript: now - scriptStart };
  }

  // The time axis stays at the top of the scrolling box: while the rows are
  // scrolled, the axis (with the deadline marks and the range's label) is
  // drawn again on a canvas that stays there.
  function paintAxis() {
    const scrolled = box.scrollTop > 0;
    axisCanvas.style.visibility = scrolled ? 'visible' : 'hidden';
    if (!scrolled) return;
    const dpr = window.devicePixelRatio || 1;
    ctx = axisCtx;
    try {
      ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
      ctx.fillStyle = '#fff';
      ctx.fillRect(0, 0, layout.width, AXIS_H);
      ctx.textBaseline = 'middle';
      ctx.font = '11px system-ui, "DejaVu Sans", sans-serif';
      const x0 = GUTTER, x1 = layout.width - RIGHT_PAD, s = { deadlines: 0 };
      drawAxis(x0, x1);
      drawRangeBand(x0, x1, s);
      drawDeadlineLines(x0, x1, s);
    } finally {
      ctx = canvasCtx;
    }
  }

  // The chart into ctx (the canvas, or an SVG being written), at dpr device
  // pixels per CSS pixel; returns what it drew.
  function paint(dpr) {
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, layout.width, layout.height);
    ctx.textBaseline = 'middle';
    ctx.font = '11px system-ui, "DejaVu Sans", sans-serif';

    const s = { intervals: 0, visible: 0, rects: 0, labels: 0, engineLabels: 0, deadlines: 0, rows: 0,
                overviewRows: 0, hiMarks: 0, arrows: 0, misses: 0, switchLines: 0, labelBoxes: [], titleBoxes: [],
                rangeBand: null, ghosts: 0, stretched: 0, arcs: 0, arcsHidden: 0,
                chainMarks: 0, highlighted: { selected: 0, predecessors: 0, successors: 0, path: 0 } };
    const sel = state.selected != null ? jobById(state.selected) : null;
    s.found = 0;
    s.dimmed = 0;
    const preds = new Set(sel ? sel.predecessors || [] : []);
    const succs = new Set(sel ? sel.successors || [] : []);
    const x0 = GUTTER, x1 = layout.width - RIGHT_PAD;

    drawAxis(x0, x1);
    if (sel) drawWindow(sel);

    ctx.save();
    for (const b of layout.blocks) {
      const t = b.table;
      ctx.fillStyle = '#222';
      ctx.font = '600 12px system-ui, "DejaVu Sans", sans-serif';
      ctx.textAlign = 'left';
      ctx.fillText(blockTitle(t), 6, b.titleY + TITLE_LINE / 2);
      ctx.font = '11px system-ui, "DejaVu Sans", sans-serif';
      s.intervals += t.count;
      s.rows += t.rows.length;
      for (let r = 0; r < t.rows.length; r++) {
        const row = t.rows[r];
        const top = b.rowsY + r * ROW_H;
        if (r % 2 === 1) { ctx.fillStyle = '#f7f7f7'; ctx.fillRect(x0, top, x1 - x0, ROW_H); }
        ctx.fillStyle = COLORS.label;
        ctx.textAlign = 'right';
        ctx.fillText(row.label, GUTTER - 8, top + ROW_H / 2);
        drawRow(t, row, top + (ROW_H - BAR_H) / 2, x0, x1, sel, preds, succs, s);
        if (state.mode === 'compare' && t === tables.HI) drawComparison(r, top + (ROW_H - BAR_H) / 2, x0, x1, s);
      }
      if (state.mode === 'switch' && state.switchAt != null) shadeSwitch(b, x0, x1);
      ctx.strokeStyle = '#ccc';
      ctx.lineWidth = 1;
      ctx.strokeRect(x0 + 0.5, b.rowsY + 0.5, x1 - x0 - 1, b.bottom - b.rowsY - 1);
    }
    ctx.restore();
    drawRangeBand(x0, x1, s);
    drawDeadlineLines(x0, x1, s);
    drawMarkers(x0, x1, s);
    if (arcMode !== 'selected') drawAllArcs(s);
    else if (sel) drawArrows(sel, s);
    return s;
  }

  function drawRow(t, row, barTop, x0, x1, sel, preds, succs, s) {
    const sc = scale();
    const tStart = state.t0, tEnd = state.t1;
    // Far more intervals in view than pixels: each pixel column shows the
    // share of its time the resource is busy, until a zoom brings out the bars.
    const first = firstEndingAfter(row, tStart);
    const inView = lowerBound(row.starts, tEnd) - first;
    if (inView > 2 * (x1 - x0) && !sel) { drawOverview(t, row, first, inView, barTop, x0, x1, s); return; }
    // Bars narrower than a pixel that fall into an already painted column are
    // counted but not painted again.
    let lastPx = -1;
    const dimmed = sel != null;
    const marks = [];
    // The query dims the jobs it leaves out; the search's results are outlined.
    const keep = queryMask(t), names = results.names;
    const colors = colorsOf(t);
    const alpha = dimmed ? 0.3 : 0.8, DIM = 0.12;
    const found = [];
    // Bars are gathered by colour and painted once per colour (setting a
    // colour costs more than a rectangle), the query's dimmed ones apart;
    // their outlines and names follow.
    const fills = new Map();
    const bar = (color, kept, x, w) => {
      const key = kept ? color : color + '~';
      let f = fills.get(key);
      if (!f) fills.set(key, (f = { color, kept, path: newPath() }));
      f.path.rect(x, barTop, w, BAR_H);
    };
    const outlines = [newPath(), newPath()];  // kept, dimmed
    const labels = [];
    const path = state.path;
    const chain = arcMode === 'chain' ? chainOf(sel) : null;
    const hiMarks = [];
    let i = first;
    for (; i < row.n; i++) {
      const st = row.starts[i];
      if (st >= tEnd) break;
      const en = row.ends[i];
      if (en <= tStart) continue;
      s.visible++;
      const id = row.job[i];
      let a = x0 + (st - tStart) * sc, z = x0 + (en - tStart) * sc;
      if (a < x0) a = x0;
      if (z > x1) z = x1;
      if ((sel && (id === sel.id || preds.has(id) || succs.has(id))) || (path && path.has(id)) ||
          (chain && chain.has(id))) marks.push(i);
      const kept = !keep || keep[id] === 1;
      if (!kept) s.dimmed++;
      if (names && names[id] && kept) found.push(i);
      const w = z - a;
      const color = colors[id] || '#999999';
      if (w < 1) {
        const px = Math.floor(a);
        // In a column already painted, a kept bar still wins over a dimmed one.
        if (px === lastPx && !(kept && keep)) continue;
        lastPx = px;
        bar(color, kept, px, 1);
        s.rects++;
        continue;
      }
      lastPx = Math.floor(z - 0.001);
      bar(color, kept, a, w);
      s.rects++;
      if (w >= 3 && hiById[id] && kept) hiMarks.push(a, w);
      if (w >= 4) outlines[kept ? 0 : 1].rect(a + 0.5, barTop + 0.5, w - 1, BAR_H - 1);
      if (!dimmed && w >= 10) labels.push(id, color, a, w, kept);
    }
    for (const f of fills.values()) {
      ctx.globalAlpha = f.kept ? alpha : DIM;
      ctx.fillStyle = f.color;
      ctx.fill(f.path);
    }
    ctx.strokeStyle = 'rgba(0,0,0,0.35)';
    ctx.lineWidth = 1;
    ctx.globalAlpha = alpha;
    ctx.stroke(outlines[0]);
    ctx.globalAlpha = DIM;
    ctx.stroke(outlines[1]);
    for (let k = 0; k < labels.length; k += 5) {
      ctx.globalAlpha = labels[k + 4] ? alpha : DIM;
      drawLabel(labels[k], labels[k + 1], labels[k + 2], labels[k + 3], barTop, s, row.engine);
    }
    ctx.globalAlpha = 1;
    // The search's results: a teal outline (one per pixel column at most).
    ctx.strokeStyle = COLORS.found;
    ctx.lineWidth = 2;
    let lastFound = -1;
    for (const k of found) {
      const a = Math.max(x0, x0 + (row.starts[k] - tStart) * sc);
      const z = Math.min(x1, x0 + (row.ends[k] - tStart) * sc);
      s.found++;
      if (Math.floor(z) <= lastFound) continue;
      lastFound = Math.floor(z);
      ctx.strokeRect(a - 1.5, barTop - 1.5, Math.max(1, z - a) + 3, BAR_H + 3);
    }
    // HI jobs: a dark band along the top of their bars.
    ctx.fillStyle = COLORS.hiMark;
    for (let k = 0; k < hiMarks.length; k += 2) { ctx.fillRect(hiMarks[k], barTop, hiMarks[k + 1], 3); s.hiMarks++; }
    // The selected job, its predecessors and successors on top, fully opaque and outlined.
    for (const k of marks) {
      const id = row.job[k];
      if (!sel || !(id === sel.id || preds.has(id) || succs.has(id))) {
        // On the critical path or the selected job's chain only: outlined in its colour.
        const a = Math.max(x0, x0 + (row.starts[k] - tStart) * sc);
        const z = Math.min(x1, x0 + (row.ends[k] - tStart) * sc);
        const onPath = path && path.has(id);
        ctx.strokeStyle = onPath ? COLORS.path : COLORS.chain;
        ctx.lineWidth = 2.5;
        ctx.strokeRect(a - 1, barTop - 1, Math.max(2, z - a) + 2, BAR_H + 2);
        if (onPath) s.highlighted.path++; else s.chainMarks++;
        continue;
      }
      if (path && path.has(id)) s.highlighted.path++;
      const a = Math.max(x0, x0 + (row.starts[k] - tStart) * sc);
      const z = Math.min(x1, x0 + (row.ends[k] - tStart) * sc);
      const w = Math.max(2, z - a);
      const color = colors[id] || '#999999';
      ctx.globalAlpha = 0.85;
      ctx.fillStyle = color;
      ctx.fillRect(a, barTop, w, BAR_H);
      ctx.globalAlpha = 1;
      const isSel = id === sel.id;
      s.highlighted[isSel ? 'selected' : preds.has(id) ? 'predecessors' : 'successors']++;
      if (isSel && row.engine) {
        // The engine slot: a band over the whole engine row, drawn under the bar.
        ctx.fillStyle = COLORS.engineSlot;
        ctx.fillRect(a - 3, barTop - (ROW_H - BAR_H) / 2, w + 6, ROW_H);
        ctx.globalAlpha = 0.85;
        ctx.fillStyle = color;
        ctx.fillRect(a, barTop, w, BAR_H);
        ctx.globalAlpha = 1;
      }
      ctx.strokeStyle = isSel ? COLORS.selected : preds.has(id) ? COLORS.pred : COLORS.succ;
      ctx.lineWidth = isSel ? 3 : 2.5;
      ctx.setLineDash(isSel || preds.has(id) ? [] : [4, 2]);
      ctx.strokeRect(a - 1, barTop - 1, w + 2, BAR_H + 2);
      ctx.setLineDash([]);
      if (w >= 10) drawLabel(id, color, a, w, barTop, s, row.engine);
    }
  }

  // Busy share per pixel column: the time covered by intervals in the column
  // over the column's time, as a bar height.
  // With a search or a query, the busy share of what they keep is drawn
  // strong over the pale share of the rest.
  // Unfiltered, a column's share comes from the row's busy-time curve, so a
  // frame costs O(columns log n) however many intervals are in view.
  function drawOverview(t, row, first, inView, barTop, x0, x1, s) {
    const sc = scale(), tStart = state.t0, tEnd = state.t1;
    const cols = Math.max(1, Math.ceil(x1 - x0));
    if (!overviewBuf || overviewBuf.length < cols) { overviewBuf = new Float64Array(cols); overviewKept = new Float64Array(cols); }
    const busy = overviewBuf, kept = overviewKept;
    const keep = queryMask(t), names = results.names, filtered = !!(keep || names);
    busy.fill(0, 0, cols);
    kept.fill(0, 0, cols);
    if (!filtered) {
      s.visible += inView;
      const curve = busyCurve(row);
      let before = busyBefore(curve, tStart);
      for (let c = 0; c < cols; c++) {
        const upto = busyBefore(curve, Math.min(tEnd, tStart + (c + 1) / sc));
        busy[c] = (upto - before) * sc;
        before = upto;
      }
    }
    for (let i = filtered ? first : row.n; i < row.n; i++) {
      const st = row.starts[i];
      if (st >= tEnd) break;
      const en = row.ends[i];
      if (en <= tStart) continue;
      s.visible++;
      const id = row.job[i];
      const k = filtered && (!keep || keep[id] === 1) && (!names || names[id] === 1);
      if (filtered && !k) s.dimmed++;
      if (names && k) s.found++;
      let a = (Math.max(st, tStart) - tStart) * sc, z = (Math.min(en, tEnd) - tStart) * sc;
      let c = Math.floor(a);
      while (c < cols && c < z) {
        const part = Math.min(z, c + 1) - Math.max(a, c);
        if (part > 0) { busy[c] += part; if (k) kept[c] += part; }
        c++;
      }
    }
    ctx.fillStyle = '#e4e9f5';
    ctx.fillRect(x0, barTop, x1 - x0, BAR_H);
    const paint = (buf, color) => {
      ctx.fillStyle = color;
      ctx.beginPath();
      for (let c = 0; c < cols; c++) {
        const share = Math.min(1, buf[c]);
        if (share <= 0) continue;
        const h = Math.max(1, share * BAR_H);
        ctx.rect(x0 + c, barTop + BAR_H - h, 1, h);
        s.rects++;
      }
      ctx.fill();
    };
    paint(busy, filtered ? '#b8c6e6' : COLORS.overview);
    if (filtered) paint(kept, names ? COLORS.found : COLORS.overview);
    s.overviewRows++;
  }
  let overviewBuf = null, overviewKept = null;

  // A row's busy time as a function of time: its intervals merged where they
  // overlap, with the busy time before each; made on the row's first overview.
  function busyCurve(row) {
    if (row.curve) return row.curve;
    const st = new Float64Array(row.n), en = new Float64Array(row.n);
    let m = 0;
    for (let i = 0; i < row.n; i++) {
      const a = row.starts[i], b = row.ends[i];
      if (m > 0 && a <= en[m - 1]) { if (b > en[m - 1]) en[m - 1] = b; } else { st[m] = a; en[m] = b; m++; }
    }
    const cum = new Float64Array(m + 1);
    for (let k = 0; k < m; k++) cum[k + 1] = cum[k] + en[k] - st[k];
    row.curve = { starts: st.subarray(0, m), ends: en.subarray(0, m), cum };
    return row.curve;
  }
  // The busy time of a row before t.
  function busyBefore(curve, t) {
    const k = upperBound(curve.starts, t) - 1;
    return k < 0 ? 0 : curve.cum[k] + Math.min(t, curve.ends[k]) - curve.starts[k];
  }

  // In the mode-switch view: the LO table after the switch and the HI* table
  // before it are shaded, and the switch instant is a line through both.
  function shadeSwitch(b, x0, x1) {
    const x = Math.min(x1, Math.max(x0, xOf(state.switchAt)));
    ctx.fillStyle = 'rgba(255, 255, 255, 0.72)';
    if (b.table.key === 'LO') ctx.fillRect(x, b.rowsY, x1 - x, b.bottom - b.rowsY);
    else ctx.fillRect(x0, b.rowsY, x - x0, b.bottom - b.rowsY);
  }

  // Misses (red), the failing scenario's switch (blue, dashed) in its block
  // and, in the mode-switch view, the chosen switch instant. Labels stand on
  // the line below the block's title, on white, so neither the title nor a
  // deadline line runs through them; a label that would overlap the one
  // before it goes a line lower.
  function drawMarkers(x0, x1, s) {
    let labelEnds = [];
    const line = (t, color, dash, text, top, bottom) => {
      const x = Math.round(xOf(t)) + 0.5;
      if (x < x0 || x > x1) return false;
      ctx.strokeStyle = color;
      ctx.lineWidth = 2;
      ctx.setLineDash(dash);
      ctx.beginPath();
      ctx.moveTo(x, top + TITLE_LINE);
      ctx.lineTo(x, bottom);
      ctx.stroke();
      ctx.setLineDash([]);
      ctx.font = '600 11px system-ui, "DejaVu Sans", sans-serif';
      const w = ctx.measureText(text).width;
      const right = x > x1 - w - 8;
      const lx = right ? x - 4 - w : x + 4;
      let k = 0;
      while (labelEnds[k] != null && labelEnds[k] > lx - 6) k++;
      const ly = top + TITLE_LINE + 7 + k * 13;
      labelEnds[k] = lx + w;
      ctx.fillStyle = 'rgba(255, 255, 255, 0.9)';
      ctx.fillRect(lx - 2, ly - 7, w + 4, 13);
      ctx.fillStyle = color;
      ctx.textAlign = 'left';
      ctx.fillText(text, lx, ly);
      s.labelBoxes.push({ x: lx - 2, y: ly - 7, width: w + 4, height: 13, text });
      return true;
    };
    for (const b of layout.blocks) {
      labelEnds = [];
      ctx.font = '600 12px system-ui, "DejaVu Sans", sans-serif';
      s.titleBoxes.push({ x: 6, y: b.titleY, width: ctx.measureText(blockTitle(b.table)).width, height: TITLE_LINE });
      for (const m of missesOf(b.table)) {
        const text = 'miss: ' + (nameById[m.job] || '#' + m.job) + ' ends ' + endText(m.at) + ' > ' + m.deadline;
        if (line(m.at, COLORS.miss, [], text, b.titleY, b.bottom)) s.misses++;
      }
      if (b.table === tables.SC && failure.switch != null) {
        if (line(failure.switch, COLORS.switchLine, [4, 3], 'switch: ' + nameById[failure.overrun] + ' overruns',
          b.titleY, b.bottom)) s.switchLines++;
      }
    }
    if (state.mode === 'switch' && state.switchAt != null && layout.blocks.length) {
      labelEnds = [];
      const top = layout.blocks[0].titleY, bottom = layout.blocks[layout.blocks.length - 1].bottom;
      if (line(state.switchAt, COLORS.switchLine, [], 'switch: ' + nameById[state.switchJob] + ' overruns at ' +
        state.switchAt, top, bottom)) s.switchLines++;
    }
  }

  // The selected time range: a band through every row, its edges, and its
  // duration on the axis.
  function drawRangeBand(x0, x1, s) {
    const r = state.range;
    if (!r) return;
    const a = Math.max(x0, xOf(r[0])), z = Math.min(x1, xOf(r[1]));
    if (z < x0 || a > x1) return;
    ctx.fillStyle = COLORS.range;
    ctx.fillRect(a, AXIS_H, Math.max(1, z - a), layout.height - AXIS_H);
    ctx.strokeStyle = COLORS.rangeEdge;
    ctx.lineWidth = 1;
    ctx.beginPath();
    for (const x of [xOf(r[0]), xOf(r[1])]) {
      if (x < x0 || x > x1) continue;
      ctx.moveTo(Math.round(x) + 0.5, AXIS_H - 12);
      ctx.lineTo(Math.round(x) + 0.5, layout.height);
    }
    ctx.stroke();
    ctx.font = '600 11px system-ui, "DejaVu Sans", sans-serif';
    const text = '\u0394 ' + fmt(r[1] - r[0]);
    const w = ctx.measureText(text).width;
    const cx = Math.min(x1 - w / 2 - 2, Math.max(x0 + w / 2 + 2, (a + z) / 2));
    ctx.fillStyle = '#fff';
    ctx.fillRect(cx - w / 2 - 3, AXIS_H - 12, w + 6, 12);
    ctx.fillStyle = COLORS.rangeEdge;
    ctx.textAlign = 'center';
    ctx.fillText(text, cx, AXIS_H - 6);
    ctx.font = '11px system-ui, "DejaVu Sans", sans-serif';
    s.rangeBand = { x: a, width: z - a };
  }

  // A time for text: the end of the int range stands for a termination
  // beyond it.
  const INT_MAX = 2147483647;
  function endText(t) { return t >= INT_MAX ? 'past ' + INT_MAX + ' (beyond the time range)' : String(t); }

  // An arc from the end of an interval at (ta, row ra) to the start of one
  // at (tb, row rb) in block b; false when it lies outside the view.
  function arc(b, ta, ra, tb, rb) {
    const xa = xOf(ta), ya = b.rowsY + ra * ROW_H + ROW_H / 2, xb = xOf(tb), yb = b.rowsY + rb * ROW_H + ROW_H / 2;
    if (Math.max(xa, xb) < GUTTER || Math.min(xa, xb) > layout.width - RIGHT_PAD) return false;
    ctx.beginPath();
    ctx.moveTo(xa, ya);
    ctx.bezierCurveTo(xa + 20, ya, xb - 20, yb, xb, yb);
    ctx.stroke();
    const ang = Math.atan2(yb - ya, 20);
    ctx.beginPath();
    ctx.moveTo(xb, yb);
    ctx.lineTo(xb - 7 * Math.cos(ang - 0.4), yb - 7 * Math.sin(ang - 0.4));
    ctx.lineTo(xb - 7 * Math.cos(ang + 0.4), yb - 7 * Math.sin(ang + 0.4));
    ctx.closePath();
    ctx.fill();
    return true;
  }

  // Arrows from each predecessor's end to the selected job's start, and from
  // its end to each successor's start, in every shown table.
  function drawArrows(sel, s) {
    ctx.strokeStyle = '#333';
    ctx.fillStyle = '#333';
    ctx.lineWidth = 1.2;
    for (const b of layout.blocks) {
      const me = slotsOf(b.table, sel.id);
      if (!me) continue;
      const startOf = (sl) => (sl.engine[0] || sl.processors[0]);
      const endOf = (sl) => (sl.processors[sl.processors.length - 1] || sl.engine[sl.engine.length - 1]);
      const arrow = (from, to) => { if (arc(b, from.end, from.row, to.start, to.row)) s.arrows++; };
      for (const p of sel.predecessors) {
        const sl = slotsOf(b.table, p);
        if (sl && endOf(sl)) arrow(endOf(sl), startOf(me));
      }
      for (const q of sel.successors) {
        const sl = slotsOf(b.table, q);
        if (sl && startOf(sl) && endOf(me)) arrow(endOf(me), startOf(sl));
      }
    }
  }

  const labelWidths = new Map();
  // The job's name in its bar; a short engine slot, too narrow for the name,
  // gets the job's number in a smaller type.
  function drawLabel(id, color, a, w, barTop, s, engine) {
    let name = nameById[id] || '#' + id;
    let tw = labelWidths.get(name);
    if (tw === undefined) { tw = ctx.measureText(name).width; labelWidths.set(name, tw); }
    let small = false;
    if (tw + 4 > w) {
      if (!engine) return;
      name = name.replace(/^J/, '');
      ctx.font = '9px system-ui, "DejaVu Sans", sans-serif';
      tw = ctx.measureText(name).width;
      small = true;
      if (tw + 2 > w) { ctx.font = '11px system-ui, "DejaVu Sans", sans-serif'; return; }
    }
    ctx.fillStyle = labelColor(color);
    ctx.textAlign = 'center';
    ctx.fillText(name, a + w / 2, barTop + BAR_H / 2 + 1.5);
    if (small) ctx.font = '11px system-ui, "DejaVu Sans", sans-serif';
    s.labels++;
    if (engine) s.engineLabels++;
  }

  function drawAxis(x0, x1) {
    const span = state.t1 - state.t0;
    const step = niceStep(span, x1 - x0);
    const first = Math.ceil(state.t0 / step) * step;
    ctx.strokeStyle = COLORS.axis;
    ctx.fillStyle = COLORS.axis;
    ctx.lineWidth = 1;
    ctx.textAlign = 'center';
    ctx.beginPath();
    ctx.moveTo(x0, AXIS_H - 0.5);
    ctx.lineTo(x1, AXIS_H - 0.5);
    ctx.stroke();
    const grid = newPath();
    for (let t = first; t <= state.t1; t += step) {
      const x = Math.round(xOf(t)) + 0.5;
      ctx.beginPath();
      ctx.moveTo(x, AXIS_H - 6);
      ctx.lineTo(x, AXIS_H);
      ctx.stroke();
      ctx.fillText(fmt(t), x, AXIS_H - 13);
      grid.moveTo(x, AXIS_H);
      grid.lineTo(x, layout.height);
    }
    ctx.strokeStyle = COLORS.grid;
    ctx.stroke(grid);
    ctx.fillStyle = '#666';
    ctx.textAlign = 'left';
    ctx.fillText('time', 6, AXIS_H - 13);
  }

  // Deadlines: red marks on the top edge of the axis; names where they fit;
  // lines through the rows while few enough are in view to read them.
  const deadlineWidths = [];  // of the deadlines' labels, measured once
  function drawDeadlineLines(x0, x1, s) {
    let i = lowerBound(deadlineTimes, state.t0);
    const end = upperBound(deadlineTimes, state.t1);
    const inView = end - i;
    const marks = newPath();
    const lines = newPath();
    let lastPx = -1, lastLabelEnd = -Infinity;
    ctx.fillStyle = COLORS.deadline;
    ctx.textAlign = 'center';
    ctx.font = '10px system-ui, "DejaVu Sans", sans-serif';
    const sc = scale(), t0 = state.t0;
    for (; i < end; i++) {
      const px = Math.round(x0 + (deadlineTimes[i] - t0) * sc);
      if (px < x0 || px > x1) continue;
      s.deadlines++;
      if (px === lastPx) continue;
      lastPx = px;
      marks.moveTo(px + 0.5, 2);
      marks.lineTo(px + 0.5, 14);
      if (inView <= 300) { lines.moveTo(px + 0.5, AXIS_H); lines.lineTo(px + 0.5, layout.height); }
      if (inView > 2000) continue;
      // Measured only where a label could fit: none is narrower than 10 pixels.
      if (px - 5 <= lastLabelEnd + 4) continue;
      const text = deadlineJobs[i];
      if (deadlineWidths[i] === undefined) deadlineWidths[i] = ctx.measureText(text).width;
      const tw = Math.min(120, deadlineWidths[i]);
      if (px - tw / 2 > lastLabelEnd + 4) {
        ctx.fillText(text.length > 24 ? text.slice(0, 22) + '\u2026' : text, px, 20);
        lastLabelEnd = px + tw / 2;
      }
    }
    ctx.strokeStyle = COLORS.deadline;
    ctx.lineWidth = 1;
    ctx.stroke(marks);
    ctx.strokeStyle = 'rgba(208, 0, 0, 0.35)';
    ctx.stroke(lines);
  }

  // The selected job's window [arrival, deadline) as a band through all rows.
  function drawWindow(j) {
    if (typeof j.arrival !== 'number' || typeof j.deadline !== 'number') return;
    const a = Math.max(GUTTER, xOf(j.arrival));
    const z = Math.min(layout.width - RIGHT_PAD, xOf(j.deadline));
    if (z <= a) return;
    ctx.fillStyle = COLORS.window;
    ctx.fillRect(a, AXIS_H, z - a, layout.height - AXIS_H);
  }

  function lowerBound(arr, v) {
    let lo = 0, hi = arr.length;
    while (lo < hi) { const m = (lo + hi) >> 1; if (arr[m] < v) lo = m + 1; else hi = m; }
    return lo;
  }
  function upperBound(arr, v) {
    let lo = 0, hi = arr.length;
    while (lo < hi) { const m = (lo + hi) >> 1; if (arr[m] <= v) lo = m + 1; else hi = m; }
    return lo;
  }

  // ------------------------------------------------------------ view changes

  function setRange(t0, t1) {
    const [f0, f1] = fullRange();
    const maxSpan = (f1 - f0) * 4;
    let span = Math.min(maxSpan, Math.max(MIN_SPAN, t1 - t0));
    let c = (t0 + t1) / 2;
    // Keep part of the table in view.
    c = Math.min(f1 + span / 2 - span / 20, Math.max(f0 - span / 2 + span / 20, c));
    // No time before 0: tables start at 0 or later.
    c = Math.max(c, Math.min(f0, 0) + span / 2);
    state.t0 = c - span / 2;
    state.t1 = c + span / 2;
    state.fitted = false;
    requestDraw();
  }

  function zoomAt(t, factor) {
    const span = state.t1 - state.t0;
    const newSpan = Math.min((fullRange()[1] - fullRange()[0]) * 4, Math.max(MIN_SPAN, span * factor));
    const f = (t - state.t0) / span;
    const t0 = Math.max(Math.min(fullRange()[0], 0), t - f * newSpan);
    state.t0 = t0;
    state.t1 = t0 + newSpan;
    state.fitted = false;
    requestDraw();
  }

  function fit() {
    const [a, b] = fullRange();
    state.t0 = a;
    state.t1 = b;
    state.fitted = true;
    requestDraw();
  }

  function setMode(mode) {
    if (mode === 'HI' && !tables.HI.hasData && mode !== state.mode) message('The HI* table was not generated');
    state.mode = mode;
    if (mode !== 'switch') {
      state.switchJob = null;
      state.switchAt = null;
      sw.value = '';
    }
    for (const btn of document.querySelectorAll('[data-mode]')) {
      btn.setAttribute('aria-pressed', String(btn.dataset.mode === mode));
    }
    hideTooltip();
    computeLayout();
    if (state.fitted) fit();
    // The selection panel describes the shown tables.
    if (state.selected != null) select(state.selected);
    if (state.path) state.path = criticalPath(shownTables()[shownTables().length - 1]);
    collectResults();
    showRangeInfo();
    showLegend();
    showComparison();
    requestDraw();
  }

  // The mode-switch view for an overrunning HI job: it overruns when it has
  // run its LO budget in the LO table, i.e. at the end of its LO execution.
  function showSwitch(id) {
    const j = id != null ? jobById(id) : null;
    const sl = j && j.criticality === 'HI' ? slotsOf(tables.LO, id) : null;
    if (!j || !sl || !sl.processors.length) {
      if (j) message(j.name + (j.criticality === 'HI' ? ' does not run in the LO table' : ' is a LO job; only HI jobs overrun'));
      setMode(state.mode === 'switch' ? 'LO' : state.mode);
      return;
    }
    setMode('switch');
    state.switchJob = id;
    state.switchAt = sl.processors[0].start + j.lo_budget;
    fillSwitchChoices();
    sw.value = String(id);
    message('');
    requestDraw();
  }

  function select(id) {
    state.selected = id;
    if (id != null && !jobById(id)) state.selected = id = null;
    const panel = document.getElementById('selection');
    const j = id != null ? jobById(id) : null;
    if (!j) { panel.hidden = true; panel.textContent = ''; requestDraw(); return; }
    panel.hidden = false;
    panel.textContent = '';
    const add = (tag, text, cls) => {
      const e = document.createElement(tag);
      if (text != null) e.textContent = text;
      if (cls) e.className = cls;
      panel.appendChild(e);
      return e;
    };
    add('b', j.name);
    add('span', ' ' + j.criticality + ', window [' + j.arrival + ', ' + j.deadline + ')');
    for (const t of shownTables()) {
      const slots = slotsOf(t, id);
      if (!slots) { add('span', ' \u00b7 not in the ' + t.title); continue; }
      const eng = slots.engine.map((e) => '[' + e.start + ', ' + e.end + ')').join(' ');
      const runs = slots.processors.map((p) => t.rows[p.row].label + ' [' + p.start + ', ' + p.end + ')').join(' ');
      const ready = readyTime(t, j);
      const end = jobEnds(t).get(id);
      add('span', ' \u00b7 ' + t.title + ': ' + (t.base ? 'engine slot ' + (eng || 'none') : 'runs ' + (runs || 'nowhere')) +
          (ready != null ? ', ready at ' + ready.time : '') +
          (end != null ? ', slack ' + (j.deadline - end) : ''));
    }
    const k1 = add('span', null, 'key'); k1.style.borderColor = COLORS.pred;
    add('span', 'predecessors: ');
    links(j.predecessors, add);
    const k2 = add('span', null, 'key'); k2.style.borderColor = COLORS.succ; k2.style.borderStyle = 'dashed';
    add('span', 'successors: ');
    links(j.successors, add);
    for (const t of shownTables()) {
      const text = whyStarted(t, j);
      if (text) add('span', t.title + ': ' + text, 'why');
    }
    requestDraw();
  }

  // Neighbours as buttons that centre and select them.
  function links(ids, add) {
    if (!ids || ids.length === 0) { add('span', 'none'); return; }
    for (const id of ids.slice(0, 30)) {
      if (id !== ids[0]) add('span', ' ');
      const b = add('button', (jobById(id) || { name: '#' + id }).name, 'link');
      b.type = 'button';
      b.addEventListener('click', () => find(nameById[id]));
    }
    if (ids.length > 30) add('span', ' \u2026 (' + ids.length + ')');
  }

  // The interval of `row` that covers the instant just before t, if any.
  function holderBefore(row, t, exceptId) {
    let best = null;
    for (let i = firstEndingAfter(row, t - 0.5); i < row.n && row.starts[i] < t; i++) {
      if (row.job[i] === exceptId) continue;
      if (row.ends[i] >= t && (!best || row.ends[i] > best.end)) best = { job: row.job[i], start: row.starts[i], end: row.ends[i] };
    }
    return best;
  }

  // Why a job took the engine when it did in table t: when it was ready (its
  // arrival or its last predecessor's end), then what held it after that: the
  // engine, busy processors, or (HI*) its LO execution not yet begun.
  function whyStarted(t, j) {
    const sl = slotsOf(t, j.id);
    if (!sl) return '';
    const first = sl.engine[0] || sl.processors[0];
    const start = first.start;
    const ready = readyTime(t, j);
    const parts = [];
    parts.push('started at ' + start + '; ready at ' + ready.time +
      (ready.by != null ? ' when its last predecessor ' + nameById[ready.by] + ' finished' : ' (its arrival)'));
    if (start <= ready.time) return parts[0] + ', so it started as soon as it was ready.';
    const engine = t.base ? holderBefore(t.rows[0], start, j.id) : null;
    if (engine) parts.push('the engine was held by ' + nameById[engine.job] + ' [' + engine.start + ', ' + engine.end + ')');
    const busy = [];
    for (let r = t.base; r < t.rows.length; r++) {
      const h = holderBefore(t.rows[r], start, j.id);
      if (h) busy.push(t.rows[r].label + ' by ' + nameById[h.job] + ' until ' + h.end);
    }
    if (busy.length === t.rows.length - t.base && busy.length) parts.push('every processor was busy: ' + busy.join(', '));
    else if (busy.length) parts.push('busy processors: ' + busy.join(', '));
    if (t.key === 'HI') parts.push(...hiRules(j, start, ready.time));
    if (parts.length === 1) parts.push('jobs of higher priority were served first');
    return parts.join('; ') + '.';
  }

  // The HI* table's own rules that held a job back until `start` (when it
  // took the engine after it was ready at `ready`): not before its LO
  // execution begins, and the LO table's engine order among HI jobs.
  function hiRules(j, start, ready) {
    const out = [];
    const lo = slotsOf(tables.LO, j.id);
    if (!lo || !lo.processors[0]) return out;
    const loRun = lo.processors[0];
    if (loRun.start === start) out.push('the HI* table lets no job take the engine before its LO execution begins, at ' + start);
    // The HI job ahead of it in the LO table's engine order.
    const loEngine = lo.engine[0];
    let ahead = null;
    if (loEngine) {
      const row = tables.LO.rows[0];
      for (let i = lowerBound(row.starts, loEngine.start) - 1; i >= 0 && !ahead; i--) {
        if (hiById[row.job[i]]) ahead = { job: row.job[i], start: row.starts[i] };
      }
    }
    const aheadHi = ahead ? slotsOf(tables.HI, ahead.job) : null;
    const e = aheadHi && aheadHi.engine[0];
    if (e && e.end === start && e.start >= ready) {
      out.push('the HI* table keeps the LO table\'s engine order: ' + nameById[ahead.job] + ', ahead of it, took the ' +
        'engine only at ' + e.start);
    }
    return out;
  }

  // The chain of causes behind the end of table t: from the job that ends
  // last, back through what each one waited for (its last predecessor, the
  // engine holder, a processor's holder) to a job that started when it arrived.
  function criticalPath(t) {
    const ends = jobEnds(t);
    let last = null, lastEnd = -Infinity;
    for (const [id, e] of ends) if (e > lastEnd) { lastEnd = e; last = id; }
    const path = new Set();
    const order = [];
    let id = last;
    while (id != null && !path.has(id)) {
      path.add(id);
      order.push(id);
      const j = jobById(id);
      const sl = slotsOf(t, id);
      if (!j || !sl) break;
      const start = (sl.engine[0] || sl.processors[0]).start;
      const ready = readyTime(t, j);
      if (start <= ready.time) { id = ready.by; continue; }
      const engine = t.base ? holderBefore(t.rows[0], start, id) : null;
      if (engine && engine.end === start) { id = engine.job; continue; }
      let next = null;
      for (let r = t.base; r < t.rows.length && next == null; r++) {
        const h = holderBefore(t.rows[r], start, id);
        if (h && h.end === start) next = h.job;
      }
      id = next;
    }
    path.order = order.reverse();
    path.table = t.key;
    return path;
  }

  function togglePath(on) {
    const t = shownTables()[shownTables().length - 1];
    state.path = on && t.hasData ? criticalPath(t) : null;
    document.getElementById('critical-path').setAttribute('aria-pressed', String(!!state.path));
    message(state.path ? 'Critical path (' + t.title + '): ' + state.path.order.map((i) => nameById[i]).join(' \u2192 ') : '');
    requestDraw();
  }

  // The time a job could take the engine in a table: its arrival or the end of
  // its last predecessor there, whichever is later.
  function readyTime(t, j) {
    let r = j.arrival, by = null;
    for (const p of j.predecessors || []) {
      const sl = slotsOf(t, p);
      if (!sl) continue;
      for (const iv of sl.engine.concat(sl.processors)) if (iv.end > r) { r = iv.end; by = p; }
    }
    return { time: r, by };
  }

  function names(ids) {
    if (!ids || ids.length === 0) return 'none';
    const shown = ids.slice(0, 30).map((id) => (jobById(id) || { name: '#' + id }).name);
    return shown.join(' ') + (ids.length > 30 ? ' \u2026 (' + ids.length + ')' : '');
  }

  function message(text) {
    document.getElementById('message').textContent = text || '';
  }

  function updateRangeText() {
    document.getElementById('range').textContent =
      'time ' + fmt(round2(state.t0)) + ' \u2013 ' + fmt(round2(state.t1));
  }
  function round2(v) { return Math.round(v * 100) / 100; }

  // Finds a job by name (J12), or by its number alone (12), centres its
  // intervals in the first shown table that has it and selects it.
  function find(text) {
    const q = String(text).trim().toLowerCase();
    if (!q) return false;
    const j = jobNamed(q);
    if (!j) { message('No job named ' + text.trim()); return false; }
    if (goToJob(j, null)) return true;
    message(j.name + ' is in no shown table');
    select(j.id);
    return false;
  }

  // Centres job j's intervals in table `only` (or the first shown table that
  // has it) and selects it.
  function goToJob(j, only) {
    for (const b of layout.blocks) {
      if (only && b.table !== only) continue;
      const slots = slotsOf(b.table, j.id);
      if (!slots) continue;
      const all = slots.engine.concat(slots.processors);
      const lo = Math.min(...all.map((x) => x.start));
      const hi = Math.max(...all.map((x) => x.end));
      const [f0, f1] = fullRange();
      let span = state.t1 - state.t0;
      if (hi - lo > span * 0.8) span = (hi - lo) / 0.8;
      if (span < f1 - f0) {
        // Centre the job, but never show time before the table's start or
        // after its end; a view of the whole table already shows it.
        let c = (lo + hi) / 2;
        c = Math.max(f0 + span / 2, Math.min(f1 - span / 2, c));
        state.t0 = c - span / 2;
        state.t1 = c + span / 2;
        state.fitted = false;
      }
      message('');
      select(j.id);
      // Bring the job's first processor row into view inside the scrolling box.
      const r = (slots.processors[0] || slots.engine[0]).row;
      const y = b.rowsY + r * ROW_H;
      if (y < box.scrollTop || y + ROW_H > box.scrollTop + box.clientHeight) {
        box.scrollTop = Math.max(0, y - box.clientHeight / 2);
      }
      requestDraw();
      return true;
    }
    return false;
  }

  // ------------------------------------------------------------ search and queries

  // A search names jobs by a part of their name or by a /pattern/ (both
  // ignore case); a query keeps the jobs of a kind: HI jobs, slack below k
  // in a table, or the jobs that run on one processor in a table. The
  // results are the jobs that match both, block by block in the order they
  // start there; next and previous go through them, and the chart outlines
  // the search's results and dims what the query leaves out.
  // Masks by job id: a typed array while ids are dense, as exported.
  let idLimit = -1;
  function idMask() {
    if (idLimit < 0) { idLimit = 0; for (let i = 0; i < jobCount; i++) idLimit = Math.max(idLimit, J.id[i] + 1); }
    return idLimit <= 4 * jobCount + 1024 ? new Uint8Array(idLimit) : [];
  }
  const results = { text: '', names: null, hits: [], at: -1, kind: '', arg: 0 };

  // The search text as a test of names; null for none.
  function nameTest(text) {
    const q = text.trim();
    if (!q) return null;
    const m = /^\/(.+)\/([a-z]*)$/.exec(q);
    if (m) {
      try {
        const re = new RegExp(m[1], 'i' + m[2].replace(/[gyi]/g, ''));
        return { test: (n) => re.test(n), exact: null, none: 'No job name matches ' + q };
      } catch (e) {
        return { error: 'Not a pattern: ' + q + ' (' + e.message + ')' };
      }
    }
    const lower = q.toLowerCase();
    return { test: (n) => String(n).toLowerCase().includes(lower), none: 'No job named ' + q, exact: jobNamed(lower) };
  }

  // The query's jobs in table t, as a mask by id; null without a query.
  function queryMask(t) {
    if (!results.kind) return null;
    const key = results.kind + ':' + results.arg;
    if (!t.queryMask || t.queryMask.key !== key) {
      const mask = idMask();
      if (results.kind === 'hi') {
        for (let i = 0; i < jobCount; i++) if (J.criticality[i] === 'HI') mask[J.id[i]] = 1;
      } else if (results.kind === 'slack') {
        for (const [id, end] of jobEnds(t)) if (deadlineById[id] - end < results.arg) mask[id] = 1;
      } else if (results.kind === 'processor' && t.hasData) {
        const src = t.src;
        for (let k = 0; k < src.job.length; k++) if (src.processor[k] === results.arg) mask[src.job[k]] = 1;
      }
      t.queryMask = { key, mask };
    }
    return t.queryMask.mask;
  }

  // The results in the shown blocks, the current one kept when it is still there.
  function collectResults() {
    const was = results.hits[results.at];
    results.hits = [];
    results.at = -1;
    if (results.names || results.kind) {
      for (const b of layout.blocks) {
        const t = b.table, q = queryMask(t), n = results.names;
        const list = [];
        for (const [id, first] of endpoints(t).start) {
          if ((n && !n[id]) || (q && !q[id])) continue;
          list.push({ table: t, id, start: first.t });
        }
        list.sort((x, y) => x.start - y.start || x.id - y.id);
        for (const h of list) results.hits.push(h);
      }
    }
    if (was) results.at = results.hits.findIndex((h) => h.table === was.table && h.id === was.id);
    showResultCount();
  }

  function showResultCount() {
    const n = results.hits.length;
    const el = document.getElementById('search-count');
    if (!results.names && !results.kind) el.textContent = '';
    else if (n === 0) el.textContent = 'none';
    else el.textContent = results.at >= 0 ? (results.at + 1) + ' of ' + n : n + ' found';
    document.getElementById('search-prev').disabled = n === 0;
    document.getElementById('search-next').disabled = n === 0;
  }

  // Enter in the box: a new text is searched (its exact name first, else
  // its first result); the same text again goes to the next result.
  function runSearch(text) {
    if (text.trim() === results.text && results.names) { step(1); return; }
    const test = nameTest(text);
    results.text = text.trim();
    results.names = null;
    if (test && test.error) { message(test.error); collectResults(); requestDraw(); return; }
    if (test) {
      const names = idMask();
      for (let i = 0; i < jobCount; i++) if (test.test(J.name[i])) names[J.id[i]] = 1;
      results.names = names;
    }
    collectResults();
    requestDraw();
    if (!test) { message(''); return; }
    if (!results.hits.length) {
      const anyName = col('name').some((nm) => test.test(nm));
      message(anyName ? 'No job matching ' + results.text + ' in the shown tables' + (results.kind ? ' and the query' : '')
        : test.none);
      return;
    }
    const exact = test.exact ? results.hits.findIndex((h) => h.id === test.exact.id) : -1;
    goToResult(exact >= 0 ? exact : 0);
  }

  function step(by) {
    const n = results.hits.length;
    if (!n) return;
    goToResult(results.at < 0 ? (by > 0 ? 0 : n - 1) : (results.at + by + n) % n);
  }

  function goToResult(k) {
    results.at = k;
    const h = results.hits[k];
    message('');
    goToJob(jobById(h.id), h.table);
    showResultCount();
  }

  function setQuery(kind, arg) {
    results.kind = kind;
    results.arg = Number.isFinite(arg) ? arg : 0;
    collectResults();
    requestDraw();
  }

  // ------------------------------------------------------------ hit testing and tooltip

  function hitTest(x, y) {
    if (x < GUTTER || x > layout.width - RIGHT_PAD) return null;
    for (const b of layout.blocks) {
      if (y < b.rowsY || y >= b.rowsY + b.rows.length * ROW_H) continue;
      const r = Math.floor((y - b.rowsY) / ROW_H);
      const row = b.rows[r];
      const barTop = b.rowsY + r * ROW_H + (ROW_H - BAR_H) / 2;
      if (y < barTop - 2 || y > barTop + BAR_H + 2) return null;
      // The interval under the pointer, or the nearest one within 3 pixels.
      const t = tOf(x), tol = 3 / scale();
      let best = null, bestD = Infinity;
      for (let i = firstEndingAfter(row, t - tol); i < row.n && row.starts[i] <= t + tol; i++) {
        const d = t < row.starts[i] ? row.starts[i] - t : t >= row.ends[i] ? t - row.ends[i] : 0;
        if (d <= tol && d < bestD) { best = i; bestD = d; if (d === 0) break; }
      }
      return best == null ? null : { table: b.table, row: r, index: best };
    }
    return null;
  }

  function showTooltip(hit, clientX, clientY) {
    const row = hit.table.rows[hit.row];
    const id = row.job[hit.index];
    const j = jobById(id) || { name: '#' + id };
    tooltip.textContent = '';
    const line = () => tooltip.appendChild(document.createElement('div'));
    const l1 = line();
    const sw = document.createElement('span');
    sw.className = 'swatch';
    sw.style.background = colorsOf(hit.table)[id] || '#999999';
    l1.appendChild(sw);
    const nm = document.createElement('b');
    nm.textContent = j.name;
    l1.appendChild(nm);
    l1.appendChild(document.createTextNode(' ' + (j.criticality || '')));
    line().textContent = hit.table.title + ', ' + row.label + ': [' +
      row.starts[hit.index] + ', ' + row.ends[hit.index] + ')';
    line().textContent = 'budget LO ' + j.lo_budget + ', HI ' + j.hi_budget;
    line().textContent = 'window [' + j.arrival + ', ' + j.deadline + ')';
    const hint = line();
    hint.className = 'dim';
    hint.textContent = 'click to show predecessors and successors';
    tooltip.hidden = false;
    const w = tooltip.offsetWidth, h = tooltip.offsetHeight;
    let left = clientX + 14, top = clientY + 14;
    if (left + w > window.innerWidth - 4) left = clientX - w - 10;
    if (top + h > window.innerHeight - 4) top = clientY - h - 10;
    tooltip.style.left = Math.max(2, left) + 'px';
    tooltip.style.top = Math.max(2, top) + 'px';
  }

  function hideTooltip() { tooltip.hidden = true; state.hover = null; }

  // ------------------------------------------------------------ input

  function localPoint(ev) {
    const r = canvas.getBoundingClientRect();
    return [ev.clientX - r.left, ev.clientY - r.top];
  }

  // A plain drag pans; a drag along the time axis, or with Shift anywhere,
  // selects a time range (in whole time units, never before 0).
  let drag = null;
  function timeAtX(x) {
    return Math.max(0, Math.round(tOf(Math.min(Math.max(x, GUTTER), layout.width - RIGHT_PAD))));
  }
  canvas.addEventListener('pointerdown', (ev) => {
    if (ev.button !== 0) return;
    const [x] = localPoint(ev);
    const onAxis = ev.clientY - box.getBoundingClientRect().top < AXIS_H;
    drag = { x, t0: state.t0, t1: state.t1, moved: false, id: ev.pointerId, brush: ev.shiftKey || onAxis, onAxis };
    canvas.setPointerCapture(ev.pointerId);
  });
  canvas.addEventListener('pointermove', (ev) => {
    const [x, y] = localPoint(ev);
    state.pointerX = x;
    if (drag) {
      const dx = x - drag.x;
      if (Math.abs(dx) > 3) drag.moved = true;
      if (drag.moved && drag.brush) {
        hideTooltip();
        const a = timeAtX(drag.x), b = timeAtX(x);
        state.range = a === b ? null : [Math.min(a, b), Math.max(a, b)];
        showRangeInfo(true);
        requestDraw();
        return;
      }
      if (drag.moved) {
        canvas.classList.add('dragging');
        hideTooltip();
        const dt = dx * (drag.t1 - drag.t0) / plotWidth();
        setRange(drag.t0 - dt, drag.t1 - dt);
        return;
      }
    }
    const hit = hitTest(x, y);
    if (hit) { state.hover = hit; showTooltip(hit, ev.clientX, ev.clientY); } else hideTooltip();
  });
  canvas.addEventListener('pointerup', (ev) => {
    if (!drag) return;
    const d = drag;
    drag = null;
    canvas.classList.remove('dragging');
    if (d.moved && d.brush) { showRangeInfo(); return; }
    if (d.moved) return;
    // A click on the axis clears the range; elsewhere it selects a job.
    if (d.onAxis) { setTimeRange(null); return; }
    const [x, y] = localPoint(ev);
    const hit = hitTest(x, y);
    const id = hit ? hit.table.rows[hit.row].job[hit.index] : null;
    select(id === state.selected ? null : id);
  });
  canvas.addEventListener('pointerleave', () => { state.pointerX = null; if (!drag) hideTooltip(); });
  canvas.addEventListener('wheel', (ev) => {
    ev.preventDefault();
    const [x] = localPoint(ev);
    const d = ev.deltaMode === 1 ? ev.deltaY * 30 : ev.deltaY;
    if (ev.shiftKey || Math.abs(ev.deltaX) > Math.abs(ev.deltaY)) {
      const dt = (ev.deltaX || ev.deltaY) * (state.t1 - state.t0) / plotWidth();
      setRange(state.t0 + dt, state.t1 + dt);
      return;
    }
    hideTooltip();
    zoomAt(tOf(Math.min(Math.max(x, GUTTER), layout.width - RIGHT_PAD)), Math.exp(d * 0.0015));
  }, { passive: false });
  // Shortcuts work anywhere on the page except while typing in a field.
  document.addEventListener('keydown', (ev) => {
    const tag = ev.target && ev.target.tagName;
    if (tag === 'INPUT' || tag === 'SELECT' || tag === 'TEXTAREA') return;
    if (ev.ctrlKey || ev.metaKey || ev.altKey) return;
    const c = (state.t0 + state.t1) / 2, span = state.t1 - state.t0;
    // W and S zoom around the pointer while it is over the bars, else the centre.
    const px = state.pointerX;
    const at = px != null && px >= GUTTER && px <= layout.width - RIGHT_PAD ? tOf(px) : c;
    const help = document.getElementById('help');
    switch (ev.key) {
      case '+': case '=': zoomAt(c, 0.5); break;
      case '-': zoomAt(c, 2); break;
      case 'w': case 'W': zoomAt(at, KEY_ZOOM); break;
      case 's': case 'S': zoomAt(at, 1 / KEY_ZOOM); break;
      case 'a': case 'A': setRange(state.t0 - span * KEY_PAN, state.t1 - span * KEY_PAN); break;
      case 'd': case 'D': setRange(state.t0 + span * KEY_PAN, state.t1 + span * KEY_PAN); break;
      case 'f': zoomToSelection(); break;
      case 'n': step(1); break;
      case 'N': step(-1); break;
      case '0': fit(); break;
      case 'ArrowLeft': setRange(state.t0 - span / 10, state.t1 - span / 10); break;
      case 'ArrowRight': setRange(state.t0 + span / 10, state.t1 + span / 10); break;
      case 'Escape':
        if (!help.hidden) help.hidden = true;
        else { setTimeRange(null); select(null); }
        break;
      case '?': help.hidden = !help.hidden; break;
      case 'l': if (tables.LO.hasData) setMode('LO'); break;
      case 'h': if (tables.HI.hasData) setMode('HI'); break;
      case 'b': if (tables.LO.hasData && tables.HI.hasData) setMode('both'); break;
      case 'o': document.getElementById('open-file').click(); break;
      case 'r': setArcMode(ARC_MODES[(ARC_MODES.indexOf(arcMode) + 1) % ARC_MODES.length]); break;
      case 'v': if (tables.LO.hasData && tables.HI.hasData) setMode('compare'); break;
      case 'k': if (tables.SC.hasData) setMode('scenario'); break;
      case 'c': togglePath(!state.path); break;
      case 'm': goToMiss(); break;
      case '/': document.getElementById('search-text').focus(); break;
      default: return;
    }
    ev.preventDefault();
  });
  document.getElementById('help-button').addEventListener('click', () => {
    const help = document.getElementById('help');
    help.hidden = !help.hidden;
  });
  document.getElementById('critical-path').addEventListener('click', () => togglePath(!state.path));
  // The HI jobs of the LO table as choices, made when first needed (a big
  // table has tens of thousands).
  const sw = document.getElementById('switch-job');
  let switchFilled = false;
  function fillSwitchChoices() {
    if (switchFilled) return;
    switchFilled = true;
    const inLo = jobEnds(tables.LO);
    const frag = document.createDocumentFragment();
    for (let i = 0; i < jobCount; i++) {
      if (J.criticality[i] !== 'HI' || !inLo.has(J.id[i])) continue;
      const o = document.createElement('option');
      o.value = String(J.id[i]);
      o.textContent = J.name[i];
      frag.appendChild(o);
    }
    sw.appendChild(frag);
  }
  {
    sw.addEventListener('pointerdown', fillSwitchChoices);
    sw.addEventListener('focus', fillSwitchChoices);
    sw.addEventListener('keydown', fillSwitchChoices);
    sw.addEventListener('change', () => {
      if (sw.value === '') setMode(tables.LO.hasData ? 'LO' : 'HI'); else showSwitch(Number(sw.value));
    });
    if (!tables.LO.hasData || !tables.HI.hasData) sw.disabled = true;
  }

  document.getElementById('zoom-in').addEventListener('click', () => zoomAt((state.t0 + state.t1) / 2, 0.5));
  document.getElementById('zoom-out').addEventListener('click', () => zoomAt((state.t0 + state.t1) / 2, 2));
  document.getElementById('zoom-fit').addEventListener('click', fit);
  for (const btn of document.querySelectorAll('[data-mode]')) {
    btn.addEventListener('click', () => setMode(btn.dataset.mode));
  }
  const searchText = document.getElementById('search-text');
  document.getElementById('search').addEventListener('submit', (ev) => {
    ev.preventDefault();
    runSearch(searchText.value);
  });
  // Shift+Enter: the previous result.
  searchText.addEventListener('keydown', (ev) => {
    if (ev.key !== 'Enter' || !ev.shiftKey) return;
    ev.preventDefault();
    if (searchText.value.trim() !== results.text || !results.names) runSearch(searchText.value);
    else step(-1);
  });
  document.getElementById('search-prev').addEventListener('click', () => step(-1));
  document.getElementById('search-next').addEventListener('click', () => step(1));
  const queryKind = document.getElementById('query'), queryArg = document.getElementById('query-arg');
  const applyQuery = () => {
    const kind = queryKind.value;
    queryArg.hidden = kind !== 'slack' && kind !== 'processor';
    queryArg.setAttribute('aria-label', kind === 'slack' ? 'k: slack below it' : 'Processor, from 0');
    queryArg.min = kind === 'processor' ? '0' : '';
    setQuery(kind, Math.trunc(Number(queryArg.value)));
  };
  queryKind.addEventListener('change', applyQuery);
  document.getElementById('color-mode').addEventListener('change', (ev) => setColorMode(ev.target.value));
  document.getElementById('arc-mode').addEventListener('change', (ev) => setArcMode(ev.target.value));
  const openInput = document.getElementById('open-file');
  document.getElementById('open-button').addEventListener('click', () => openInput.click());
  openInput.addEventListener('change', () => openFile(openInput.files[0]));
  document.getElementById('export-png').addEventListener('click', exportPng);
  document.getElementById('export-svg').addEventListener('click', exportSvg);
  // A file dropped anywhere on the page opens in it.
  document.addEventListener('dragover', (ev) => {
    if (!ev.dataTransfer || !Array.from(ev.dataTransfer.types).includes('Files')) return;
    ev.preventDefault();
    ev.dataTransfer.dropEffect = 'copy';
    document.body.classList.add('dropping');
  });
  document.addEventListener('dragleave', (ev) => { if (!ev.relatedTarget) document.body.classList.remove('dropping'); });
  document.addEventListener('drop', (ev) => {
    document.body.classList.remove('dropping');
    const f = ev.dataTransfer && ev.dataTransfer.files && ev.dataTransfer.files[0];
    if (!f) return;
    ev.preventDefault();
    openFile(f);
  });
  queryArg.addEventListener('input', applyQuery);
  box.addEventListener('scroll', paintAxis, { passive: true });
  window.addEventListener('resize', () => { if (!printing) { computeLayout(); requestDraw(); } });
  // Printing: the whole of the shown tables at the page's width; the view
  // comes back afterwards.
  let viewBeforePrint = null;
  window.addEventListener('beforeprint', () => {
    viewBeforePrint = { t0: state.t0, t1: state.t1, fitted: state.fitted };
    printing = true;
    computeLayout();
    fit();
    draw();
  });
  window.addEventListener('afterprint', () => {
    printing = false;
    computeLayout();
    if (viewBeforePrint) Object.assign(state, viewBeforePrint);
    requestDraw();
  });

  // ------------------------------------------------------------ the view in the address

  // #job=J6&table=hi&t0=..&t1=.. (and switch=J2 for the mode-switch view).
  let hashWritten = '';
  function writeHash() {
    if (!hashReady) return;
    const parts = [];
    if (state.selected != null) parts.push('job=' + encodeURIComponent(nameById[state.selected]));
    parts.push('table=' + (state.mode === 'HI' ? 'hi' : state.mode === 'LO' ? 'lo' : state.mode));
    if (state.mode === 'switch' && state.switchJob != null) parts.push('switch=' + encodeURIComponent(nameById[state.switchJob]));
    if (!state.fitted) parts.push('t0=' + round2(state.t0), 't1=' + round2(state.t1));
    if (state.range) parts.push('r0=' + state.range[0], 'r1=' + state.range[1]);
    if (colorMode !== 'job') parts.push('colour=' + colorMode);
    if (results.kind) parts.push('show=' + results.kind + (results.kind === 'hi' ? '' : '&k=' + results.arg));
    if (arcMode !== 'selected') parts.push('arcs=' + arcMode);
    const h = '#' + parts.join('&');
    if (h === hashWritten) return;
    hashWritten = h;
    history.replaceState(null, '', h);
  }
  let hashReady = false;

  function readHash() {
    const h = location.hash.replace(/^#/, '');
    if (!h) return false;
    let p;
    try {
      p = new Map(h.split('&').map((kv) => kv.split('=').map(decodeURIComponent)));
    } catch (e) {
      return false;  // not an address this page wrote
    }
    const byName = (n) => (n ? jobByName(String(n).toLowerCase()) : null);
    const table = p.get('table');
    const overrun = byName(p.get('switch'));
    if (table === 'switch' && overrun && overrun.criticality === 'HI') showSwitch(overrun.id);
    else if (table === 'scenario' && tables.SC.hasData) setMode('scenario');
    else if (table === 'hi' && tables.HI.hasData) setMode('HI');
    else if (table === 'both' && tables.LO.hasData && tables.HI.hasData) setMode('both');
    else if (table === 'compare' && tables.LO.hasData && tables.HI.hasData) setMode('compare');
    else if (table === 'lo' && tables.LO.hasData) setMode('LO');
    const j = byName(p.get('job'));
    select(j ? j.id : null);
    const t0 = Number(p.get('t0')), t1 = Number(p.get('t1'));
    // Kept within what setRange allows (part of the table in view, a span
    // of at most four times the whole).
    if (p.has('t0') && p.has('t1') && Number.isFinite(t0) && Number.isFinite(t1) && t1 > t0) setRange(t0, t1);
    // The range, colours, query and arcs: whole, known values only.
    const r0 = Number(p.get('r0')), r1 = Number(p.get('r1'));
    const whole = (v) => Number.isSafeInteger(v) && v >= 0;
    setTimeRange(p.has('r0') && whole(r0) && whole(r1) && r1 > r0 ? [r0, r1] : null);
    setColorMode(Object.hasOwn(COLOR_MODES, p.get('colour')) ? p.get('colour') : 'job');
    setArcMode(ARC_MODES.includes(p.get('arcs')) ? p.get('arcs') : 'selected');
    const show = p.get('show'), k = Number(p.get('k'));
    if (['hi', 'slack', 'processor'].includes(show) && (show === 'hi' || Number.isSafeInteger(k))) {
      queryKind.value = show;
      queryArg.value = show === 'hi' ? '0' : String(k);
    } else {
      queryKind.value = '';
    }
    applyQuery();
    return true;
  }
  window.addEventListener('hashchange', () => { if (location.hash !== hashWritten) readHash(); });

  // ------------------------------------------------------------ the minimap

  // While the view shows only part of the tables: the whole of each shown
  // block as the share of its processors busy per pixel column, with the
  // view as a frame; a click or a drag there moves the view.
  const minimap = document.getElementById('minimap');
  const MINI_ROW = 14;
  let miniCache = null;
  function drawMinimap() {
    const [f0, f1] = fullRange();
    const zoomed = state.t0 > f0 + 1e-9 || state.t1 < f1 - 1e-9;
    minimap.hidden = !zoomed || printing;
    if (minimap.hidden) return;
    const blocks = layout.blocks.filter((b) => b.table.hasData);
    const width = layout.width, height = Math.max(1, blocks.length) * MINI_ROW + 4;
    const dpr = window.devicePixelRatio || 1;
    if (minimap.width !== Math.round(width * dpr) || minimap.height !== Math.round(height * dpr)) {
      minimap.style.width = width + 'px';
      minimap.style.height = height + 'px';
      minimap.width = Math.round(width * dpr);
      minimap.height = Math.round(height * dpr);
    }
    const cols = Math.max(1, Math.round(width - GUTTER - RIGHT_PAD));
    const key = blocks.map((b) => b.table.key).join() + ':' + cols + ':' + f0 + ':' + f1;
    if (!miniCache || miniCache.key !== key) {
      // Busy share per column, over the processor rows of each block.
      const shares = blocks.map((b) => {
        const t = b.table, busy = new Float64Array(cols), per = (f1 - f0) / cols;
        const n = Math.max(1, t.rows.length - t.base);
        for (let r = t.base; r < t.rows.length; r++) {
          const curve = busyCurve(t.rows[r]);
          let before = busyBefore(curve, f0);
          for (let c = 0; c < cols; c++) {
            const upto = busyBefore(curve, f0 + (c + 1) * per);
            busy[c] += (upto - before) / per / n;
            before = upto;
          }
        }
        return busy;
      });
      miniCache = { key, shares };
    }
    const m = minimap.getContext('2d');
    m.setTransform(dpr, 0, 0, dpr, 0, 0);
    m.fillStyle = '#f4f4f4';
    m.fillRect(0, 0, width, height);
    m.font = '10px system-ui, "DejaVu Sans", sans-serif';
    m.textBaseline = 'middle';
    blocks.forEach((b, k) => {
      const y = 2 + k * MINI_ROW;
      m.fillStyle = '#555';
      m.textAlign = 'right';
      m.fillText(b.table.key === 'SC' ? 'Scenario' : b.table.key === 'HI' ? 'HI*' : 'LO', GUTTER - 8, y + MINI_ROW / 2);
      m.fillStyle = '#fff';
      m.fillRect(GUTTER, y + 1, cols, MINI_ROW - 2);
      m.fillStyle = COLORS.overview;
      const busy = miniCache.shares[k];
      m.beginPath();
      for (let c = 0; c < cols; c++) {
        if (busy[c] <= 0) continue;
        const h = Math.max(1, busy[c] * (MINI_ROW - 2));
        m.rect(GUTTER + c, y + MINI_ROW - 1 - h, 1, h);
      }
      m.fill();
    });
    // The view's frame.
    const x = (t) => GUTTER + (t - f0) / (f1 - f0) * cols;
    const a = Math.max(GUTTER, x(state.t0)), z = Math.min(GUTTER + cols, x(state.t1));
    m.fillStyle = 'rgba(36, 86, 181, 0.15)';
    m.fillRect(a, 0, Math.max(2, z - a), height);
    m.strokeStyle = COLORS.rangeEdge;
    m.lineWidth = 1.5;
    m.strokeRect(a + 0.75, 0.75, Math.max(2, z - a) - 1.5, height - 1.5);
    miniFrame = { a, z };
  }
  let miniFrame = null;

  // A click on the minimap centres the view there; a drag moves it along.
  function minimapTime(ev) {
    const r = minimap.getBoundingClientRect();
    const [f0, f1] = fullRange();
    const cols = Math.max(1, Math.round(layout.width - GUTTER - RIGHT_PAD));
    return f0 + (ev.clientX - r.left - GUTTER) / cols * (f1 - f0);
  }
  let miniDrag = false;
  minimap.addEventListener('pointerdown', (ev) => {
    if (ev.button !== 0) return;
    miniDrag = true;
    minimap.setPointerCapture(ev.pointerId);
    const span = state.t1 - state.t0, t = minimapTime(ev);
    setRange(t - span / 2, t + span / 2);
  });
  minimap.addEventListener('pointermove', (ev) => {
    if (!miniDrag) return;
    const span = state.t1 - state.t0, t = minimapTime(ev);
    setRange(t - span / 2, t + span / 2);
  });
  minimap.addEventListener('pointerup', () => { miniDrag = false; });

  // ------------------------------------------------------------ arcs

  // Which arcs are drawn: the selected job's own ('selected'), every arc of
  // its chain (all it depends on and all that depends on it: 'chain'), or
  // every arc in view ('all'; none while more than ARC_LIMIT are).
  const ARC_MODES = ['selected', 'chain', 'all'];
  const ARC_LIMIT = 3000;
  let arcMode = 'selected';

  // A job's ancestors and descendants with itself, by id.
  let chainFor = null;
  function chainOf(sel) {
    if (!sel) return null;
    if (chainFor && chainFor.id === sel.id) return chainFor.set;
    const set = new Set([sel.id]);
    for (const dir of ['predecessors', 'successors']) {
      const todo = [sel.id];
      const seen = new Set([sel.id]);
      while (todo.length) {
        const i = indexOfId(todo.pop());
        if (i < 0) continue;
        for (const n of J[dir][i] || []) {
          if (seen.has(n)) continue;
          seen.add(n);
          set.add(n);
          todo.push(n);
        }
      }
    }
    chainFor = { id: sel.id, set };
    return set;
  }

  // Where each job of a table starts (its first interval) and ends (its last
  // processor interval, else its engine slot), with their rows, by id.
  function endpoints(t) {
    if (t.endpoints) return t.endpoints;
    const e = { start: new Map(), end: new Map() };
    const src = t.src || { job: [] };
    for (let k = 0; k < src.job.length; k++) {
      const id = src.job[k], row = src.processor[k] + t.base;
      const st = e.start.get(id);
      if (!st || src.start[k] < st.t) e.start.set(id, { t: src.start[k], row });
      const en = e.end.get(id);
      const proc = src.processor[k] >= 0;
      if (!en || (proc && !en.proc) || (proc === en.proc && src.end[k] > en.t)) e.end.set(id, { t: src.end[k], row, proc });
    }
    t.endpoints = e;
    return e;
  }

  function drawAllArcs(s) {
    const sel = state.selected != null ? jobById(state.selected) : null;
    const chain = arcMode === 'chain' ? chainOf(sel) : null;
    if (arcMode === 'chain' && !chain) return;
    ctx.strokeStyle = arcMode === 'chain' ? COLORS.chain : COLORS.arc;
    ctx.fillStyle = ctx.strokeStyle;
    ctx.lineWidth = 1.1;
    for (const b of layout.blocks) {
      if (!b.table.hasData) continue;
      const ep = endpoints(b.table);
      // The arcs that cross the view, counted before any is drawn.
      const list = [];
      const consider = (p, q) => {
        const from = ep.end.get(p), to = ep.start.get(q);
        if (from && to && Math.max(from.t, to.t) >= state.t0 && Math.min(from.t, to.t) <= state.t1) list.push(from, to);
      };
      if (chain) {
        for (const id of chain) {
          const i = indexOfId(id);
          for (const p of J.predecessors[i] || []) if (chain.has(p)) consider(p, id);
        }
      } else {
        for (let i = 0; i < jobCount; i++) for (const p of J.predecessors[i] || []) consider(p, J.id[i]);
      }
      if (list.length / 2 > ARC_LIMIT) { s.arcsHidden += list.length / 2; continue; }
      for (let k = 0; k < list.length; k += 2) {
        if (arc(b, list[k].t, list[k].row, list[k + 1].t, list[k + 1].row)) s.arcs++;
      }
    }
    if (s.arcsHidden) {
      const text = s.arcsHidden + ' arcs in view: zoom in to see them';
      ctx.font = '600 11px system-ui, "DejaVu Sans", sans-serif';
      const w = ctx.measureText(text).width;
      const x = layout.width - RIGHT_PAD - w - 6;
      ctx.fillStyle = 'rgba(255, 255, 255, 0.9)';
      ctx.fillRect(x - 4, AXIS_H + 2, w + 8, 15);
      ctx.fillStyle = '#444';
      ctx.textAlign = 'left';
      ctx.fillText(text, x, AXIS_H + 10);
      ctx.font = '11px system-ui, "DejaVu Sans", sans-serif';
    }
  }

  function setArcMode(mode) {
    if (!ARC_MODES.includes(mode)) return;
    arcMode = mode;
    document.getElementById('arc-mode').value = mode;
    requestDraw();
  }

  // ------------------------------------------------------------ LO against HI*

  // Each job of the HI* table against its run in the LO table: moved when
  // it takes the engine (or starts) at another time, stretched when its
  // processor time is longer. LO jobs are not in the HI* table: dropped.
  let comparison = null;
  function compare() {
    if (comparison) return comparison;
    const runs = (t) => {
      const m = new Map();
      const src = t.src;
      for (let k = 0; k < src.job.length; k++) {
        let r = m.get(src.job[k]);
        if (!r) m.set(src.job[k], (r = { start: Infinity, end: -Infinity, busy: 0 }));
        r.start = Math.min(r.start, src.start[k]);
        if (src.processor[k] >= 0) { r.end = Math.max(r.end, src.end[k]); r.busy += src.end[k] - src.start[k]; }
      }
      return m;
    };
    const lo = runs(tables.LO), hi = runs(tables.HI);
    const jobs = new Map();
    let moved = 0, stretched = 0, dropped = 0;
    for (const [id, h] of hi) {
      const l = lo.get(id);
      if (!l) continue;
      const c = { id, lo: l, hi: h, shift: h.start - l.start, stretch: h.busy - l.busy };
      if (c.shift !== 0) moved++;
      if (c.stretch > 0) stretched++;
      if (c.shift !== 0 || c.stretch > 0) jobs.set(id, c);
    }
    for (const id of lo.keys()) if (!hi.has(id)) dropped++;
    comparison = { jobs, moved, stretched, dropped, same: hi.size - jobs.size };
    return comparison;
  }

  // In the HI* block's row r: where each moved job ran in the LO table (a
  // dashed outline on the same row, the HI* table keeps the processors),
  // and the part of a stretched job's run beyond its LO processor time
  // (hatched).
  function drawComparison(r, barTop, x0, x1, s) {
    const cmp = compare(), sc = scale(), tStart = state.t0, tEnd = state.t1;
    const loRow = tables.LO.rows[r], hiRow = tables.HI.rows[r];
    ctx.save();
    ctx.strokeStyle = COLORS.ghost;
    ctx.lineWidth = 1.5;
    ctx.setLineDash([4, 3]);
    if (loRow) {
      for (let i = firstEndingAfter(loRow, tStart); i < loRow.n && loRow.starts[i] < tEnd; i++) {
        const c = cmp.jobs.get(loRow.job[i]);
        if (!c || c.shift === 0 || loRow.ends[i] <= tStart) continue;
        const a = Math.max(x0, x0 + (loRow.starts[i] - tStart) * sc), z = Math.min(x1, x0 + (loRow.ends[i] - tStart) * sc);
        ctx.strokeRect(a + 0.5, barTop + 0.5, Math.max(1, z - a - 1), BAR_H - 1);
        s.ghosts++;
      }
    }
    ctx.setLineDash([]);
    ctx.strokeStyle = COLORS.stretch;
    ctx.lineWidth = 1.5;
    if (r >= tables.HI.base) {
      for (let i = firstEndingAfter(hiRow, tStart); i < hiRow.n && hiRow.starts[i] < tEnd; i++) {
        const c = cmp.jobs.get(hiRow.job[i]);
        // The hatch ends the job's last processor interval.
        if (!c || c.stretch <= 0 || hiRow.ends[i] !== c.hi.end || hiRow.ends[i] <= tStart) continue;
        const from = Math.max(hiRow.starts[i], hiRow.ends[i] - c.stretch);
        const a = Math.max(x0, x0 + (from - tStart) * sc), z = Math.min(x1, x0 + (hiRow.ends[i] - tStart) * sc);
        if (z <= a) continue;
        ctx.save();
        ctx.beginPath();
        ctx.rect(a, barTop, z - a, BAR_H);
        ctx.clip();
        ctx.beginPath();
        for (let x = a - BAR_H; x < z; x += 6) { ctx.moveTo(x, barTop + BAR_H); ctx.lineTo(x + BAR_H, barTop); }
        ctx.stroke();
        ctx.restore();
        s.stretched++;
      }
    }
    ctx.restore();
  }

  // The comparison's panel: the counts and the jobs that changed.
  function showComparison() {
    const el = document.getElementById('compare-info');
    el.textContent = '';
    el.hidden = state.mode !== 'compare';
    if (el.hidden) return;
    const cmp = compare();
    const add = (parent, tag, text) => {
      const e = document.createElement(tag);
      if (text != null) e.textContent = text;
      parent.appendChild(e);
      return e;
    };
    const head = add(el, 'div');
    add(head, 'b', 'HI* against LO: ');
    add(head, 'span', cmp.moved + ' moved, ' + cmp.stretched + ' stretched, ' + cmp.same + ' unchanged, ' +
      cmp.dropped + ' dropped (LO jobs)');
    const list = Array.from(cmp.jobs.values()).sort((a, b) => Math.abs(b.shift) - Math.abs(a.shift) || a.id - b.id);
    const table = add(el, 'table');
    const hr = add(add(table, 'thead'), 'tr');
    for (const h of ['job', 'LO start', 'HI* start', 'moved by', 'LO run', 'HI* run', 'longer by']) add(hr, 'th', h).scope = 'col';
    const body = add(table, 'tbody');
    for (const c of list.slice(0, TEXT_ROWS)) {
      const tr = add(body, 'tr');
      for (const v of [nameById[c.id], c.lo.start, c.hi.start, c.shift, c.lo.busy, c.hi.busy, c.stretch]) add(tr, 'td', String(v));
      tr.addEventListener('click', () => goToJob(jobById(c.id), tables.HI));
    }
    if (list.length > TEXT_ROWS) add(el, 'div', 'The ' + TEXT_ROWS + ' that moved most of ' + list.length);
  }

  // ------------------------------------------------------------ other files, export

  // A table file: the JSON that mctable exports, or an HTML page it wrote.
  // Its data in the page's own form (jobs and intervals in columns), or an
  // error naming what is wrong.
  const PDF_PALETTE = ['#0066ff', '#00cc00', '#cccc00', '#666699', '#ff0000', '#ffcc99', '#E6CCCC',
    '#ff0066', '#99A68A', '#ff8000', '#1ac6ff', '#ffff33', '#800033', '#cb01cb'];
  const JOB_FIELDS = ['id', 'name', 'criticality', 'arrival', 'deadline', 'lo_budget', 'hi_budget',
    'predecessors', 'successors'];
  function pageData(text) {
    if (/^\s*</.test(text)) {
      const el = new DOMParser().parseFromString(text, 'text/html').getElementById('timetable-data');
      if (!el) throw new Error('an HTML page without a time table');
      const data = JSON.parse(el.textContent);
      // Columns of one length each, as the export writes them.
      const columns = (o, names) => o && typeof o === 'object' && names.every((n) => Array.isArray(o[n]) &&
        o[n].length === o[names[0]].length);
      const ok = data && columns(data.jobs, JOB_FIELDS.concat('color')) && data.tables && typeof data.tables === 'object' &&
        Object.values(data.tables).every((t) => columns(t, ['job', 'processor', 'start', 'end'])) &&
        (!data.partial || !data.partial.timeline || columns(data.partial.timeline, ['job', 'processor', 'start', 'end']));
      if (!ok) throw new Error('an HTML page without a time table');
      return data;
    }
    const d = JSON.parse(text);
    const need = (ok, what) => { if (!ok) throw new Error(what); };
    need(d && d.format === 'mcsched-timetable', 'no "format": "mcsched-timetable"');
    need(Array.isArray(d.jobs), '"jobs" is not a list');
    need(d.tables && typeof d.tables === 'object', 'no "tables"');
    const columns = (list, where) => {
      need(Array.isArray(list), where + ': "jobs" is not a list');
      const c = { job: [], processor: [], start: [], end: [] };
      for (const j of list) {
        need(j && Number.isInteger(j.id) && Array.isArray(j.engine) && Array.isArray(j.processors),
          where + ': a job without "id", "engine" and "processors"');
        const add = (iv, p) => {
          need(iv && Number.isFinite(iv.start) && Number.isFinite(iv.end) && Number.isInteger(p), where + ': an interval of J' +
            (j.id + 1) + ' without "start", "end" or "processor"');
          c.job.push(j.id); c.processor.push(p); c.start.push(iv.start); c.end.push(iv.end);
        };
        for (const iv of j.engine) add(iv, -1);
        for (const iv of j.processors) add(iv, iv && iv.processor);
      }
      return c;
    };
    const data = {};
    for (const k of Object.keys(d)) if (k !== 'jobs' && k !== 'tables') data[k] = d[k];
    if (d.partial && d.partial.timeline) data.partial = Object.assign({}, d.partial, { timeline: columns(d.partial.timeline.jobs, 'the scenario') });
    data.jobs = {};
    for (const f of JOB_FIELDS) data.jobs[f] = [];
    data.jobs.color = [];
    for (const j of d.jobs) {
      need(j && Number.isInteger(j.id) && typeof j.name === 'string', 'a job without "id" or "name"');
      for (const f of JOB_FIELDS) data.jobs[f].push(j[f]);
      data.jobs.color.push(PDF_PALETTE[(j.id >>> 0) % PDF_PALETTE.length]);
    }
    data.tables = {};
    for (const k of Object.keys(d.tables)) {
      const t = d.tables[k];
      need(t && typeof t === 'object', 'table ' + k + ' is not an object');
      data.tables[k] = Object.assign({ generated: !!t.generated }, 'partial' in t ? { partial: t.partial, miss: t.miss } : {},
        columns(t.jobs, 'table ' + k));
    }
    return data;
  }

  // Replaces this page by the same page with another file's tables; on an
  // error the page stays and says why.
  function openFile(file) {
    if (!file) return;
    const reader = new FileReader();
    reader.onerror = () => message('Cannot read ' + file.name);
    reader.onload = () => {
      let data;
      try {
        data = pageData(String(reader.result));
      } catch (e) {
        message(file.name + ': not a time table file (' + e.message + ')');
        return;
      }
      // A '<' can only stand inside a JSON string, where \u003c means the same.
      const json = JSON.stringify(data).replace(/</g, '\\u003c');
      const html = pageTemplate.before + json + pageTemplate.after;
      retired = true;
      history.replaceState(null, '', location.pathname + location.search);
      document.open();
      document.write(html);
      document.close();
    };
    reader.readAsText(file);
  }

  // Saves a blob under a name, through a link the page clicks.
  function save(blob, name) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }
  function exportName(ext) {
    const file = String((doc.instance && doc.instance.file) || 'tables').replace(/^.*[\\/]/, '').replace(/\.[^.]*$/, '');
    return (file || 'tables') + '-' + state.mode.toLowerCase() + '.' + ext;
  }

  function exportPng() {
    canvas.toBlob((b) => save(b, exportName('png')), 'image/png');
  }

  // The view as SVG: the same drawing, written as SVG elements.
  function exportSvg() {
    const svg = new SvgWriter(layout.width, layout.height, canvasCtx);
    ctx = svg;
    try {
      paint(1);
    } finally {
      ctx = canvasCtx;
    }
    save(new Blob([svg.text()], { type: 'image/svg+xml' }), exportName('svg'));
  }

  // ------------------------------------------------------------ a selected time range

  function setTimeRange(r) {
    state.range = r && r[1] > r[0] ? [r[0], r[1]] : null;
    showRangeInfo();
    requestDraw();
  }

  // f: the selected range fills the view; without one, the selected job's
  // intervals in the shown tables, with a tenth of their span on each side.
  function zoomToSelection() {
    if (state.range) { setRange(state.range[0], state.range[1]); return; }
    if (state.selected == null) return;
    let lo = Infinity, hi = -Infinity;
    for (const b of layout.blocks) {
      const sl = slotsOf(b.table, state.selected);
      if (!sl) continue;
      for (const iv of sl.engine.concat(sl.processors)) { lo = Math.min(lo, iv.start); hi = Math.max(hi, iv.end); }
    }
    if (lo < hi) setRange(lo - (hi - lo) / 10, hi + (hi - lo) / 10);
  }

  // The part of row's intervals that lies in [a, b): their count and the
  // time the row is busy there (overlaps counted once). `each` gets the
  // index of every interval in it.
  function rowInRange(row, a, b, each) {
    let busy = 0, cover = a, n = 0;
    for (let i = firstEndingAfter(row, a); i < row.n && row.starts[i] < b; i++) {
      if (row.ends[i] <= a) continue;
      n++;
      if (each) each(i);
      const st = Math.max(row.starts[i], cover), en = Math.min(row.ends[i], b);
      if (en > st) { busy += en - st; cover = en; }
    }
    return { busy, n };
  }

  // The range's panel: its duration, the busy time of each shown row in
  // it, and the intervals in it. While a drag is under way only the first
  // line (`live`).
  function showRangeInfo(live) {
    const el = document.getElementById('range-info');
    const r = state.range;
    el.textContent = '';
    el.hidden = !r;
    if (!r) return;
    const [a, b] = r, d = b - a;
    const add = (parent, tag, text, cls) => {
      const e = document.createElement(tag);
      if (text != null) e.textContent = text;
      if (cls) e.className = cls;
      parent.appendChild(e);
      return e;
    };
    const head = add(el, 'div');
    add(head, 'b', 'Range [' + a + ', ' + b + ')');
    const summary = add(head, 'span', ' duration ' + fmt(d));
    head.appendChild(document.createTextNode(' '));
    const zoom = add(head, 'button', 'Zoom to it (f)', 'link');
    zoom.type = 'button';
    zoom.addEventListener('click', zoomToSelection);
    const clear = add(head, 'button', 'Clear (Esc)', 'link');
    clear.type = 'button';
    clear.addEventListener('click', () => setTimeRange(null));
    if (live) return;
    let total = 0;
    const jobs = new Set();
    const listed = [];
    for (const bl of layout.blocks) {
      const t = bl.table;
      const line = add(el, 'div', null, 'busy');
      add(line, 'span', t.title + ' busy:', 'what');
      for (const row of t.rows) {
        const { busy } = rowInRange(row, a, b, (i) => {
          total++;
          jobs.add(row.job[i]);
          if (listed.length < TEXT_ROWS) listed.push([t.title, row.label, nameById[row.job[i]], row.starts[i], row.ends[i]]);
        });
        line.appendChild(document.createTextNode(' '));
        add(line, 'span', row.label + ' ' + fmt(round2(busy)) + ' (' + fmt(Math.round(busy / d * 1000) / 10) + '%)', 'row');
      }
    }
    summary.textContent += ' \u00b7 ' + total + (total === 1 ? ' interval' : ' intervals') + ' of ' + jobs.size +
      (jobs.size === 1 ? ' job' : ' jobs') + ' in it';
    const det = add(el, 'details');
    add(det, 'summary', total > listed.length ? 'The first ' + listed.length + ' of them' : 'The intervals in it');
    const table = add(det, 'table');
    const hr = add(add(table, 'thead'), 'tr');
    for (const h of ['table', 'row', 'job', 'start', 'end']) add(hr, 'th', h).scope = 'col';
    const body = add(table, 'tbody');
    for (const rowData of listed) {
      const tr = add(body, 'tr');
      for (const v of rowData) add(tr, 'td', String(v));
    }
  }

  // ------------------------------------------------------------ the side panels

  let sidePending = false;
  function scheduleSideUpdate() {
    if (sidePending) return;
    sidePending = true;
    setTimeout(() => { if (retired) return; sidePending = false; writeHash(); updateTightest(); updateTextView(); }, 60);
  }

  // The jobs with the least slack (deadline - end) in the last shown table.
  let tightestFor = null;
  function updateTightest() {
    const t = shownTables()[shownTables().length - 1];
    if (tightestFor === t) return;
    tightestFor = t;
    const body = document.querySelector('#tightest tbody');
    body.textContent = '';
    document.getElementById('tightest-title').textContent = 'Tightest jobs in the ' + t.title + ' (slack = deadline \u2212 end)';
    const list = [];
    for (const [id, end] of jobEnds(t)) list.push([deadlineById[id] - end, id, end]);
    list.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
    for (const [slack, id, end] of list.slice(0, 10)) {
      const tr = document.createElement('tr');
      for (const [v, cls] of [[nameById[id]], [end], [deadlineById[id]], [slack, slack < 0 ? 'late' : '']]) {
        const td = document.createElement('td');
        td.textContent = String(v);
        if (cls) td.className = cls;
        tr.appendChild(td);
      }
      tr.addEventListener('click', () => find(nameById[id]));
      body.appendChild(tr);
    }
  }

  // A text alternative to the chart: the intervals in view, up to a limit.
  const TEXT_ROWS = 200;
  function updateTextView() {
    const det = document.getElementById('text-view');
    const body = det.querySelector('tbody');
    const rows = [];
    let total = 0;
    for (const b of layout.blocks) {
      for (const row of b.table.rows) {
        for (let i = firstEndingAfter(row, state.t0); i < row.n && row.starts[i] < state.t1; i++) {
          if (row.ends[i] <= state.t0) continue;
          total++;
          if (rows.length < TEXT_ROWS) rows.push([b.table.title, row.label, nameById[row.job[i]], row.starts[i], row.ends[i]]);
        }
      }
    }
    det.querySelector('caption').textContent = (total > rows.length ? 'The first ' + rows.length + ' of ' : '') +
      total + ' intervals between ' + fmt(round2(state.t0)) + ' and ' + fmt(round2(state.t1));
    body.textContent = '';
    const frag = document.createDocumentFragment();
    for (const r of rows) {
      const tr = document.createElement('tr');
      for (const v of r) { const td = document.createElement('td'); td.textContent = String(v); tr.appendChild(td); }
      frag.appendChild(tr);
    }
    body.appendChild(frag);
  }

  // ------------------------------------------------------------ the failure first

  // Key m: the miss of the next shown block that has one (the first press
  // the first block's), its job selected and the miss in view at the current
  // zoom, or closer in when the view is wider than the job's window. With no
  // miss shown, the view that has one comes first.
  let missTurn = -1;
  function goToMiss() {
    let list = layout.blocks.map((b) => b.table).filter((t) => t.miss);
    if (!list.length) {
      const holder = [tables.SC, tables.LO, tables.HI].find((t) => t.hasData && t.miss);
      if (!holder) { message('No deadline miss in this file'); return false; }
      setMode(holder === tables.SC ? 'scenario' : holder.key);
      list = [holder];
      missTurn = -1;
    }
    missTurn = (missTurn + 1) % list.length;
    const t = list[missTurn];
    const m = t.miss;
    const j = jobById(m.job);
    select(m.job);
    const want = Math.max(MIN_SPAN * 10, (m.end - ((j && j.arrival) || 0)) * 1.6);
    const span = Math.min(state.t1 - state.t0, want);
    setRange(m.end - span * 0.6, m.end + span * 0.4);
    message('Miss in the ' + t.title + ': ' + nameById[m.job] + ' ends ' + endText(m.end) + ', after its deadline ' +
      m.deadline);
    return true;
  }

  function showFailure() {
    const el = document.getElementById('failure');
    const parts = [];
    if (failure) {
      let text = (failure.schedulable ? 'Schedulable, but the ' + (failure.scenario === 'LO' ? 'LO' : 'HI*') +
        ' table could not be generated: scenario ' + failure.scenario
        : 'Not schedulable: scenario ' + failure.scenario + ' of the schedulability check (which runs without the engine)');
      if (failure.overrun != null) {
        text += ' \u2014 ' + nameById[failure.overrun] + ' overruns its LO budget at ' + failure.switch +
          ' (switch to HI)';
      }
      if (failure.miss) {
        text += '; ' + failure.miss.name + ' misses its deadline ' + failure.miss.deadline + ', finishing ' +
          (failure.miss.end >= INT_MAX ? endText(failure.miss.end) : 'at ' + failure.miss.end);
      }
      parts.push(text + '.');
      if (tables.SC.hasData) {
        parts.push('The first block draws that scenario as the check ran it; the LO and HI* tables below run ' +
          'with the engine, each with its own outcome.');
      }
    }
    for (const t of [tables.LO, tables.HI]) {
      if (t.partial && t.miss) {
        parts.push('The ' + t.title + ' is partial: up to ' + nameById[t.miss.job] + ' finishing ' +
          (t.miss.end >= INT_MAX ? endText(t.miss.end) : 'at ' + t.miss.end) + ' after its deadline ' +
          t.miss.deadline + '.');
      } else if (t.partial) {
        parts.push('The ' + t.title + ' is partial and holds nothing' +
          (t.key === 'HI' && tables.LO.partial ? ': it replays the LO table, which stopped first.' : '.'));
      } else if (!t.generated && !failure) {
        parts.push('The ' + t.title + ' could not be generated. Export with --partial (mctable export --partial ' +
          '--format html) to see it up to the miss that stopped it.');
      }
    }
    if (!parts.length) return;
    el.textContent = parts.join(' ');
    el.hidden = false;
  }

  // ------------------------------------------------------------ header

  function header() {
    const inst = doc.instance || {};
    const file = inst.file || '(instance)';
    document.title = 'Time tables \u2014 ' + file;
    document.getElementById('title').textContent = 'Time tables of ' + file;
    const facts = document.getElementById('facts');
    const fact = (k, v, cls) => {
      const d = document.createElement('div');
      const dt = document.createElement('dt'); dt.textContent = k;
      const dd = document.createElement('dd'); dd.textContent = v;
      if (cls) dd.className = cls;
      d.appendChild(dt); d.appendChild(dd);
      facts.appendChild(d);
    };
    fact('jobs', String(jobCount));
    fact('delta', String(doc.delta));
    fact('processors', String(doc.processors));
    for (const d of TABLES) {
      const t = tables[d.key];
      fact(d.title, t.generated ? 'generated' : t.partial ? 'partial' : 'not generated', t.generated ? '' : 'no');
    }
    if (inst.hash) fact('hash', inst.hash);
    if (doc.program) fact('by', doc.program + ' ' + (doc.version || ''));
    if (!tables.LO.hasData) document.getElementById('show-lo').disabled = true;
    if (!tables.HI.hasData) document.getElementById('show-hi').disabled = true;
    if (!tables.LO.hasData || !tables.HI.hasData) document.getElementById('show-both').disabled = true;
    if (!tables.LO.hasData || !tables.HI.hasData) document.getElementById('show-compare').disabled = true;
    document.getElementById('show-sc').hidden = !tables.SC.hasData;
  }

  // ------------------------------------------------------------ debug hook (read only)

  function barRect(key, id, resource, n) {
    const b = layout.blocks.find((x) => x.table.key === key);
    if (!b) return null;
    const slots = slotsOf(b.table, id);
    if (!slots) return null;
    const list = resource === 'engine' ? slots.engine
      : slots.processors.filter((p) => resource == null || p.row === resource + b.table.base);
    const iv = list[n || 0];
    if (!iv) return null;
    const r = canvas.getBoundingClientRect();
    const a = Math.max(GUTTER, xOf(iv.start)), z = Math.min(layout.width - RIGHT_PAD, xOf(iv.end));
    const top = b.rowsY + iv.row * ROW_H + (ROW_H - BAR_H) / 2;
    return { x: r.left + a, y: r.top + top, width: z - a, height: BAR_H };
  }

  window.__viewer = Object.freeze({
    stats: () => Object.assign({ mode: state.mode, firstView, frameTimes: frameTimes.slice(),
                                 blocks: layout.blocks.map((b) => b.table.key) }, stats),
    view: () => ({ start: state.t0, end: state.t1, mode: state.mode, selected: state.selected,
                   range: state.range ? state.range.slice() : null,
                   hover: state.hover ? state.hover.table.rows[state.hover.row].job[state.hover.index] : null,
                   switchAt: state.switchAt, path: state.path ? state.path.order.slice() : null,
                   arcs: arcMode, minimap: minimap.hidden ? null : Object.assign({}, miniFrame) }),
    colorOf: (id, key) => (key ? colorsOf(tables[key]) : colorById)[id],
    barRect,
    drawn: () => new Promise((resolve) => {
      if (drawPending) drawWaiters.push(resolve); else resolve();
    }),
  });

  header();
  showFailure();
  setMode(state.mode);
  fit();
  // A view named in the address wins; otherwise a failure is shown first:
  // the overrun that breaks the instance, or the table that stops at a miss,
  // with the job that missed selected.
  // The check's scenario, when the file holds it, is drawn first with the
  // tables below; its miss is selected there.
  if (!readHash()) {
    const stopped = [tables.LO, tables.HI].find((t) => t.partial && t.miss);
    let m = null;
    if (tables.SC.hasData) {
      setMode('scenario');
      m = failure.miss;
    } else if (failure && failure.overrun != null && tables.LO.hasData && tables.HI.hasData &&
        slotsOf(tables.LO, failure.overrun)) {
      showSwitch(failure.overrun);
      m = failure.miss;
    } else if (stopped) {
      setMode(stopped.key);
      m = stopped.miss;
    }
    if (m) select(m.job);
  }
  hashReady = true;
})();
