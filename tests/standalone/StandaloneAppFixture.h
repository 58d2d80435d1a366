#pragma once

// What the app's tests share: the app started on an X display and a JACK server of the test's
// own, between the probe's clients, and the places of its main window that they look at.

#include "JackProbe.h"
#include "SignalAnalysis.h"
#include "TestEnvironment.h"
#include "X11Desktop.h"
#include "X11Window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace standalone
{
inline constexpr double sampleRate = 48000.0;
// JACK's threads run without real-time priority here: with blocks of about 43 ms, a busy machine
// seldom keeps one of them waiting long enough for the server to drop a cycle.
inline constexpr int blockSize = 2048;
inline constexpr int numChannels = 2;

// JUCE's JACK device joins the server as a client named after the product. Its audio devices are
// the other clients: it connects its inputs to the ports of the one chosen as input device, and
// its outputs to the one chosen as output device.
inline const std::string appClient = "Volmira";
inline const std::string sourceClient = "test-signal";
inline const std::string recorderClient = "test-recorder";

// The look-ahead parameter's default of 10 ms, in whole samples: the delay of the audio path.
inline constexpr std::size_t lookaheadSamples = (std::size_t) (0.010 * sampleRate);

// Generous bounds for a loaded machine; the tests wait for events, not for these times.
inline constexpr std::chrono::seconds startTimeout { 30 };
inline constexpr std::chrono::seconds quitTimeout { 15 };

// A loaded machine can make the JACK server drop cycles; a take it dropped cycles in is played
// again, up to this many takes in all.
inline constexpr int maxTakes = 5;

// The editor's size and the colours of its title bar, by which a test finds it in the window.
inline constexpr int editorWidth = 560;
inline constexpr int editorHeight = 180;
inline constexpr std::uint32_t titleBarColour = 0x1c1c20;
inline constexpr std::uint32_t titleLineColour = 0x383838;
inline constexpr int titleLineRow = 39;

struct Point
{
    int x, y;
};

// Places in the window's title bar and in its options menu, in the framework's default look:
// "Options" at 8, 6, 60 wide, "Level files..." 8 further right, 80 wide, both 18 high.
inline constexpr Point optionsButtonCentre { 38, 15 };
inline constexpr Point levelFilesButtonCentre { 116, 15 };
inline constexpr Point firstMenuItem { 20, 10 };

/** Where the editor's top-left corner is in the screenshot: the top row of a title bar exactly as
    wide as the editor, with the title bar's bottom line under it. */
std::optional<Point> findEditor (const Screenshot& shot);

/** A plain value of the app's settings, by name. */
std::optional<std::string> readSetting (const std::string& settings, const std::string& name);

std::string describeDisturbance (const Recording& recording);

/** The last half second of a step of the signal, when the compressor has settled on its level. */
SampleRange settledPartOf (std::size_t step, std::size_t framesPerStep, std::size_t delay);

/** A signal played through the app and what came back from it. */
struct Take
{
    std::vector<float> input;

    /** The first recording in which JACK dropped no cycle; no channels if there was none. */
    Channels output;

    /** Why there is no output, for failure messages. */
    std::string failure;
};

/** The app as a user runs it, on a JACK server, an X display and a home folder of the test's own,
    with the probe's clients on the server. */
class StandaloneAppFixture : public ::testing::Test
{
protected:
    StandaloneAppFixture();

    std::filesystem::path settingsFile() const;

    /** Settings as a user leaves them who has chosen the probe's clients in the app's audio
        settings dialog, with its "Mute audio input" box off. */
    void chooseTheProbeInTheSettings() const;

    /** An ALSA configuration that defines no device: the app sees no sound card, whatever the
        machine has, and JACK is the only kind of device it can open by itself. */
    std::filesystem::path writeConfigurationWithoutSoundCards() const;

    std::unique_ptr<Subprocess> launchApp();

    /** What the app and the JACK server printed, for failure messages. */
    std::string logs() const;

    std::optional<WindowId> waitForWindow (Subprocess& app);

    /** Waits until the app has opened its JACK device between the probe's clients. */
    bool waitForAudio (Subprocess& app);

    /** An app started on the probe's devices, with its window and its failure to get that far. */
    struct RunningApp
    {
        std::unique_ptr<Subprocess> process;
        std::optional<WindowId> window;
        std::string failure;
    };

    /** Starts the app and waits until it shows its window and has opened its JACK device. */
    RunningApp launchPlaying();

    /** Closes the app's window as a user does, and waits for the app to end, waking it meanwhile:
        the request is an X event like any other, which JUCE may leave unread (see DropDriver.cpp). */
    std::optional<ExitStatus> closeApp (Subprocess& app, WindowId window);

    /** Plays noise through the app, one step per level, the same on every channel, until a take
        has no dropped cycles. */
    Take playNoise (const std::vector<double>& levelsDb, std::size_t framesPerStep);

    static std::filesystem::path makeHome (const std::filesystem::path& folder);

    ScratchFolder scratch;
    std::filesystem::path home;
    JackServer jack;
    VirtualDisplay display;
    JackProbe probe;
    X11Connection x11;
    X11Desktop desktop;
    std::filesystem::path appLogFile;
    int launches = 0;
};
} // namespace standalone
