// The results of an experiment: one row per instance, processor count,
// engine time and analysis. Columns: the manifest's columns except
// `processors`, `deltas` and `analyses`, then the fixed run columns
// (runColumns()). Rows stand in a fixed order: by manifest index, then
// processor count, engine time and analysis in the order the manifest lists
// them. The key of a row is (index, m, delta, analysis).
//
// Beside every results file lies its metadata file (`<results>.meta`, lines
// `key=value`): which manifest the rows come from (its hash and size), which
// shard of it they cover, and whether the run that wrote them finished.
// Resuming and merging use it to refuse rows of another manifest or an
// unfinished run. Then what wrote the rows (provenanceKeys()): the build of
// the tool and the run's options; files written before these keys existed
// have none of them and still read.
//
// Errors: Error (error.h), naming the file and the line where there is one.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "error.h"
#include "manifest.h"

namespace Experiment {

const std::vector<std::string>& runColumns();
std::string resultsHeader(const Manifest& manifest);

// What the analysis of one run gives; empty text stands for "not evaluated".
struct RunRecord {
    std::string n_jobs, n_arcs;
    std::string load_engine, load_lo, load_hi, load_engine_mix, load_mix;
    std::string sched;     // "1", "0": the analysis's verdict
    std::string deciding;  // mixed-criticality checks: "LO" or the name of the HI job whose overrun fails first;
                           // empty when schedulable
    std::string lo_table, hi_table;  // check, when schedulable: "1"/"0"
    std::string status = "ok";       // "ok", "error", "timeout"
    std::string message;
    double cpu_s = 0;
    long peak_kib = 0;
    bool timed_out = false;
};

// What a worker sends its runner for one run: which run of the instance and
// its record. Bytes only the runner reads, not CSV.
struct RunMessage {
    int combo = 0;
    RunRecord record;

    std::string encode() const;
    // Throws Error when `bytes` is not an encoded message.
    static RunMessage decode(const std::string& bytes);
};

// `text` with every byte that is not part of a valid UTF-8 character, every
// control byte and the backslash written as \xNN (two upper-case hex digits),
// so a results file is valid UTF-8 for any reader. The message column is
// written so.
std::string escapedBytes(const std::string& text);

// One results line (without line end).
std::string formatRow(const ManifestRow& row, int combo, const RunRecord& record);

// One row of a results file as read back.
struct ResultRow {
    int line = 0;      // in its file, 1-based
    std::string text;  // the line as written, without its line end
    int index = 0, m = 0, delta = 0;
    std::string analysis;  // "check" in a file without the column
    int combo = -1;  // the run's position in its manifest row's fixed order; -1 when read without a manifest
    std::string status;

    // "index=I m=M delta=D analysis=A": the run the row belongs to.
    std::string run() const;
};

// A results file: the one reader behind resuming a run, putting a finished
// file in the fixed order and merging shards.
struct ResultsFile {
    std::string path;
    std::string header;           // the first line; empty when the file holds no complete line
    std::vector<ResultRow> rows;  // the complete rows, in file order
    bool torn = false;            // the last line has no line end (a run stopped while writing it);
    int torn_line = 0;            // it is left out of `rows` and stands at this line,
    size_t complete_bytes = 0;    // after this many bytes of whole lines

    // Reads and checks `path`. Throws Error naming the file, and the line
    // where there is one: unreadable file; a header without the columns
    // index, m, delta and status, or, with a manifest, another header than
    // the manifest's; a row with another number of fields than the header or
    // a key that is not a number; with a manifest, a row that does not belong
    // to it (index, run or copied columns); a run that appears twice. A torn
    // last line is not a fault here: the caller decides.
    // O(rows log rows).
    static ResultsFile load(const std::string& path, const Manifest* manifest);
};

// The provenance keys of a results file's metadata, in the order written:
// tool, commit, build_type, compiler (buildInfo(), build_info.h), analyses
// (the manifest's analyses, comma-separated), timeout (seconds per row, 0:
// none), workers, threads (as the run planned them). A file whose rows were
// written by several runs (a resumed run, a merge of shards) records each
// value that differs, in the order met, separated by ';'; "unknown" stands
// for rows whose writer recorded none (a .meta of an earlier version, a
// shard merged without its .meta).
const std::vector<std::string>& provenanceKeys();
// What the provenance values of one run join with: "unknown" for a key
// the run recorded none of.
const char* const UNKNOWN_PROVENANCE = "unknown";

// The metadata of a results file.
struct ResultsMeta {
    std::string manifest;  // path as given to the run
    uint64_t manifest_hash = 0;
    long long manifest_rows = 0;  // instances in the manifest
    long long total_runs = 0;     // result rows of the whole manifest
    int shard = 0, shards = 1;
    long long shard_runs = 0;  // result rows of this shard
    bool complete = false;
    // Provenance key -> value; a key the file does not record is absent.
    std::map<std::string, std::string> provenance;
};
// Adds the provenance of rows written by another run (`from`; none: a writer
// that recorded nothing) to that of the rows so far (`into`; no keys: none
// yet): per key, the values of `from` that `into` lacks (UNKNOWN_PROVENANCE
// for a key `from` lacks), after those of `into`.
void addProvenance(ResultsMeta* into, const ResultsMeta* from);
// "<results>.meta" beside the file a write to `results_path` replaces (the
// end of its chain of symbolic links), so a link and its target share it.
std::string metaPath(const std::string& results_path);
// Writes the metadata beside `results_path` (whole, flushed to disk); throws Error.
void writeMeta(const std::string& results_path, const ResultsMeta& meta);
// The metadata beside `results_path`; none when it does not exist. Throws
// Error naming the file and line when it cannot be read or is malformed: a
// line without '=', a key given twice or missing, a hash that is not 16
// hexadecimal digits, a count out of its range (manifest_rows 0 to INT_MAX,
// total_runs from manifest_rows, shard_runs up to total_runs; so each may be
// used as a size), a shard that is not K/N with 0 <= K < N, complete other
// than 0 or 1, a provenance value that is empty. Other keys are ignored, so a
// file of a later version reads too.
std::optional<ResultsMeta> readMeta(const std::string& results_path);
std::string hashText(uint64_t hash);

}  // namespace Experiment
