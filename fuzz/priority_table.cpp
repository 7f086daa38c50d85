// The priority-table file reader. Settings: "@ <job count>" (default: the
// number of tokens of the file, at least 1). A table it returns lists every
// job exactly once.
#include <algorithm>
#include <string>
#include <vector>

#include "fix_prio.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzInput::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput::Input in = FuzzInput::split(data, size);
    int tokens = 0;
    for (std::size_t i = 0; i < in.content.size(); ++i)
        if (in.content[i] == 'J') ++tokens;
    int jobcount = FuzzInput::intSetting(in, 0, -2, 100000, std::max(tokens, 1));
    FuzzInput::MemFile file(in.content);
    FuzzInput::allowFailedChecks([&] {
        std::vector<int> PT = FixPrio::PTfromFile(file.path(), jobcount);
        std::vector<int> sorted = PT;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < static_cast<int>(sorted.size()); ++i)
            if (sorted[i] != i || static_cast<int>(sorted.size()) != jobcount)
                FuzzInput::finding("the table is no permutation of the jobs");
    });
    return 0;
}
