"""Prints a JSON table export in the form of reader.c's output, with the
horizon the C export declares: the largest deadline or interval end."""
import json
import sys

doc = json.load(open(sys.argv[1]))
procs = doc["processors"]
horizon = max([j["deadline"] for j in doc["jobs"]] + [0])
lines = []
for key in ("LO", "HI"):
    t = doc["tables"][key]
    engine, per_proc = [], [[] for _ in range(procs)]
    for job in t["jobs"]:
        for iv in job["engine"]:
            engine.append((iv["start"], job["id"], iv["end"]))
        for iv in job["processors"]:
            per_proc[iv["processor"]].append((iv["start"], job["id"], iv["end"]))
            horizon = max(horizon, iv["end"])
        horizon = max([horizon] + [iv["end"] for iv in job["engine"]])
    lines.append("%s generated %d partial %d" % (key, 1 if t["generated"] else 0, 1 if t.get("partial") else 0))
    for name, entries in [("engine", engine)] + [("p%d" % p, per_proc[p]) for p in range(procs)]:
        for start, job, end in sorted(entries):
            lines.append("%s %s J%d %d %d" % (key, name, job + 1, start, end))
print("hash %s" % doc["instance"]["hash"])
print("processors %d\ndelta %d\nhorizon %d\njobs %d" % (procs, doc["delta"], horizon, len(doc["jobs"])))
for j in doc["jobs"]:
    print("job %d %s %d %d %d %d" % (j["id"], j["criticality"], j["arrival"], j["deadline"], j["lo_budget"],
                                     j["hi_budget"]))
print("\n".join(lines))
