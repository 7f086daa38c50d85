/*
 * Turns the bytes of a gzip or zip container into the content of the one file it holds. unpack
 * chooses by the first bytes, hands the data to gunzip or unzip, and sets the caller's outputs
 * only once the result is complete and is not itself a container. Both unpackers work through a 64
 * KiB buffer and compare each piece with the room left under the limit before keeping it, so the
 * output never outgrows the limit. Refusals leave through fail, which does not return; small local
 * structs then release the zlib or libzip handles.
 */
#include "compressed.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <vector>

#include "task_graph.h"

namespace Graph {

namespace {

// The casts matter where char is signed: there the byte 0x8b reads as -117 and would never equal
// 0x8b.
bool isGzip(const std::string& b) {
    return b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0x1f && static_cast<unsigned char>(b[1]) == 0x8b;
}

// A local file header, or the end record of an empty archive.
bool isZip(const std::string& b) { return b.compare(0, 4, "PK\x03\x04") == 0 || b.compare(0, 4, "PK\x05\x06") == 0; }

// Lower-cased text after the last dot of the file name: "g.dot.GZ" gives "gz". A dot in a folder
// name does not count, so "a.b/c" gives an empty string.
std::string extension(const std::string& path) {
    std::size_t dot = path.rfind('.'), slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Uses the largest unit that divides the limit exactly, so nothing is rounded: 1536 MiB is not a
// whole number of GiB and prints as "1536 MiB", while 1500 prints as "1500 bytes".
std::string limitText(std::size_t limit) {
    const std::size_t MiB = std::size_t(1) << 20, GiB = std::size_t(1) << 30;
    if (limit % GiB == 0) return std::to_string(limit / GiB) + " GiB";
    if (limit % MiB == 0) return std::to_string(limit / MiB) + " MiB";
    return std::to_string(limit) + " bytes";
}

[[noreturn]] void declaredTooLarge(const std::string& path, const std::string& what, unsigned long long size,
                                   std::size_t limit) {
    fail(path, "", what + " declares " + std::to_string(size) + " bytes unpacked, more than the limit of " +
                       limitText(limit) + "; nothing was unpacked");
}

[[noreturn]] void grewTooLarge(const std::string& path, const std::string& what, std::size_t limit) {
    fail(path, "", what + " unpacks to more than the limit of " + limitText(limit) + "; unpacking stopped there");
}

std::string gunzip(const std::string& path, const std::string& bytes, std::size_t limit) {
    // No size is taken from the trailer: it holds the last member's size
    // only, and a cut-short file has none; unpacking stops at the limit.
    z_stream zs{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // format. The guard below is created only after this succeeds, so inflateEnd never sees a
    // stream that was not started.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) fail(path, "", "gzip: cannot start unpacking");
    struct End {
        z_stream* zs;
        ~End() { inflateEnd(zs); }
    } end{&zs};
    std::string out;
    std::vector<unsigned char> buf(1 << 16);
    std::size_t fed = 0;  // bytes handed to zlib so far
    auto feed = [&] {
        // avail_in is a uInt, so longer input goes in by pieces: with a 32-bit uInt, 5 GiB is fed
        // as 4294967295 bytes and then 1073741825.
        std::size_t piece = std::min<std::size_t>(bytes.size() - fed, UINT_MAX);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + fed));
        zs.avail_in = static_cast<uInt>(piece);
        fed += piece;
    };
    feed();
    while (true) {
        // Refill only when zlib has used up the previous piece; feeding earlier would overwrite
        // next_in and lose unread bytes.
        if (zs.avail_in == 0 && fed < bytes.size()) feed();
        zs.next_out = buf.data();
        zs.avail_out = static_cast<uInt>(buf.size());
        int ret = inflate(&zs, Z_NO_FLUSH);
        std::size_t produced = buf.size() - zs.avail_out;
        // Written as a subtraction because out.size() never exceeds the limit here, so it cannot
        // wrap. With a limit of 100000, a first piece of 65536 leaves room for 34464, and a second
        // full piece is refused.
        if (produced > limit - out.size()) grewTooLarge(path, "the gzip data", limit);
        out.append(reinterpret_cast<const char*>(buf.data()), produced);
        if (ret == Z_STREAM_END) {
            // Bytes after this member: those zlib was given but did not read, plus those not fed
            // yet.
            std::size_t rest = zs.avail_in + (bytes.size() - fed);
            if (rest == 0) break;
            // Members written one after the other read as one content, as gzip reads them.
            std::size_t at = bytes.size() - rest;
            if (!isGzip(bytes.substr(at, 2)))
                fail(path, "", "gzip: " + std::to_string(rest) + " bytes after the end of the compressed data");
            // The reset keeps the input position, so decoding goes on at the next member's header.
            // out is kept as well, so the limit covers all members together.
            inflateReset(&zs);
            continue;
        }
        // Z_BUF_ERROR means no progress was possible. The output buffer is empty on each turn, so
        // the cause is missing input, and it is final only when everything has been fed.
        if (ret == Z_BUF_ERROR && zs.avail_in == 0 && fed == bytes.size())
            fail(path, "", "gzip: the compressed data end early (a cut-short file)");
        if (ret != Z_OK && ret != Z_BUF_ERROR)
            fail(path, "", std::string("gzip: damaged data (") + (zs.msg ? zs.msg : "error " + std::to_string(ret)) + ")");
    }
    return out;
}

std::string unzip(const std::string& path, const std::string& bytes, std::size_t limit, std::string& name) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves ownership of the buffer with the caller: libzip reads straight from bytes,
    // which must outlive the archive.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (!archive) {
        std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        // The archive takes over the source only when opening succeeds, so after a failure it is
        // still freed here.
        if (source) zip_source_free(source);
        fail(path, "", "zip: not a readable archive (" + why + ")");
    }
    zip_error_fini(&error);
    struct Close {
        zip_t* z;
        ~Close() { zip_discard(z); }  // read only: nothing to write back; frees the source too
    } close{archive};
    std::vector<zip_uint64_t> files;
    std::vector<std::string> names;
    zip_int64_t entries = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char* n = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        std::string entry = n ? n : "";
        if (!entry.empty() && entry.back() == '/') continue;  // a folder
        files.push_back(static_cast<zip_uint64_t>(i));
        names.push_back(entry);
    }
    if (files.size() != 1) {
        std::string listed;
        for (std::size_t k = 0; k < names.size() && k < 3; ++k) listed += (k ? ", " : "") + names[k];
        if (names.size() > 3) listed += ", ...";
        fail(path, "", "zip: an archive holding " + std::to_string(files.size()) +
                           (files.size() == 1 ? " file" : " files") + (listed.empty() ? "" : " (" + listed + ")") +
                           "; one holding exactly one graph file is read");
    }
    name = names[0];
    const std::string member = "zip member '" + name + "'";
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, files[0], 0, &st) != 0) fail(path, "", member + ": " + zip_strerror(archive));
    // A field of st means something only when its bit in valid is set, hence the test before each
    // use.
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        fail(path, "", member + " is encrypted; give it unpacked");
    if ((st.valid & ZIP_STAT_SIZE) && st.size > limit) declaredTooLarge(path, member, st.size, limit);
    zip_file_t* f = zip_fopen_index(archive, files[0], 0);
    if (!f) fail(path, "", member + ": " + zip_strerror(archive));
    // Declared after the archive's guard and so destroyed before it: the member is closed while
    // its archive still exists.
    struct CloseFile {
        zip_file_t* f;
        ~CloseFile() { zip_fclose(f); }
    } closeFile{f};
    std::string out;
    // The declared size has passed the limit check above, so this reservation is bounded; the loop
    // still checks what really arrives.
    if (st.valid & ZIP_STAT_SIZE) out.reserve(static_cast<std::size_t>(st.size));
    std::vector<char> buf(1 << 16);
    while (true) {
        zip_int64_t n = zip_fread(f, buf.data(), buf.size());
        if (n < 0) fail(path, "", member + ": damaged data (" + zip_file_strerror(f) + ")");
        if (n == 0) break;
        if (static_cast<std::size_t>(n) > limit - out.size()) grewTooLarge(path, member, limit);
        out.append(buf.data(), static_cast<std::size_t>(n));
    }
    return out;
}

}  // namespace

bool unpack(const std::string& path, const std::string& bytes, std::string& content, std::string& name,
            std::size_t limit) {
    const std::string ext = extension(path);
    const bool gz = isGzip(bytes), zip = isZip(bytes);
    if (!gz && !zip) {
        if (ext == "gz") fail(path, "", "not gzip data (a .gz file starts with the bytes 1f 8b)");
        if (ext == "zip") fail(path, "", "not a zip archive (a .zip file starts with the bytes PK)");
        return false;
    }
    std::string inner;
    std::string unpacked = gz ? gunzip(path, bytes, limit) : unzip(path, bytes, limit, inner);
    // Drops the three characters of ".gz" in either case: "g.dot.gz" becomes "g.dot". Gzip data
    // under another extension keeps the whole path as its name.
    if (gz) inner = ext == "gz" ? path.substr(0, path.size() - 3) : path;
    if (isGzip(unpacked) || isZip(unpacked))
        fail(path, "", "a compressed file inside the compressed one; only one level is unpacked");
    // Assigned after the last possible refusal, so a throw leaves both of the caller's strings as
    // they were.
    content = std::move(unpacked);
    name = std::move(inner);
    return true;
}

}  // namespace Graph
