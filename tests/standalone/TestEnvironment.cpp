/*
 * Sets up the surroundings of a standalone test: a scratch folder, a JACK server and a virtual X
 * display. Each server is a Subprocess, and its constructor returns only after a sign of
 * readiness: jackd has accepted a client, or Xvfb has written its display number to a pipe. The
 * destructors ask the servers to stop and leave the forced kill to Subprocess::stop when the time
 * is up. The folders for the log files must exist beforehand, since the child creates only the
 * file itself.
 */
#include "TestEnvironment.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <jack/jack.h>
#include <poll.h>
#include <unistd.h>

namespace standalone
{
namespace
{
    constexpr std::chrono::seconds serverStartTimeout { 20 };
    constexpr std::chrono::seconds serverStopTimeout { 10 };

    void ignoreJackMessage (const char*) {}

    /** A name that no other process, and no other server of this process, has used. */
    std::string uniqueName (const std::string& prefix)
    {
        // The process ID separates test processes and the counter separates servers within one:
        // process 4711 gets "volmira-test-4711-1", then "volmira-test-4711-2".
        static std::atomic<int> counter { 0 };
        return prefix + "-" + std::to_string (getpid()) + "-" + std::to_string (++counter);
    }

    bool jackServerAnswers (const std::string& serverName)
    {
        jack_status_t status {};
        // JackNoStartServer keeps the probe from launching a server itself, which would make the
        // answer meaningless. JackServerName makes libjack read the extra name argument.
        const auto options = static_cast<jack_options_t> (JackNoStartServer | JackServerName);
        auto* client = jack_client_open ("volmira-test-ping", options, &status, serverName.c_str());

        if (client == nullptr)
            return false;

        jack_client_close (client);
        return true;
    }

    /** The two ends of a pipe, closed with it. */
    struct Pipe
    {
        Pipe()
        {
            int fds[2] {};

            if (pipe (fds) != 0)
                throw std::runtime_error ("cannot make a pipe");

            readEnd = fds[0];
            writeEnd = fds[1];
        }

        Pipe (const Pipe&) = delete;
        Pipe& operator= (const Pipe&) = delete;

        ~Pipe()
        {
            close (readEnd);
            closeWriteEnd();
        }

        void closeWriteEnd()
        {
            if (writeEnd >= 0)
                close (writeEnd);

            // Marks the end as closed, so that the destructor does not close the same number again
            // after it may have been reused for another file.
            writeEnd = -1;
        }

        int readEnd = -1, writeEnd = -1;
    };

    /** Reads the display number that Xvfb writes to the pipe once it takes connections. */
    std::string readDisplayNumber (int pipe, const Subprocess& xvfb)
    {
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + serverStartTimeout;

        while (std::chrono::steady_clock::now() < deadline)
        {
            // Waiting in slices of 100 ms brings the loop back to the deadline check even when
            // nothing arrives.
            pollfd request { pipe, POLLIN, 0 };

            if (poll (&request, 1, 100) <= 0)
                continue;

            char c = 0;

            // A read of 0 bytes means that no process holds the writing end any more, so an Xvfb
            // that has ended is noticed at once instead of after the full timeout.
            if (read (pipe, &c, 1) != 1)
                break;

            if (c == '\n')
                return number;

            number += c;
        }

        throw std::runtime_error ("Xvfb (pid " + std::to_string (xvfb.getPid()) + ") did not report its display");
    }
} // namespace

bool waitUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    // The condition is tested before the clock, so it runs at least once even with a timeout of
    // zero.
    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    return true;
}

ScratchFolder::ScratchFolder()
{
    // mkdtemp replaces the six X characters in place, so this string must be writable and
    // afterwards holds the folder's real name.
    auto pattern = (std::filesystem::temp_directory_path() / "volmira-standalone-XXXXXX").string();

    if (mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot make a scratch folder");

    path = pattern;
}

ScratchFolder::~ScratchFolder()
{
    // The overload with an error code reports a failed removal without throwing, which a
    // destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all (path, ignored);
}

JackServer::JackServer (const std::filesystem::path& home, double sampleRate, int blockSize)
    : name (uniqueName ("volmira-test")), logFile (home / "jackd.log")
{
    Subprocess::Options options;
    options.command = { VOLMIRA_JACKD,
                        "--name",
                        name,
                        "--no-realtime",
                        "-d",
                        "dummy",
                        "-r",
                        std::to_string ((int) sampleRate),
                        "-p",
                        std::to_string (blockSize) };

    // Keeps jackd from asking D-Bus for a sound card, which the dummy driver does not need.
    options.environment = { { "HOME", home.string() }, { "JACK_NO_AUDIO_RESERVATION", "1" } };
    options.logFile = logFile.string();
    process = std::make_unique<Subprocess> (options);

    // A server that is not up yet makes libjack complain on every try.
    jack_set_error_function (ignoreJackMessage);
    jack_set_info_function (ignoreJackMessage);

    // The wait also ends when jackd dies, so a bad start does not use up the timeout; the second
    // isRunning check tells the two outcomes apart. On the throw, the process member is still
    // destroyed, which kills a jackd that runs but never answered.
    if (! waitUntil ([this]
                     { return ! process->isRunning() || jackServerAnswers (name); },
                     serverStartTimeout)
        || ! process->isRunning())
        throw std::runtime_error ("jackd did not start:\n" + getLog());
}

JackServer::~JackServer()
{
    process->stop (serverStopTimeout);
}

std::string JackServer::getLog() const
{
    return readTextFile (logFile);
}

VirtualDisplay::VirtualDisplay (const std::filesystem::path& logFile)
{
    Pipe displayPipe;

    Subprocess::Options options;
    options.command = { VOLMIRA_XVFB, "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x1024x24" };
    options.logFile = logFile.string();
    // Becomes descriptor 3 in the child, matching the "3" after -displayfd.
    options.descriptor3 = displayPipe.writeEnd;
    process = std::make_unique<Subprocess> (options);

    // Only Xvfb may hold the writing end, or the pipe would never report Xvfb's end.
    displayPipe.closeWriteEnd();
    // A reported "3" becomes ":3", the form that DISPLAY and XOpenDisplay take.
    name = ":" + readDisplayNumber (displayPipe.readEnd, *process);
}

VirtualDisplay::~VirtualDisplay()
{
    process->stop (serverStopTimeout);
}

std::string readTextFile (const std::filesystem::path& file)
{
    std::ifstream stream (file);
    std::stringstream text;
    // A stream that failed to open inserts nothing, which leaves the text empty.
    text << stream.rdbuf();
    return text.str();
}
} // namespace standalone
