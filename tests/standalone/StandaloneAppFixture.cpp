/*
 * Sets up a private JACK server, display and home folder, then starts, observes, feeds and closes
 * the app inside them. The constructor brings up the surroundings but not the app, so a test can
 * write settings before launching. launchPlaying then waits for the window and the audio
 * connection, playNoise records through that connection, and closeApp ends the process. The free
 * functions interpret what a run leaves behind: a screenshot, the settings text, or a recording
 * and its steps.
 */
#include "StandaloneAppFixture.h"

#include <fstream>
#include <iostream>
#include <regex>

namespace standalone
{
namespace
{
    // The caller keeps x + width within the screenshot, since nothing is checked here.
    bool rowHasColour (const Screenshot& shot, int y, int x, int width, std::uint32_t colour)
    {
        for (int i = 0; i < width; ++i)
            if (shot.at (x + i, y) != colour)
                return false;

        return true;
    }
} // namespace

std::optional<Point> findEditor (const Screenshot& shot)
{
    for (int y = 0; y + titleLineRow < shot.height; ++y)
    {
        for (int x = 0; x + editorWidth <= shot.width; ++x)
        {
            // A run of title bar colour wider than the editor is rejected, because a neighbouring
            // pixel would match. At the screenshot's borders the first operand short-circuits, so
            // no pixel outside is read.
            const auto startsRow = x == 0 || shot.at (x - 1, y) != titleBarColour;
            const auto endsRow = x + editorWidth == shot.width || shot.at (x + editorWidth, y) != titleBarColour;

            if (startsRow && endsRow
                && rowHasColour (shot, y, x, editorWidth, titleBarColour)
                && rowHasColour (shot, y + titleLineRow, x, editorWidth, titleLineColour))
                return Point { x, y };
        }
    }

    return {};
}

std::optional<std::string> readSetting (const std::string& settings, const std::string& name)
{
    std::smatch value;

    // Matches only when val directly follows name, so audioSetup, which holds a nested element,
    // yields nothing. An empty val yields an empty string instead, and XML entities come back
    // undecoded.
    if (! std::regex_search (settings, value, std::regex ("<VALUE name=\"" + name + "\" val=\"([^\"]*)\"")))
        return {};

    return value[1];
}

std::string describeDisturbance (const Recording& recording)
{
    return std::to_string (recording.xruns) + " xruns, " + std::to_string (recording.clockJumps) + " frame clock jumps";
}

SampleRange settledPartOf (std::size_t step, std::size_t framesPerStep, std::size_t delay)
{
    // With step 1, 48000 frames per step and a delay of 480, the range is [72480, 96480). Steps
    // need at least 24000 frames, or the range reaches back before its own step.
    const auto end = (step + 1) * framesPerStep + delay;
    return { end - (std::size_t) (sampleRate / 2), end };
}

// Members are initialised in the order the class declares them: the folder before the home in it,
// the server before the probe that joins it, the display before its connections. Destruction runs
// in reverse, so clients go before their servers.
StandaloneAppFixture::StandaloneAppFixture()
    : home (makeHome (scratch.getPath()))
    , jack (home, sampleRate, blockSize)
    , display (scratch.getPath() / "xvfb.log")
    , probe (jack.getName(), sourceClient, recorderClient, numChannels)
    , x11 (display.getName())
    , desktop (display.getName())
{
}

std::filesystem::path StandaloneAppFixture::settingsFile() const
{
    // Where JUCE's standalone app keeps its settings on Linux: ~/.config/<app name>.settings.
    return home / ".config" / "Volmira.settings";
}

void StandaloneAppFixture::chooseTheProbeInTheSettings() const
{
    // An output stream creates the file but not its missing folders.
    std::filesystem::create_directories (settingsFile().parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete before an
    // app can be launched.
    std::ofstream (settingsFile()) << R"(<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioInputDeviceName=")"
                                   << sourceClient << R"(" audioOutputDeviceName=")" << recorderClient << R"("/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
)";
}

std::filesystem::path StandaloneAppFixture::writeConfigurationWithoutSoundCards() const
{
    const auto file = scratch.getPath() / "alsa.conf";
    std::ofstream (file) << "# no devices\n";
    return file;
}

