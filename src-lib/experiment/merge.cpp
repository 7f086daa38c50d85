#include "experiment/merge.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "experiment/csv_file.h"
#include "experiment/manifest.h"
#include "experiment/results.h"

namespace Experiment {

namespace {

void say(const std::string& text) { std::fprintf(stderr, "mcexp merge: %s\n", text.c_str()); }

struct Input {
    std::string path;
    TextLines text;
    bool has_meta = false;
    ResultsMeta meta;
};

std::string place(const Input& in, int line) { return in.path + ":" + std::to_string(line); }

std::string runName(int index, int m, int delta) {
    return "index=" + std::to_string(index) + " m=" + std::to_string(m) + " delta=" + std::to_string(delta);
}

// The first field in which two headers differ.
std::string headerDifference(const std::string& a, const std::string& b) {
    std::vector<std::string> fa = splitCsvLine(a), fb = splitCsvLine(b);
    for (size_t c = 0; c < std::max(fa.size(), fb.size()); ++c) {
        std::string x = c < fa.size() ? fa[c] : "(none)", y = c < fb.size() ? fb[c] : "(none)";
        if (x != y) return "column " + std::to_string(c + 1) + " is '" + y + "' there, '" + x + "' here";
    }
    return "";
}

class Merger {
public:
    explicit Merger(const MergeOptions& options) : mOpt(options) {}
    int merge();

private:
    bool readInputs();
    bool checkMeta();
    bool collectRows();
    bool checkComplete();

