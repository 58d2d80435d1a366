#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace standalone
{
/** How a child process ended. */
struct ExitStatus
{
    /** True when the process returned from main or called exit; false when a signal ended it. */
    bool exited = false;

    /** The exit code, or the number of the signal that ended the process. */
    int code = 0;
};

/** Describes exit statuses in test messages, e.g. "exit code 0" or "signal 9". */
std::string describe (const std::optional<ExitStatus>& status);

/** A program run by a test. It never outlives its owner: the destructor kills it if it is still
    running, and the kernel kills it if the test process dies first. */
class Subprocess
{
public:
    struct Options
    {
        /** The program's path, then its arguments. */
        std::vector<std::string> command;

        /** Variables added to the test's own environment, or replacing them. */
        std::map<std::string, std::string> environment;

        /** Where its standard output and error go; empty for nowhere. */
        std::string logFile;

        /** A descriptor the program inherits as descriptor 3, or -1. */
        int descriptor3 = -1;
    };

    /** Starts the program; throws std::runtime_error when it cannot be started. */
    explicit Subprocess (const Options& options);

    /** Kills the program if it is still running. */
    ~Subprocess();

    Subprocess (const Subprocess&) = delete;
    Subprocess& operator= (const Subprocess&) = delete;

    pid_t getPid() const noexcept { return pid; }

    /** True until the program has ended. */
    bool isRunning();

    /** Waits for the program to end by itself, at most for the given time. */
    std::optional<ExitStatus> waitForExit (std::chrono::milliseconds timeout);

    /** Asks the program to stop with SIGTERM, and kills it if it has not ended within the time. */
    std::optional<ExitStatus> stop (std::chrono::milliseconds timeout);

    /** Kills the program with SIGKILL and waits for it. */
    void kill();

private:
    bool reap (int options);

    pid_t pid = -1;
    std::optional<ExitStatus> status;
};
} // namespace standalone