std::unique_ptr<Subprocess> StandaloneAppFixture::launchApp()
{
    Subprocess::Options options;
    options.command = { VOLMIRA_STANDALONE_APP };
    options.environment = { { "HOME", home.string() },
                            { "DISPLAY", display.getName() },
                            { "ALSA_CONFIG_PATH", writeConfigurationWithoutSoundCards().string() },
                            { "JACK_DEFAULT_SERVER", jack.getName() },
                            { "JACK_NO_START_SERVER", "1" } };
    // Each launch gets its own log, app-1.log, then app-2.log; logs() reads only the latest.
    appLogFile = scratch.getPath() / ("app-" + std::to_string (++launches) + ".log");
    options.logFile = appLogFile.string();
    return std::make_unique<Subprocess> (options);
}

std::string StandaloneAppFixture::logs() const
{
    return "\n--- app output:\n" + readTextFile (appLogFile) + "\n--- jackd output:\n" + jack.getLog();
}

std::optional<WindowId> StandaloneAppFixture::waitForWindow (Subprocess& app)
{
    std::optional<WindowId> window;
    // Ending the wait when the app exits spares a test the full timeout after a crash.
    const auto mappedOrEnded = [&]
    {
        window = x11.findWindowOf (app.getPid());
        return window.has_value() || ! app.isRunning();
    };

    waitUntil (mappedOrEnded, startTimeout);
    return window;
}

bool StandaloneAppFixture::waitForAudio (Subprocess& app)
{
    const auto connectedOrEnded = [&]
    { return probe.isConnectedBetween (appClient) || ! app.isRunning(); };
    // The wait also ends when the app exits, so the second check tells a connection from an exit.
    return waitUntil (connectedOrEnded, startTimeout) && app.isRunning();
}

StandaloneAppFixture::RunningApp StandaloneAppFixture::launchPlaying()
{
    // The process is returned even on failure, and an empty failure text means the app is playing.
    RunningApp app { launchApp(), {}, {} };
    app.window = waitForWindow (*app.process);

    if (! app.window.has_value())
        app.failure = "the app mapped no window";
    else if (! waitForAudio (*app.process))
        app.failure = "the app did not connect to the probe's JACK ports";

    return app;
}

std::optional<ExitStatus> StandaloneAppFixture::closeApp (Subprocess& app, WindowId window)
{
    x11.requestClose (window);
    desktop.waitWaking ([&]
                        { return ! app.isRunning(); },
                        quitTimeout,
                        { window });
    return app.waitForExit ({});
}

Take StandaloneAppFixture::playNoise (const std::vector<double>& levelsDb, std::size_t framesPerStep)
{
    Take take;
    take.input = makeNoiseSteps (levelsDb, framesPerStep);
    const Channels signal (numChannels, take.input);
    // 96000 frames give 2000 ms; startTimeout is added as slack.
    const auto duration = std::chrono::milliseconds ((long) ((double) take.input.size() / sampleRate * 1000.0));
    std::string disturbances;

    for (int attempt = 1; attempt <= maxTakes; ++attempt)
    {
        // A recording as long as the signal and the longest look-ahead the plug-in has.
        auto recording = probe.playAndRecord (signal, 8192, duration + startTimeout);

        // An unfinished recording ends the attempts at once; only dropped cycles lead to another
        // take.
        if (recording.channels.empty())
        {
            take.failure = "the recording did not finish";
            return take;
        }

        if (recording.isUndisturbed())
        {
            take.output = std::move (recording.channels);
            return take;
        }

        const auto note = "take " + std::to_string (attempt) + ": " + describeDisturbance (recording);
        std::cout << "JACK dropped cycles in " << note << std::endl;
        disturbances += "\n  " + note;
    }

    take.failure = "JACK dropped cycles in every take:" + disturbances;
    return take;
}

std::filesystem::path StandaloneAppFixture::makeHome (const std::filesystem::path& folder)
{
    // Static because it runs while the members are still being initialised.
    std::filesystem::create_directory (folder / "home");
    return folder / "home";
}
} // namespace standalone