    const MergeOptions& mOpt;
    std::vector<Input> mInputs;
    bool mHaveManifest = false;
    Manifest mManifest;
    ResultsLayout mLayout;
    struct Row {
        int index, m, delta;
        long long order;  // position in the fixed order
        size_t input;
        int line;
        const std::string* text;
    };
    std::vector<Row> mRows;
};

bool Merger::readInputs() {
    std::string error;
    for (const std::string& path : mOpt.inputs) {
        Input in;
        in.path = path;
        if (!readTextLines(path, &in.text, &error)) {
            say(error);
            return false;
        }
        if (in.text.lines.empty()) {
            say(path + ": no header line; not a results file, or its run never started");
            return false;
        }
        if (in.text.torn) {
            say(place(in, static_cast<int>(in.text.lines.size()) + 1) +
                ": half-written row (no line end): the run that wrote it was interrupted; finish it with "
                "mcexp run --resume");
            return false;
        }
        if (!mInputs.empty() && in.text.lines[0] != mInputs[0].text.lines[0]) {
            say(place(in, 1) + ": the header differs from " + mInputs[0].path + "'s (" +
                headerDifference(in.text.lines[0], mInputs[0].text.lines[0]) +
                "): the files come from different manifests");
            return false;
        }
        bool missing = false;
        in.has_meta = readMeta(path, &in.meta, &missing, &error);
        if (!in.has_meta && !missing) {
            say(error);
            return false;
        }
        mInputs.push_back(std::move(in));
    }
    if (!mLayout.fromHeader(mInputs[0].text.lines[0], &error)) {
        say(place(mInputs[0], 1) + ": " + error);
        return false;
    }
    return true;
}

bool Merger::checkMeta() {
    const Input* first = nullptr;
    std::map<int, const Input*> shards;
    for (const Input& in : mInputs) {
        if (!in.has_meta) {
            if (!mHaveManifest) {
                say(in.path + ": no " + metaPath(in.path) +
                    " beside it (mcexp run writes one), so its manifest and shard are unknown; give --manifest to "
                    "check its rows against the manifest instead");
                return false;
            }
            continue;
        }
        const ResultsMeta& m = in.meta;
        if (!m.complete) {
            say(in.path + ": the run that wrote it has not finished (" + metaPath(in.path) +
                " says complete=0); finish it with mcexp run --resume");
            return false;
        }
        long long rows = static_cast<long long>(in.text.lines.size()) - 1;
        if (rows != m.shard_runs) {
            say(in.path + ": " + std::to_string(rows) + " rows, but shard " + std::to_string(m.shard) + "/" +
                std::to_string(m.shards) + " has " + std::to_string(m.shard_runs) + " (" + metaPath(in.path) + ")");
            return false;
        }
        if (mHaveManifest && m.manifest_hash != mManifest.hash) {
            say(in.path + ": written for another manifest (" + m.manifest + ") than '" + mManifest.path + "'");
            return false;
        }
        if (first == nullptr) first = &in;
        if (m.manifest_hash != first->meta.manifest_hash || m.total_runs != first->meta.total_runs) {
            say(in.path + ": from another manifest (" + m.manifest + ", hash " + hashText(m.manifest_hash) + ") than " +
                first->path + " (" + first->meta.manifest + ", hash " + hashText(first->meta.manifest_hash) + ")");
            return false;
        }
        if (m.shards != first->meta.shards) {
            say(in.path + ": shard " + std::to_string(m.shard) + "/" + std::to_string(m.shards) + " of another split than " +
                first->path + " (shard " + std::to_string(first->meta.shard) + "/" +
                std::to_string(first->meta.shards) + ")");
            return false;
        }
        auto [it, added] = shards.insert({m.shard, &in});
        if (!added) {
            say(in.path + " and " + it->second->path + " are both shard " + std::to_string(m.shard) + "/" +
                std::to_string(m.shards));
            return false;
        }
    }
    if (first != nullptr && !mHaveManifest)
        for (int k = 0; k < first->meta.shards; ++k)
            if (shards.count(k) == 0) {
                say("shard " + std::to_string(k) + "/" + std::to_string(first->meta.shards) +
                    " is missing: none of the files holds it");
                return false;
            }
    return true;
}

bool Merger::collectRows() {
    std::string error;
    std::map<std::tuple<int, int, int>, std::pair<size_t, int>> seen;
    std::map<int, size_t> file_of_index;
    for (size_t f = 0; f < mInputs.size(); ++f) {
        const Input& in = mInputs[f];
        for (size_t i = 1; i < in.text.lines.size(); ++i) {
            int line = static_cast<int>(i) + 1;
            ResultRow r;
            if (!mLayout.parse(in.text.lines[i], line, &r, &error)) {
                say(place(in, line) + ": " + error);
                return false;
            }
            auto key = std::make_tuple(r.index, r.m, r.delta);
            auto [it, added] = seen.insert({key, {f, line}});
            if (!added) {
                say(place(in, line) + ": row " + runName(r.index, r.m, r.delta) + " is also at " +
                    place(mInputs[it->second.first], it->second.second) + " (duplicated row)");
                return false;
            }
            long long order;
            if (mHaveManifest) {
                int combo;
                if (!matchManifest(mManifest, r, &combo, &error)) {
                    say(place(in, line) + ": " + error);
                    return false;
                }
                order = combo;
            } else {
                // A run keeps an instance's rows together and in their fixed order.
                auto [owner, first] = file_of_index.insert({r.index, f});
                if (!first && owner->second != f) {
                    say(place(in, line) + ": rows of index " + std::to_string(r.index) + " are also in " +
                        mInputs[owner->second].path + ": the files come from different splits");
                    return false;
                }
                order = line;
            }
            mRows.push_back({r.index, r.m, r.delta, order, f, line, &in.text.lines[i]});
        }
    }
    return true;
}

bool Merger::checkComplete() {
    if (mHaveManifest) {
        std::set<std::pair<int, int>> present;
        for (const Row& r : mRows) present.insert({r.index, static_cast<int>(r.order)});
        for (const ManifestRow& mrow : mManifest.rows)
            for (int c = 0; c < mrow.comboCount(); ++c)
                if (present.count({mrow.index, c}) == 0) {
                    say("row " + runName(mrow.index, mrow.processorsOf(c), mrow.deltaOf(c)) + " (" + mManifest.path +
                        ":" + std::to_string(mrow.line) + ") is missing: none of the files holds it");
                    return false;
                }
        return true;
    }
    const ResultsMeta& meta = mInputs[0].meta;
    if (static_cast<long long>(mRows.size()) == meta.total_runs) return true;
    std::vector<char> has(static_cast<size_t>(meta.manifest_rows), 0);
    for (const Row& r : mRows)
        if (r.index >= 0 && r.index < meta.manifest_rows) has[r.index] = 1;
    std::string which;
    for (size_t i = 0; i < has.size(); ++i)
        if (!has[i]) {
            which = ", e.g. every row of index " + std::to_string(i);
            break;
        }
    say(std::to_string(mRows.size()) + " rows, but the manifest (" + meta.manifest + ") has " +
        std::to_string(meta.total_runs) + ": rows are missing" + which);
    return false;
}

int Merger::merge() {
    std::string error;
    if (mOpt.inputs.empty()) {
        say("no results files to merge");
        return MERGE_REFUSED;
    }
    if (!mOpt.manifest.empty()) {
        if (!readManifest(mOpt.manifest, &mManifest, &error)) {
            say(error);
            return MERGE_REFUSED;
        }
        mHaveManifest = true;
    }
    if (!readInputs()) return MERGE_REFUSED;
    if (mHaveManifest && mInputs[0].text.lines[0] != resultsHeader(mManifest)) {
        say(place(mInputs[0], 1) + ": the header is not the one for '" + mManifest.path + "' (" +
            headerDifference(resultsHeader(mManifest), mInputs[0].text.lines[0]) + ")");
        return MERGE_REFUSED;
    }
    if (!checkMeta() || !collectRows() || !checkComplete()) return MERGE_REFUSED;
    std::stable_sort(mRows.begin(), mRows.end(), [](const Row& a, const Row& b) {
        return a.index != b.index ? a.index < b.index : a.order < b.order;
    });
    std::string content = mInputs[0].text.lines[0] + "\n";
    for (const Row& r : mRows) content += *r.text + "\n";
    ResultsMeta meta;
    if (mHaveManifest) {
        meta.manifest = mManifest.path;
        meta.manifest_hash = mManifest.hash;
        meta.manifest_rows = static_cast<long long>(mManifest.rows.size());
        meta.total_runs = mManifest.totalRuns();
    } else {
        meta = mInputs[0].meta;
    }
    meta.shard = 0;
    meta.shards = 1;
    meta.shard_runs = static_cast<long long>(mRows.size());
    meta.complete = true;
    if (!writeFileAtomically(mOpt.out, content, &error) || !writeMeta(mOpt.out, meta, &error)) {
        say(error);
        return MERGE_REFUSED;
    }
    say(std::to_string(mRows.size()) + " rows from " + std::to_string(mInputs.size()) + " files in '" + mOpt.out + "'");
    return MERGE_OK;
}

}  // namespace

int mergeResults(const MergeOptions& options) {
    Merger merger(options);
    return merger.merge();
}

}  // namespace Experiment
