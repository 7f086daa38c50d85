/*
 * Joins the results files of separate shards into one file with its metadata, and refuses if
 * anything is missing, repeated or from a different manifest. Merger::merge runs the steps in a
 * fixed order: read the manifest if given, check and lock the output, load the inputs, compare
 * their metadata, collect the rows, prove that the set is complete, then sort and write. With a
 * manifest, completeness is checked run by run; without one, it rests on the inputs' metadata.
 * Failures in the steps are thrown as Error and turned into a message and a return code at one
 * place.
 */
#include "experiment/merge.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include "io/csv.h"
#include "io/file_identity.h"
#include "io/files.h"
#include "experiment/manifest.h"
#include "experiment/results.h"

namespace Experiment {

namespace {


// The metadata is optional because a file without it can still be merged when a manifest is given;
// checkMeta enforces this.
struct Input {
    ResultsFile file;
    std::optional<ResultsMeta> meta;
};

std::string place(const std::string& path, int line) { return path + ":" + std::to_string(line); }

class Merger {
public:
    explicit Merger(const MergeOptions& options) : mOpt(options) {}
    int merge();

private:
    void readInputs();
    void checkMeta();
    void collectRows();
    void checkComplete();
    void checkOutput() const;
    void noteDifferentProvenance() const;

    // Held by reference, so the options must outlive the Merger, as they do in mergeResults.
    const MergeOptions& mOpt;
    void say(const std::string& text) const {
        if (mOpt.note) mOpt.note(text);
    }
    std::vector<Input> mInputs;
    bool mHaveManifest = false;
    Manifest mManifest;
    // `row` points into the loaded files in mInputs, so that vector must not change once
    // collectRows has run.
    struct Row {
        int index;
        // With a manifest this is the run's combo number within its instance; without one it is
        // the line in its file, which serves as well because one file then holds the instance's
        // rows.
        long long order;  // position in the fixed order
        const ResultRow* row;
    };
    std::vector<Row> mRows;
};

// The merged file may be none of the files the merge reads, nor have its
// metadata land on one of them (compared as files: by device and inode).
void Merger::checkOutput() const {
    std::vector<std::pair<std::string, std::string>> inputs;  // (path, what it is)
    if (mHaveManifest) inputs.push_back({mOpt.manifest, "the manifest"});
    for (const std::string& in : mOpt.inputs) {
        inputs.push_back({in, "an input"});
        inputs.push_back({metaPath(in), "the metadata of the input '" + in + "'"});
    }
    // Each file read is compared with both files to be written, since the merged metadata could
    // overwrite an input even where the results file itself does not.
    for (const auto& in : inputs)
        for (const std::string& out : {mOpt.out, metaPath(mOpt.out)})
            if (FileIdentity::sameFile(out, in.first))
                throw Error("--out '" + mOpt.out + "'" + (out == mOpt.out ? "" : " (its metadata file '" + out + "')") +
                            " is " + in.second + " ('" + in.first + "'); a merge never writes over its input");
}

// Names each provenance key whose value differs between the files, with the
// first file of each value.
void Merger::noteDifferentProvenance() const {
    for (const std::string& key : provenanceKeys()) {
        std::vector<std::pair<std::string, std::string>> values;  // (value, first file)
        for (const Input& in : mInputs) {
            // A file without metadata, or whose metadata lacks the key, counts as having the
            // unknown value, so it shows up as differing from files that do record one.
            std::string value = UNKNOWN_PROVENANCE;
            if (in.meta) {
                auto at = in.meta->provenance.find(key);
                if (at != in.meta->provenance.end()) value = at->second;
            }
            if (std::none_of(values.begin(), values.end(), [&](const auto& v) { return v.first == value; }))
                values.push_back({value, in.file.path});
        }
        // One distinct value means the files agree, and nothing is reported.
        if (values.size() < 2) continue;
        std::string text;
        for (const auto& [value, path] : values) text += (text.empty() ? "" : ", ") + value + " (" + path + ")";
        say("note: the files differ in " + key + ": " + text + "; the merged .meta records each");
    }
}

void Merger::readInputs() {
    for (const std::string& path : mOpt.inputs) {
        Input in;
        // The manifest is passed on when there is one; otherwise the file is loaded with a null
        // pointer in its place.
        in.file = ResultsFile::load(path, mHaveManifest ? &mManifest : nullptr);
        const ResultsFile& f = in.file;
        if (f.header.empty())
            throw Error(path, 0, "no header line; not a results file, or its run never started");
        if (f.torn)
            throw Error(path, f.torn_line,
                        "half-written row (no line end): the run that wrote it was interrupted; finish it with "
                        "mcexp run --resume");
        // Comparing with the first file is enough to make the headers equal throughout, which lets
        // merge write the first one for the whole result.
        if (!mInputs.empty() && f.header != mInputs[0].file.header)
            throw Error(path, 1,
                        "the header differs from " + mInputs[0].file.path + "'s (" +
                            IO::headerDifference(f.header, mInputs[0].file.header) +
                            "): the files come from different manifests");
        in.meta = readMeta(path);
        mInputs.push_back(std::move(in));
    }
}

void Merger::checkMeta() {
    const Input* first = nullptr;
    std::map<int, const Input*> shards;
    for (const Input& in : mInputs) {
        const std::string& path = in.file.path;
        // Without metadata the shard checks below cannot be made. With a manifest the file is
        // skipped here, and its rows are still accounted for in checkComplete.
        if (!in.meta) {
            if (!mHaveManifest)
                throw Error(path + ": no " + metaPath(path) +
                            " beside it (mcexp run writes one), so its manifest and shard are unknown; give "
                            "--manifest to check its rows against the manifest instead");
            continue;
        }
        const ResultsMeta& m = *in.meta;
        if (!m.complete)
            throw Error(path + ": the run that wrote it has not finished (" + metaPath(path) +
                        " says complete=0); finish it with mcexp run --resume");
        long long rows = static_cast<long long>(in.file.rows.size());
        // The rows actually loaded must match the count recorded for the shard, which catches a
        // file cut or extended after its run was marked complete.
        if (rows != m.shard_runs)
            throw Error(path + ": " + std::to_string(rows) + " rows, but shard " + std::to_string(m.shard) + "/" +
                        std::to_string(m.shards) + " has " + std::to_string(m.shard_runs) + " (" + metaPath(path) +
                        ")");
        if (mHaveManifest && m.manifest_hash != mManifest.hash)
            throw Error(path + ": written for another manifest (" + m.manifest + ") than '" + mManifest.path + "'");
        // The first file with metadata is the reference for the rest; it is compared with itself
        // once, which passes.
        if (first == nullptr) first = &in;
        const ResultsMeta& fm = *first->meta;
        if (m.manifest_hash != fm.manifest_hash || m.total_runs != fm.total_runs)
            throw Error(path + ": from another manifest (" + m.manifest + ", hash " + hashText(m.manifest_hash) +
                        ") than " + first->file.path + " (" + fm.manifest + ", hash " + hashText(fm.manifest_hash) +
                        ")");
        if (m.shards != fm.shards)
            throw Error(path + ": shard " + std::to_string(m.shard) + "/" + std::to_string(m.shards) +
                        " of another split than " + first->file.path + " (shard " + std::to_string(fm.shard) + "/" +
                        std::to_string(fm.shards) + ")");
        // Keyed by shard number, so a failed insertion means that two files claim the same shard,
        // and the entry already there names the other file.
        auto [it, added] = shards.insert({m.shard, &in});
        if (!added)
            throw Error(path + " and " + it->second->file.path + " are both shard " + std::to_string(m.shard) + "/" +
                        std::to_string(m.shards));
    }
    // Without a manifest each input has metadata by now, so the shard numbers can show a gap: with
    // 3 shards and files for 0 and 2, shard 1 is reported. The loop throws at the first gap, so a
    // large shard count in the metadata costs no more steps than there are files, plus one. With a
    // manifest, checkComplete finds the missing runs instead.
    if (first != nullptr && !mHaveManifest)
        for (int k = 0; k < first->meta->shards; ++k)
            if (shards.count(k) == 0)
                throw Error("shard " + std::to_string(k) + "/" + std::to_string(first->meta->shards) +
                            " is missing: none of the files holds it");
}

// Each file's rows are checked on reading; across files a run may stand only
// once and, without a manifest, an instance's rows only in one file.
void Merger::collectRows() {
    std::map<std::tuple<int, int, int, std::string>, std::pair<size_t, int>> seen;  // run -> (file, line)
    std::map<int, size_t> file_of_index;
    for (size_t f = 0; f < mInputs.size(); ++f) {
        const ResultsFile& file = mInputs[f].file;
        for (const ResultRow& r : file.rows) {
            // The key is the whole run, and the stored file and line let the message point to the
            // earlier copy.
            auto [it, added] = seen.insert({{r.index, r.m, r.delta, r.analysis}, {f, r.line}});
            if (!added)
                throw Error(file.path, r.line,
                            "row " + r.run() + " is also at " + place(mInputs[it->second.first].file.path,
                                                                      it->second.second) +
                                " (duplicated row)");
            long long order = r.combo;
            if (!mHaveManifest) {
                // A run keeps an instance's rows together and in their fixed order.
                auto [owner, first] = file_of_index.insert({r.index, f});
                // The insertion fails for each later row of an instance too, so the owner is
                // compared: only a different file is an error.
                if (!first && owner->second != f)
                    throw Error(file.path, r.line,
                                "rows of index " + std::to_string(r.index) + " are also in " +
                                    mInputs[owner->second].file.path + ": the files come from different splits");
                order = r.line;
            }
            mRows.push_back({r.index, order, &r});
        }
    }
}

void Merger::checkComplete() {
    if (mHaveManifest) {
        // Pairs of instance index and combo number. The cast fits because with a manifest `order`
        // holds the row's combo, an int-sized position.
        std::set<std::pair<int, int>> present;
        for (const Row& r : mRows) present.insert({r.index, static_cast<int>(r.order)});
        for (const ManifestRow& mrow : mManifest.rows)
            for (int c = 0; c < mrow.comboCount(); ++c)
                if (present.count({mrow.index, c}) == 0)
                    throw Error("row index=" + std::to_string(mrow.index) + " m=" +
                                std::to_string(mrow.processorsOf(c)) + " delta=" + std::to_string(mrow.deltaOf(c)) +
                                " analysis=" + mrow.analysisOf(c).name +
                                " (" + mManifest.path + ":" + std::to_string(mrow.line) +
                                ") is missing: none of the files holds it");
        return;
    }
    // Reached only without a manifest, where checkMeta has refused inputs lacking metadata and has
    // made total_runs equal in them, so the first file speaks for the rest.
    const ResultsMeta& meta = *mInputs[0].meta;
    // collectRows has refused repeated runs, so a repeat cannot make up for a missing row in this
    // count.
    if (static_cast<long long>(mRows.size()) == meta.total_runs) return;
    // The first index without rows, found from the rows read (the metadata's
    // count is not trusted as a size).
    std::set<int> has;
    for (const Row& r : mRows) has.insert(r.index);
    std::string which;
    long long first_missing = 0;
    // The set is walked in ascending order, so the first mismatch is the gap: indices 0, 1, 3 stop
    // the count at 2.
    for (int i : has) {
        if (i != first_missing) break;
        ++first_missing;
    }
    // If each index has some rows, the count reaches manifest_rows and the message goes without an
    // example.
    if (first_missing < meta.manifest_rows) which = ", e.g. every row of index " + std::to_string(first_missing);
    throw Error(std::to_string(mRows.size()) + " rows, but the manifest (" + meta.manifest + ") has " +
                std::to_string(meta.total_runs) + ": rows are missing" + which);
}

int Merger::merge() {
    if (mOpt.inputs.empty()) {
        say("no results files to merge");
        return MERGE_REFUSED;
    }
    // Declared outside the try so that the lock is held until merge returns, past the writing of
    // both files.
    std::unique_ptr<IO::ExclusiveLock> lock;
    try {
        if (!mOpt.manifest.empty()) {
            mManifest = readManifest(mOpt.manifest);
            mHaveManifest = true;
        }
        // Placed after the manifest is read, because the manifest is among the files compared, and
        // before the lock and any writing.
        checkOutput();
        try {
            lock = std::make_unique<IO::ExclusiveLock>(IO::writeTarget(mOpt.out));
        } catch (const Error& e) {
            // EWOULDBLOCK means that the lock is held elsewhere, which gets its own return code;
            // another error goes on to the outer handler and ends as a refusal.
            if (e.code() != EWOULDBLOCK) throw;
            say(std::string(e.what()) + "; nothing done");
            return MERGE_BUSY;
        }
        readInputs();
        checkMeta();
        collectRows();
        checkComplete();
        // Puts interleaved shards back in order whatever the order of the inputs: rows of index 0
        // and 2 from one file and 1 and 3 from another come out as 0, 1, 2, 3.
        std::stable_sort(mRows.begin(), mRows.end(), [](const Row& a, const Row& b) {
            return a.index != b.index ? a.index < b.index : a.order < b.order;
        });
        std::string content = mInputs[0].file.header + "\n";
        for (const Row& r : mRows) content += r.row->text + "\n";
        ResultsMeta meta;
        if (mHaveManifest) {
            meta.manifest = mManifest.path;
            meta.manifest_hash = mManifest.hash;
            meta.manifest_rows = static_cast<long long>(mManifest.rows.size());
            meta.total_runs = mManifest.totalRuns();
        } else {
            // The first input's metadata supplies the manifest fields; its shard and provenance
            // entries are replaced below.
            meta = *mInputs[0].meta;
        }
        // What wrote the rows, from every file: merging never depends on it
        // (the rows are checked against the manifest and its split), but a
        // reader of the merged file must see when builds or options differ.
        meta.provenance.clear();
        for (const Input& in : mInputs) addProvenance(&meta, in.meta ? &*in.meta : nullptr);
        noteDifferentProvenance();
        // The merged file describes itself as the single shard 0 of 1, so its row count and
        // completeness pass the same checks as those of an ordinary results file.
        meta.shard = 0;
        meta.shards = 1;
        meta.shard_runs = static_cast<long long>(mRows.size());
        meta.complete = true;
        // The rows are written before the metadata, so if this write throws, no metadata calling
        // the merge complete is written.
        IO::writeFileAtomic(mOpt.out, content, IO::Sync::YES);
        writeMeta(mOpt.out, meta);
    } catch (const Error& e) {
        say(e.what());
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
