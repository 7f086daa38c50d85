// timestretch: multiply every time value of an instance by an integer factor.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "job.h"
#include "timestretch/exit_status.h"

namespace {

const char* s_program_name = "";

// Multiplies deadline, budgets and arrival of every job; the caller has made
// sure every product fits in an int.
void scaleInstance(JobInstance* inst, int scale) {
    for (int i = 0; i < inst->size(); ++i) {
        Job* job = inst->at(i);
        job->deadline *= scale;
        job->lo_wcet *= scale;
        job->hi_wcet *= scale;
        job->arrival *= scale;
    }
}

// Reports the first product that does not fit in an int; true when all fit.
// Messages name the program without its directory, like the failed checks.
bool productsFit(JobInstance* inst, int scale) {
    for (int i = 0; i < inst->size(); ++i) {
        Job* job = inst->at(i);
        const std::pair<const char*, int> fields[] = {
            {"deadline", job->deadline}, {"lo_wcet", job->lo_wcet}, {"hi_wcet", job->hi_wcet}, {"arrival", job->arrival}};
        for (const auto& field : fields) {
            long long product = static_cast<long long>(field.second) * scale;
            if (product > INT_MAX || product < INT_MIN) {
                fprintf(stderr, "%s: %s: %s %d scaled by %d is %lld, which does not fit in a 32-bit integer\n",
                        program_invocation_short_name, job->name().c_str(), field.first, field.second, scale, product);
                return false;
            }
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    s_program_name = argv[0];
    if (argc != 4) {
        Util::print_tool_usage("src-tools/timestretch",
                               std::string(s_program_name) + " instance_filename  scale_factor output_filename\n");
        return Timestretch::USAGE_OR_INPUT;
    }
    const char* infilename = argv[1];
    const char* outfilename = argv[3];
    int scale = 0;
    sscanf(argv[2], "%d", &scale);
    // A factor of 0 would write windows that cannot be read back.
    if (scale <= 0) {
        fprintf(stderr, "Parse error for scale\n");
        return Timestretch::BAD_SCALE;
    }

    JobInstance instance;
    if (!instance.read(infilename)) {
        fprintf(stderr, "%s: cannot open instance file '%s': %s\n", program_invocation_short_name, infilename, strerror(errno));
        return Timestretch::USAGE_OR_INPUT;
    }
    if (!productsFit(&instance, scale)) return Timestretch::BAD_SCALE;
    scaleInstance(&instance, scale);
    instance.write(outfilename);
    printf("Scaled instance written to %s\n", outfilename);
    return Timestretch::OK;
}
