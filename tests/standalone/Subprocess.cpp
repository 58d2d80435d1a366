/*
 * Runs a program as a child process and records how it ended. The constructor builds the argument
 * and environment arrays and forks; the child then arranges its descriptors and calls execve.
 * Later questions about the child go through reap, which stores the exit status once waitpid
 * delivers it, and isRunning, waitForExit, stop and kill rest on that stored value. Signals are
 * sent only after isRunning has found the child not yet reaped, because the system may give a
 * reaped process ID to another process.
 */
#include "Subprocess.h"

#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace standalone
{
namespace
{
    std::map<std::string, std::string> currentEnvironment()
    {
        std::map<std::string, std::string> variables;

        for (auto** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string text (*entry);
            const auto equals = text.find ('=');

            // Splitting at the first '=' keeps later ones in the value: "A=b=c" gives the name A
            // and the value "b=c".
            if (equals != std::string::npos)
                variables[text.substr (0, equals)] = text.substr (equals + 1);
        }

        return variables;
    }

    /** Strings and the null-terminated pointer array that execve wants, built before fork: a child of
    a threaded process may only make async-signal-safe calls until it runs the program. */
    struct CStringArray
    {
        explicit CStringArray (std::vector<std::string> items)
            : strings (std::move (items))
        {
            // The pointers lead into the strings' own buffers, so they are taken once the vector
            // has its final contents.
            for (auto& item : strings)
                pointers.push_back (item.data());

            pointers.push_back (nullptr);
        }

        std::vector<std::string> strings;
        std::vector<char*> pointers;
    };

    CStringArray environmentFor (const Subprocess::Options& options)
    {
        auto variables = currentEnvironment();

        // Applied after the inherited variables, so that a name present in both takes the value
        // from the options.
        for (const auto& [name, value] : options.environment)
            variables[name] = value;

        std::vector<std::string> entries;

        for (const auto& [name, value] : variables)
            entries.push_back (name + "=" + value);

        return CStringArray (std::move (entries));
    }

    [[noreturn]] void runInChild (const CStringArray& command,
                                  const CStringArray& environment,
                                  const char* logFile,
                                  int descriptor3,
                                  pid_t parent)
    {
        // The test process may die without running any destructor: the child goes with it.
        if (prctl (PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
            _exit (127);

        const auto output = open (logFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);

        // Both streams share one open file and thus one write position, so neither overwrites the
        // other's text.
        if (output < 0 || dup2 (output, STDOUT_FILENO) < 0 || dup2 (output, STDERR_FILENO) < 0)
            _exit (127);

        const auto input = open ("/dev/null", O_RDONLY);

        if (input < 0 || dup2 (input, STDIN_FILENO) < 0)
            _exit (127);

        if (descriptor3 >= 0 && dup2 (descriptor3, 3) < 0)
            _exit (127);

        // Nothing else of the test's (its JACK and X connections) leaks into the program.
        const auto firstToClose = descriptor3 >= 0 ? 4u : 3u;
        // Closing starts at 4 when descriptor 3 is passed on, otherwise at 3; ~0u extends the
        // range to the highest possible number.
        syscall (SYS_close_range, firstToClose, ~0u, 0);

        execve (command.pointers[0], command.pointers.data(), environment.pointers.data());
        // execve returns only on failure, which the parent then sees as exit code 127. _exit skips
        // the exit handlers and stream buffers copied from the parent.
        _exit (127);
    }
} // namespace

std::string describe (const std::optional<ExitStatus>& status)
{
    if (! status.has_value())
        return "still running";

    return (status->exited ? "exit code " : "signal ") + std::to_string (status->code);
}

Subprocess::Subprocess (const Options& options)
{
    if (options.command.empty())
        throw std::runtime_error ("no program to run");

    const CStringArray command (options.command);
    const auto environment = environmentFor (options);
    const auto logFile = options.logFile.empty() ? std::string ("/dev/null") : options.logFile;
    // Read before the fork: if the parent dies before the child's prctl call, no death signal
    // comes, and the child notices by comparing getppid with this value.
    const auto parent = getpid();

    pid = fork();

    if (pid < 0)
        throw std::runtime_error ("fork failed: " + std::string (std::strerror (errno)));

    if (pid == 0)
        runInChild (command, environment, logFile.c_str(), options.descriptor3, parent);
}

Subprocess::~Subprocess()
{
    kill();
}

bool Subprocess::reap (int options)
{
    if (status.has_value())
        return true;

    int wstatus = 0;

    // With WNOHANG, waitpid returns 0 while the child runs, so the status stays empty; with 0 it
    // blocks until the child ends.
    if (waitpid (pid, &wstatus, options) != pid)
        return false;

    if (WIFEXITED (wstatus))
        status = ExitStatus { true, WEXITSTATUS (wstatus) };
    else
        status = ExitStatus { false, WTERMSIG (wstatus) };

    return true;
}

bool Subprocess::isRunning()
{
    return ! reap (WNOHANG);
}

std::optional<ExitStatus> Subprocess::waitForExit (std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    while (isRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    return status;
}

std::optional<ExitStatus> Subprocess::stop (std::chrono::milliseconds timeout)
{
    if (isRunning())
        ::kill (pid, SIGTERM);

    if (waitForExit (timeout).has_value())
        return status;

    // The result stays empty although the status now holds the end of the process, so a caller can
    // tell a forced kill from an end within the time.
    kill();
    return {};
}

void Subprocess::kill()
{
    if (! isRunning())
        return;

    ::kill (pid, SIGKILL);
    // Waiting here collects the killed child, which would otherwise remain as a zombie.
    reap (0);
}
} // namespace standalone
