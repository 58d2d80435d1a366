#pragma once

#include "Subprocess.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace standalone
{
/** Calls the condition every few milliseconds until it holds or the time is up; returns whether
    it held. */
bool waitUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout);

/** A new empty folder under the system's temporary folder, removed with everything in it. */
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();

    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

    const std::filesystem::path& getPath() const noexcept { return path; }

private:
    std::filesystem::path path;
};

/** A JACK server of the test's own, under a name no other test or user shares, on the dummy
    driver: it keeps time like a sound card without needing one. */
class JackServer
{
public:
    /** Starts jackd and waits until it takes clients; throws std::runtime_error if it does not. */
    JackServer (const std::filesystem::path& home, double sampleRate, int blockSize);

    /** Stops the server, giving it the chance to remove its shared-memory files. */
    ~JackServer();

    const std::string& getName() const noexcept { return name; }
    std::string getLog() const;

private:
    std::string name;
    std::filesystem::path logFile;
    std::unique_ptr<Subprocess> process;
};

/** An X server of the test's own (Xvfb) on the first free display, with no window manager. */
class VirtualDisplay
{
public:
    /** Starts Xvfb and waits until it takes clients; throws std::runtime_error if it does not. */
    explicit VirtualDisplay (const std::filesystem::path& logFile);
    ~VirtualDisplay();

    /** The display's name for DISPLAY, e.g. ":3". */
    const std::string& getName() const noexcept { return name; }

private:
    std::string name;
    std::unique_ptr<Subprocess> process;
};

/** The whole text of a file, or an empty string if it cannot be read. */
std::string readTextFile (const std::filesystem::path& file);
} // namespace standalone
