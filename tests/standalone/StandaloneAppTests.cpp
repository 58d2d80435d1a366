// The standalone app as a user runs it: started on an X display and a JACK server of the test's
// own, it shows the editor in its window, plays audio from JACK through the plug-in and back,
// quits when its window is closed, and keeps its audio settings for the next start.

#include "StandaloneAppFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>

namespace
{
using namespace standalone;
using namespace std::chrono_literals;

struct EditorPixel
{
    int x, y;
    std::uint32_t colour;
    const char* what;
};

const EditorPixel editorPixels[] {
    { 1, 100, 0x232326, "background, left edge" },
    { 254, 100, 0x232326, "background between the sections" },
    { 558, 100, 0x232326, "background, right edge" },
    { 280, 179, 0x232326, "background, bottom edge" },
    { 10, 100, 0x2c2c30, "controls section" },
    { 500, 160, 0x2c2c30, "output section" },
    { 10, 47, 0xbb2222, "controls header" },
    { 466, 47, 0x337733, "output header" },
};

bool isOneColour (const Screenshot& shot)
{
    return std::all_of (shot.pixels.begin(), shot.pixels.end(), [&shot] (std::uint32_t pixel)
                        { return pixel == shot.pixels.front(); });
}

std::string hex (std::uint32_t colour)
{
    char text[16] {};
    std::snprintf (text, sizeof (text), "#%06x", colour);
    return text;
}

/** The attributes of the device setup that the app saved, e.g. "deviceType" to "JACK". */
std::map<std::string, std::string> readAudioSetup (const std::string& settings)
{
    std::map<std::string, std::string> attributes;
    std::smatch element;

    if (! std::regex_search (settings, element, std::regex ("<DEVICESETUP([^>]*)>")))
        return attributes;

    const std::string text = element[1];
    const std::regex attribute ("([A-Za-z]+)=\"([^\"]*)\"");

    for (std::sregex_iterator i (text.begin(), text.end(), attribute), end; i != end; ++i)
        attributes[(*i)[1]] = (*i)[2];

    return attributes;
}

using StandaloneApp = StandaloneAppFixture;

TEST_F (StandaloneApp, ShowsTheEditorInItsWindow)
{
    chooseTheProbeInTheSettings();
    const auto app = launchApp();
    const auto window = waitForWindow (*app);
    ASSERT_TRUE (window.has_value()) << "the app mapped no window" << logs();

    // The window may be mapped before the editor has painted: look until it shows.
    std::optional<Screenshot> shot;
    std::optional<Point> editor;
    const auto editorShown = [&]
    {
        shot = x11.grab (*window);
        editor = shot.has_value() ? findEditor (*shot) : std::nullopt;
        return editor.has_value();
    };

    waitUntil (editorShown, startTimeout);

    ASSERT_TRUE (shot.has_value()) << "the window could not be grabbed" << logs();
    ASSERT_TRUE (shot->writePng (VOLMIRA_STANDALONE_SCREENSHOT));
    ASSERT_TRUE (editor.has_value()) << "no editor in the window; see " << VOLMIRA_STANDALONE_SCREENSHOT << logs();

    EXPECT_GE (shot->width, editorWidth);
    EXPECT_GE (shot->height, editorHeight);
    ASSERT_LE (editor->x + editorWidth, shot->width) << "the editor is cut off on the right";
    ASSERT_LE (editor->y + editorHeight, shot->height) << "the editor is cut off at the bottom";

    for (const auto& pixel : editorPixels)
        EXPECT_EQ (hex (shot->at (editor->x + pixel.x, editor->y + pixel.y)), hex (pixel.colour))
            << pixel.what << " at " << pixel.x << ", " << pixel.y;

    closeApp (*app, *window);
}

TEST_F (StandaloneApp, PlaysJackAudioThroughTheCompressor)
{
    chooseTheProbeInTheSettings();
    const auto app = launchApp();
    ASSERT_TRUE (waitForAudio (*app)) << "the app did not connect to the probe's JACK ports" << logs();

    // At the default sensitivity the threshold is about -18.7 dB. Both levels lie below it; the
    // quieter one is still loud enough that the boost is not faded out as for near-silence.
    struct Step
    {
        double levelDb;
        const char* name;
    };

    const Step steps[] { { -28.0, "quiet" }, { -20.0, "louder" } };
    const auto framesPerStep = (std::size_t) (1.5 * sampleRate);
    const auto take = playNoise ({ steps[0].levelDb, steps[1].levelDb }, framesPerStep);
    ASSERT_EQ (take.output.size(), (size_t) numChannels) << take.failure << logs();

    for (size_t channel = 0; channel < take.output.size(); ++channel)
    {
        SCOPED_TRACE ("channel " + std::to_string (channel + 1));
        const auto& output = take.output[channel];

        ASSERT_TRUE (allFinite (output));

        // The soft clipper x / (|x| + 1) keeps every sample below full scale.
        EXPECT_LT (peak (output), 1.0f);

        const auto delay = findDelay (take.input, output, 8191, settledPartOf (0, framesPerStep, 0));
        EXPECT_EQ (delay, lookaheadSamples) << "the audio is not delayed by the look-ahead alone";

        std::vector<double> gainsDb;

        for (size_t step = 0; step < std::size (steps); ++step)
        {
            SCOPED_TRACE (steps[step].name);
            const auto heard = settledPartOf (step, framesPerStep, delay);
            const auto played = settledPartOf (step, framesPerStep, 0);

            // The same noise, only scaled by a slowly moving gain and softly clipped.
            EXPECT_GT (correlationAtDelay (take.input, output, delay, heard), 0.9);
            gainsDb.push_back (rmsDb (output, heard) - rmsDb (take.input, played));
        }

        // An upward compressor raises quiet audio, and quieter audio more: below the threshold
        // each dB further down gets (1 - 1 / ratio) dB more boost, at least half a dB; less a dB
        // for how noise moves the detector.
        EXPECT_GT (gainsDb[0], 0.0);
        EXPECT_GT (gainsDb[0] - gainsDb[1], 0.5 * (steps[1].levelDb - steps[0].levelDb) - 1.0)
            << "quiet: " << gainsDb[0] << " dB, louder: " << gainsDb[1] << " dB";
    }

    if (const auto window = x11.findWindowOf (app->getPid()))
        closeApp (*app, *window);
}

TEST_F (StandaloneApp, PlaysItsInputThroughJackFromTheFirstStart)
{
    // No settings file: the app chooses its devices and its input muting by itself. It joins the
    // JACK server with its default devices, and the test patches it in between the probe's
    // clients, as a user does in a patchbay.
    ASSERT_FALSE (std::filesystem::exists (settingsFile()));
    const auto app = launchApp();
    const auto window = waitForWindow (*app);
    ASSERT_TRUE (window.has_value()) << "the app mapped no window" << logs();

    const auto patchedOrEnded = [&]
    { return probe.connectAround (appClient) || ! app->isRunning(); };
    ASSERT_TRUE (waitUntil (patchedOrEnded, startTimeout) && app->isRunning()) << "the app has no JACK ports to connect" << logs();
    ASSERT_TRUE (probe.isConnectedBetween (appClient));

    const auto framesPerStep = (std::size_t) sampleRate;
    const auto take = playNoise ({ -30.0 }, framesPerStep);
    ASSERT_EQ (take.output.size(), (size_t) numChannels) << take.failure << logs();

    // A muted input would leave the compressor's output silent.
    for (const auto& output : take.output)
        EXPECT_GT (correlationAtDelay (take.input, output, lookaheadSamples, settledPartOf (0, framesPerStep, lookaheadSamples)), 0.9)
            << "the input is muted";

    // The app leaves the live input in its settings for the next start.
    const auto status = closeApp (*app, *window);
    ASSERT_TRUE (status.has_value() && status->exited && status->code == 0) << describe (status) << logs();
    const auto settings = readTextFile (settingsFile());
    EXPECT_EQ (readSetting (settings, "shouldMuteInput"), "0") << settings;
}

TEST_F (StandaloneApp, OpensItsOwnAudioSettingsFromTheOptionsMenu)
{
    chooseTheProbeInTheSettings();
    const auto app = launchPlaying();
    ASSERT_TRUE (app.failure.empty()) << app.failure << logs();
    EXPECT_EQ (x11.getTitle (*app.window), "Volmira");

    // The "Options" button sits at the left end of the title bar; the menu opens under it.
    ASSERT_TRUE (x11.click (*app.window, optionsButtonCentre.x, optionsButtonCentre.y)) << "the display cannot click";
    std::optional<WindowId> menu;
    const auto menuShown = [&]
    {
        for (const auto other : x11.findWindowsOf (app.process->getPid()))
            if (other != *app.window)
                menu = other;

        return menu.has_value();
    };
    ASSERT_TRUE (waitUntil (menuShown, startTimeout)) << "no menu opened" << logs();

    // The menu highlights the item under the pointer once it has painted its items, and takes
    // Return for it. (It takes a click only when it sees the button held down for a while.)
    std::optional<Screenshot> unhighlighted;
    const auto menuPainted = [&]
    {
        unhighlighted = x11.grab (*menu);
        return unhighlighted.has_value() && ! isOneColour (*unhighlighted);
    };
    ASSERT_TRUE (waitUntil (menuPainted, startTimeout)) << "the menu shows nothing" << logs();
    ASSERT_TRUE (x11.moveMouse (*menu, firstMenuItem.x, firstMenuItem.y));
    const auto highlighted = [&]
    {
        const auto shot = x11.grab (*menu);
        return shot.has_value() && shot->at (firstMenuItem.x, firstMenuItem.y) != unhighlighted->at (firstMenuItem.x, firstMenuItem.y);
    };
    ASSERT_TRUE (waitUntil (highlighted, startTimeout)) << "the menu's first item was not highlighted" << logs();

    // The first item opens the audio settings. The framework's own dialog is titled
    // "Audio/MIDI Settings" and lists MIDI inputs; the app's own has no MIDI in it.
    std::vector<std::string> titles;
    auto menuOpen = true;
    const auto settingsShown = [&]
    {
        titles.clear();
        menuOpen = false;

        for (const auto other : x11.findWindowsOf (app.process->getPid()))
        {
            titles.push_back (x11.getTitle (other));
            menuOpen = menuOpen || other == *menu;
        }

        return std::find (titles.begin(), titles.end(), "Audio Settings") != titles.end();
    };

    // The key goes to the window that has the keyboard's focus, which on a busy machine the menu
    // may take only after a first press: Return again while the menu stays open.
    auto shown = false;

    for (const auto givingUp = std::chrono::steady_clock::now() + startTimeout; ! shown && std::chrono::steady_clock::now() < givingUp;)
    {
        ASSERT_TRUE (x11.pressReturn());
        shown = waitUntil (settingsShown, 3s) || (! menuOpen && waitUntil (settingsShown, startTimeout));

        if (! menuOpen)
            break;
    }

    EXPECT_TRUE (shown) << "the app's windows: " << ::testing::PrintToString (titles) << logs();

    closeApp (*app.process, *app.window);
}

TEST_F (StandaloneApp, QuitsWhenItsWindowIsClosed)
{
    chooseTheProbeInTheSettings();
    const auto app = launchPlaying();
    ASSERT_TRUE (app.failure.empty()) << app.failure << logs();

    const auto status = closeApp (*app.process, *app.window);

    ASSERT_TRUE (status.has_value()) << "the app still runs " << quitTimeout.count() << " s after its window was closed" << logs();
    EXPECT_TRUE (status->exited && status->code == 0) << describe (status) << logs();
    EXPECT_FALSE (probe.hasClient (appClient)) << "the app left its client on the JACK server";
}

TEST_F (StandaloneApp, RemembersItsAudioSettingsForTheNextStart)
{
    chooseTheProbeInTheSettings();

    {
        const auto app = launchPlaying();
        ASSERT_TRUE (app.failure.empty()) << app.failure << logs();
        const auto status = closeApp (*app.process, *app.window);
        ASSERT_TRUE (status.has_value() && status->exited && status->code == 0) << describe (status) << logs();
    }

    // The app rewrites its settings on the way out: the device setup it had open, its input
    // muting and the plug-in's state.
    const auto settings = readTextFile (settingsFile());
    const auto audioSetup = readAudioSetup (settings);
    const std::pair<const char*, std::string> savedDevices[] { { "deviceType", "JACK" },
                                                               { "audioInputDeviceName", sourceClient },
                                                               { "audioOutputDeviceName", recorderClient } };

    for (const auto& [attribute, expected] : savedDevices)
        EXPECT_EQ (audioSetup.count (attribute) != 0 ? audioSetup.at (attribute) : "(none)", expected) << attribute << " in\n"
                                                                                                       << settings;

    // Nothing but the running device could have told it the server's rate.
    ASSERT_EQ (audioSetup.count ("audioDeviceRate"), 1u) << settings;
    EXPECT_DOUBLE_EQ (std::stod (audioSetup.at ("audioDeviceRate")), sampleRate);
    EXPECT_EQ (readSetting (settings, "shouldMuteInput"), "0") << settings;
    EXPECT_FALSE (readSetting (settings, "filterState").value_or ("").empty()) << settings;

    // Started again on the settings as the app left them, it opens the same devices by itself.
    const auto app = launchApp();
    ASSERT_TRUE (waitForAudio (*app)) << "the second start did not open the saved devices" << logs();

    const auto framesPerStep = (std::size_t) sampleRate;
    const auto take = playNoise ({ -30.0 }, framesPerStep);
    ASSERT_EQ (take.output.size(), (size_t) numChannels) << take.failure << logs();

    for (const auto& output : take.output)
        EXPECT_GT (correlationAtDelay (take.input, output, lookaheadSamples, settledPartOf (0, framesPerStep, lookaheadSamples)), 0.9);

    if (const auto window = x11.findWindowOf (app->getPid()))
        closeApp (*app, *window);
}
} // namespace
