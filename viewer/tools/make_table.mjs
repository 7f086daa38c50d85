// Writes a large time-table document in the exported JSON format, for trying
// the viewer on big tables: node make_table.mjs JOBS PROCESSORS [SEED] > FILE.json
//
// Jobs form a random task graph (each job depends on up to two of the 50 jobs
// before it); both tables come from a list schedule in id order: a job takes
// the engine for `delta` once it has arrived and its predecessors are done,
// then runs on the processor that frees first, now and then in two pieces.
// The HI* table schedules only the HI jobs, with their HI budgets.
import process from 'node:process';

const n = Number(process.argv[2] || 20000);
const procs = Number(process.argv[3] || 4);
let seed = Number(process.argv[4] || 1) >>> 0;
if (!Number.isInteger(n) || n < 0 || !Number.isInteger(procs) || procs < 1) {
  process.stderr.write('usage: node make_table.mjs JOBS PROCESSORS [SEED]\n');
  process.exit(2);
}

// A small fixed generator so the same arguments give the same document.
function rand() {
  seed = (seed + 0x6d2b79f5) >>> 0;
  let t = seed;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const randInt = (lo, hi) => lo + Math.floor(rand() * (hi - lo + 1));

const delta = 1;
const jobs = [];
for (let id = 0; id < n; id++) {
  const lo = randInt(1, 12);
  const hi = rand() < 0.4 ? lo + randInt(0, 6) : lo;
  jobs.push({
    id, name: 'J' + (id + 1), criticality: hi > lo || rand() < 0.2 ? 'HI' : 'LO',
    arrival: Math.floor(id * 2.2), deadline: 0, lo_budget: lo, hi_budget: hi,
    predecessors: [], successors: [],
  });
}
for (let id = 1; id < n; id++) {
  const k = randInt(0, 2);
  const preds = new Set();
  for (let i = 0; i < k; i++) preds.add(randInt(Math.max(0, id - 50), id - 1));
  for (const p of [...preds].sort((a, b) => a - b)) {
    jobs[id].predecessors.push(p);
    jobs[p].successors.push(id);
  }
}
for (const j of jobs) j.deadline = j.arrival + 40 + randInt(0, 80);

function schedule(member, budget) {
  const finish = new Map();
  const free = new Array(procs).fill(0);
  let engineFree = 0;
  const out = [];
  for (const j of jobs) {
    if (!member(j)) continue;
    let ready = j.arrival;
    for (const p of j.predecessors) if (finish.has(p)) ready = Math.max(ready, finish.get(p));
    const es = Math.max(ready, engineFree);
    engineFree = es + delta;
    let p = 0;
    for (let q = 1; q < procs; q++) if (free[q] < free[p]) p = q;
    const runs = [];
    let start = Math.max(engineFree, free[p]);
    let left = budget(j);
    if (left > 3 && rand() < 0.1) {
      const first = randInt(1, left - 1);
      runs.push({ processor: p, start, end: start + first });
      left -= first;
      start += first + randInt(1, 4);
    }
    runs.push({ processor: p, start, end: start + left });
    free[p] = start + left;
    finish.set(j.id, start + left);
    out.push({ id: j.id, engine: [{ start: es, end: es + delta }], processors: runs });
  }
  return { generated: true, jobs: out };
}

const doc = {
  format: 'mcsched-timetable', format_version: 1, program: 'mctable', version: '1.0.0',
  instance: { file: `generated-${n}-jobs.txt`, hash: 'fnv1a64:0000000000000000' },
  delta, processors: procs, jobs,
  tables: {
    LO: schedule(() => true, (j) => j.lo_budget),
    HI: schedule((j) => j.criticality === 'HI', (j) => j.hi_budget),
  },
};
process.stdout.write(JSON.stringify(doc) + '\n');
