#include "experiment/external_analysis.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace Experiment {

namespace {

double cpuSeconds(const struct rusage& ru) {
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec * 1e-6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec * 1e-6;
}

// The first line of the output, cut short and without control bytes.
std::string firstLine(const std::string& output) {
    std::string line = output.substr(0, output.find('\n'));
    if (line.size() > 200) line = line.substr(0, 197) + "...";
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return line;
}

// What the supervisor reports of the command once it has ended.
struct Ended {
    int status;
    struct rusage ru;
};

// In the command's process: its descriptors and signals, then the program.
// Only async-signal-safe calls: the runner may have threads.
[[noreturn]] void startCommand(char* const* argv, int out_fd, int error_fd, pid_t supervisor) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != supervisor) _exit(127);
    int in = open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(out_fd, 2) < 0) {
        int e = errno;
        (void)!write(error_fd, &e, sizeof e);
        _exit(127);
    }
    // The worker ignores these; an ignored signal would stay ignored in the program.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execvp(argv[0], argv);
    int e = errno;
    (void)!write(error_fd, &e, sizeof e);
    _exit(127);
}

// The supervisor: leads a process group of its own, in which it starts the
// command. When the command exits, its status and resource use go to
// `error_fd` and the whole group (whatever the command left running, and the
// supervisor) is killed; when the process that started the supervisor dies
// (kill -9 included), the parent-death signal has it kill the group as well,
// so no command or child of one outlives its run. Async-signal-safe calls only.
[[noreturn]] void supervise(char* const* argv, int out_fd, int error_fd, pid_t parent) {
    signal(SIGCHLD, SIG_DFL);  // waited for here, not reaped by the system
    signal(SIGTERM, SIG_DFL);
    sigset_t wanted;
    sigemptyset(&wanted);
    sigaddset(&wanted, SIGCHLD);
    sigaddset(&wanted, SIGTERM);
    sigprocmask(SIG_BLOCK, &wanted, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    setpgid(0, 0);
    pid_t self = getpid();
    pid_t command = fork();
    if (command == 0) startCommand(argv, out_fd, error_fd, self);
    if (command < 0) {
        int e = errno;
        (void)!write(error_fd, &e, sizeof e);
        _exit(127);
    }
    close(out_fd);  // the output pipe ends when the command's group has let go of it
    for (;;) {
        int sig = 0;
        if (sigwait(&wanted, &sig) != 0) continue;
        if (sig == SIGTERM) break;  // the runner is gone
        Ended ended = {};
        pid_t got = wait4(command, &ended.status, WNOHANG, &ended.ru);
        if (got == command) {
            (void)!write(error_fd, &ended, sizeof ended);
            break;
        }
    }
    kill(-self, SIGKILL);
    _exit(127);
}

}  // namespace

ExternalVerdict runExternalAnalysis(const std::string& name, const std::vector<std::string>& args) {
    ExternalVerdict verdict;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        verdict.message = name + ": cannot start '" + args[0] + "': " + std::strerror(errno);
        return verdict;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        int e = errno;
        close(out[0]);
        close(out[1]);
        verdict.message = name + ": cannot start '" + args[0] + "': " + std::strerror(e);
        return verdict;
    }
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) supervise(argv.data(), out[1], err[1], parent);
    int fork_errno = errno;
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(out[0]);
        close(err[0]);
        verdict.message = name + ": cannot start '" + args[0] + "': " + std::strerror(fork_errno);
        return verdict;
    }
    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (output.size() < KEPT_OUTPUT)
            output.append(buffer, std::min(static_cast<size_t>(n), KEPT_OUTPUT - output.size()));
    }
    close(out[0]);
    // The supervisor's report: an errno when the program did not start, then
    // how the command ended.
    std::string report;
    while ((n = read(err[0], buffer, sizeof buffer)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (report.size() < sizeof(int) + sizeof(Ended)) report.append(buffer, static_cast<size_t>(n));
    }
    close(err[0]);
    int supervisorStatus = 0;
    while (waitpid(pid, &supervisorStatus, 0) < 0 && errno == EINTR) {
    }
    if (report.size() == sizeof(int) + sizeof(Ended) || report.size() == sizeof(int)) {
        int exec_errno = 0;
        std::memcpy(&exec_errno, report.data(), sizeof exec_errno);
        verdict.message = name + ": cannot run '" + args[0] + "': " + std::strerror(exec_errno);
        return verdict;
    }
    if (report.size() != sizeof(Ended)) {
        verdict.message = name + ": '" + args[0] + "' ended without its status (its supervisor was stopped)";
        return verdict;
    }
    Ended ended;
    std::memcpy(&ended, report.data(), sizeof ended);
    const int status = ended.status;
    verdict.cpu_s = cpuSeconds(ended.ru);
    verdict.peak_kib = ended.ru.ru_maxrss;
    std::string shown = firstLine(output);
    std::string said = shown.empty() ? "" : ": " + shown;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        verdict.kind = ExternalVerdict::SCHEDULABLE;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 1) {
        verdict.kind = ExternalVerdict::NOT_SCHEDULABLE;
    } else if (WIFSIGNALED(status)) {
        verdict.message = name + ": '" + args[0] + "' ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                          strsignal(WTERMSIG(status)) + ")" + said;
    } else {
        verdict.message = name + ": '" + args[0] + "' exited with status " + std::to_string(WEXITSTATUS(status)) +
                          " (not a verdict: 0 schedulable or 1 not schedulable)" + said;
    }
    return verdict;
}

}  // namespace Experiment
