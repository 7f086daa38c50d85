// Graph files as they are often shipped: gzip-compressed (.gz, through zlib)
// or in a zip archive holding exactly one file (.zip, through libzip; folder
// entries aside). A container is known by its first bytes, or by its
// extension (a .gz or .zip file that is neither is refused). The unpacked
// content is bounded: a zip member whose declared size is beyond the limit is
// refused before anything is unpacked, and unpacking stops, refusing the file,
// as soon as the content outgrows the limit (a zip bomb, a gzip bomb, a
// declared size that lies). O(unpacked size).
#pragma once

#include <cstddef>
#include <string>

namespace Graph {

// The most a compressed graph file may unpack to: 1 GiB.
constexpr std::size_t MAX_UNPACKED_BYTES = std::size_t(1) << 30;

// When `bytes`, read from `path`, are gzip or zip data: true, with the
// content in `content` and the name that tells its format in `name` (the
// path without .gz, the zip member's name). False, with both untouched, for
// any other data. Throws ImportError ("PATH: reason") for a damaged, cut-short
// or encrypted container, a zip that does not hold exactly one file, a
// compressed file inside the one read, and content beyond `limit`.
bool unpack(const std::string& path, const std::string& bytes, std::string& content, std::string& name,
            std::size_t limit = MAX_UNPACKED_BYTES);

}  // namespace Graph
