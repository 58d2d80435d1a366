// Levelling a 10-minute 48 kHz stereo take of speech to -16 LUFS under a -1.5 dBTP ceiling, as a
// podcast editor does: volmira-host (limiter included), with its speech rider and without it,
// beside ffmpeg's one-pass loudnorm on the same file, in the same run. Wall time, so what a user
// waits for; all write a 16-bit WAV.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

constexpr double takeSeconds = 618.651; // eight times the three speech takes below, end to end

/** The take, made once: the project's synthetic speech, joined and repeated to ten minutes. */
const fs::path& take()
{
    static const fs::path made = []
    {
        const auto folder = fs::temp_directory_path() / "volmira-levelling-benchmark";
        const auto file = folder / "ten-minutes.wav";

        if (! fs::exists (file))
        {
            const auto takes = (folder / "takes").string();
            const auto script = std::string ("bash '") + VOLMIRA_SPEECH_TAKES_SCRIPT + "' '" + takes + "' > /dev/null";
            const auto join = "sox '" + takes + "/interview.wav' '" + takes + "/take-mid-stereo-48k.wav' '" + takes
                              + "/take-loud-stereo-48k.wav' '" + file.string() + "' repeat 7";

            if (std::system (script.c_str()) != 0 || std::system (join.c_str()) != 0)
                return fs::path();
        }

        return file;
    }();

    return made;
}

void runCommand (benchmark::State& state, const std::string& command)
{
    if (take().empty())
    {
        state.SkipWithError ("the take could not be made (espeak-ng and sox are needed)");
        return;
    }

    for (auto _ : state)
        if (std::system (command.c_str()) != 0)
            state.SkipWithError (("failed: " + command).c_str());

    state.counters["realtime_factor"] = benchmark::Counter (takeSeconds * (double) state.iterations(), benchmark::Counter::kIsRate);
}

void volmiraHost (benchmark::State& state, const std::string& options)
{
    const auto output = fs::temp_directory_path() / "volmira-levelling-benchmark" / "volmira.wav";
    runCommand (state, std::string ("'") + VOLMIRA_HOST_TOOL + "' render '" + VOLMIRA_VST3_BUNDLE + "' '" + take().string() + "' '" + output.string() + "' --target-lufs -16 --max-true-peak -1.5 --force" + options + " > /dev/null");
}

void ffmpegLoudnormOnePass (benchmark::State& state)
{
    if (std::system ("command -v ffmpeg > /dev/null") != 0)
    {
        state.SkipWithError ("ffmpeg is not installed");
        return;
    }

    const auto output = fs::temp_directory_path() / "volmira-levelling-benchmark" / "loudnorm.wav";
    runCommand (state, "ffmpeg -nostdin -v error -y -i '" + take().string() + "' -af loudnorm=I=-16:TP=-1.5 -ar 48000 -c:a pcm_s16le '" + output.string() + "'");
}
} // namespace

BENCHMARK_CAPTURE (volmiraHost, withRider, std::string())->Unit (benchmark::kSecond)->UseRealTime()->Iterations (3);
BENCHMARK_CAPTURE (volmiraHost, noRider, std::string (" --no-rider"))->Unit (benchmark::kSecond)->UseRealTime()->Iterations (3);
BENCHMARK (ffmpegLoudnormOnePass)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (3);

BENCHMARK_MAIN();
