// The trace-event export read by a trace-model library from npm: every
// interval lands on its table's process and its resource's named thread, the
// engine on a thread of its own.
//
// Environment: MCTABLE (mctable to export with) and INSTANCE (an instance
// it exports); without them the tests are skipped.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { buildModel } = require('@tracerbench/trace-model');

const mctable = process.env.MCTABLE;
const skip = !mctable || !process.env.INSTANCE ? 'MCTABLE and INSTANCE name the exporter and an instance' : false;

// mctable export's JSON and trace files for one run; the exit status may be
// 2 or 6 with --partial.
function exportBoth(instance, args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'trace-test-'));
  const run = (format) => {
    const out = path.join(dir, 'table.' + format);
    try {
      execFileSync(mctable, ['export', instance, ...args, '--format', format, '--out', out], { stdio: 'pipe' });
    } catch (e) {
      if (![2, 6].includes(e.status)) throw e;
    }
    return JSON.parse(fs.readFileSync(out, 'utf8'));
  };
  const result = { table: run('json'), trace: run('trace') };
  fs.rmSync(dir, { recursive: true, force: true });
  return result;
}

// What the model holds: "process/thread/job start end" per complete event,
// with the names the metadata gave.
function modelIntervals(model) {
  const out = [];
  for (const p of model.processes) {
    for (const t of p.threads) {
      for (const e of t.events) {
        if (e.ph === 'X') out.push(`${p.name}/${t.name}/${e.name} ${e.start} ${e.end}`);
      }
    }
  }
  return out.sort();
}

// The same from the JSON table file.
function tableIntervals(table) {
  const out = [];
  const titles = { LO: 'LO table', HI: 'HI* table' };
  for (const key of ['LO', 'HI']) {
    const t = table.tables[key];
    const title = titles[key] + (t.partial ? ' (partial)' : t.generated ? '' : ' (not generated)');
    for (const j of t.jobs) {
      const name = 'J' + (j.id + 1);
      for (const e of j.engine) out.push(`${title}/Engine/${name} ${e.start} ${e.end}`);
      for (const p of j.processors) out.push(`${title}/Processor ${p.processor}/${name} ${p.start} ${p.end}`);
    }
  }
  const f = table.partial;
  if (f && f.timeline) {
    for (const j of f.timeline.jobs) {
      for (const p of j.processors) {
        out.push(`Scenario ${f.scenario} (the check, without the engine)/Processor ${p.processor}/J${j.id + 1} ` +
          `${p.start} ${p.end}`);
      }
    }
  }
  return out.sort();
}

test('a schedulable instance loads whole, the engine on its own named thread', { skip }, () => {
  const { table, trace } = exportBoth(process.env.INSTANCE, ['--delta', '1', '--processors', '2']);
  const model = buildModel(trace.traceEvents);
  assert.deepEqual(modelIntervals(model), tableIntervals(table));
  const lo = model.processes.find((p) => p.name === 'LO table');
  const engine = lo.threads.find((t) => t.name === 'Engine');
  assert.ok(engine && engine.events.length > 0, 'the engine thread holds the engine intervals');
  assert.ok(lo.threads.every((t) => t.id > 0), 'no thread 0');
});

test("a partial file: the check's scenario is a process of its own, with its switch and miss", { skip }, () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'trace-test-'));
  const instance = path.join(dir, 'overrun.txt');
  fs.writeFileSync(instance, '0 10 2 2 6\n1 11 2 6 6\n');
  const { table, trace } = exportBoth(instance, ['--partial']);
  fs.rmSync(dir, { recursive: true, force: true });
  const model = buildModel(trace.traceEvents);
  assert.deepEqual(modelIntervals(model), tableIntervals(table));
  const scenario = model.processes.find((p) => p.name.startsWith('Scenario HI-J1'));
  assert.ok(scenario, model.processes.map((p) => p.name).join(', '));
  const instants = scenario.events.filter((e) => e.ph === 'i' || e.ph === 'I');
  assert.deepEqual(instants.map((e) => `${e.cat} ${e.start}`).sort(), ['miss 12', 'switch 2']);
});
