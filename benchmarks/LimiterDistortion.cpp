// What the true-peak limiter does to the sound: THD+N of steady sines and the error it leaves on
// speech, at the depths of limiting the levelling tool asks of it.
//
// usage: volmira_limiter_distortion [SPEECH_FILE...]
//
// Without files, it makes the speech takes with scripts/make-speech-takes.sh (espeak-ng and sox)
// in a temporary folder and measures the loud stereo take and the interview. The ceiling is
// -1 dBTP throughout; the depth is how far the input's true peak (read by libebur128, as the
// tool reads it) stands above the ceiling.

#include "TruePeakLimiter.h"

#include <ebur128.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double ceilingDbtp = -1.0;

using Channels = std::vector<std::vector<float>>;

struct Readings
{
    double truePeakDb = -200.0;
    double loudnessLufs = -200.0;
};

Readings measure (const Channels& audio, double sampleRate)
{
    const auto numChannels = audio.size();
    const auto frames = audio[0].size();
    ebur128_state* state = ebur128_init (static_cast<unsigned> (numChannels),
                                         static_cast<unsigned long> (sampleRate),
                                         EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_I);
    std::vector<float> interleaved (frames * numChannels);
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < numChannels; ++c)
            interleaved[i * numChannels + c] = audio[c][i];
    ebur128_add_frames_float (state, interleaved.data(), frames);

    Readings readings;
    double peak = 0.0;
    for (unsigned c = 0; c < numChannels; ++c)
    {
        double channelPeak = 0.0;
        ebur128_true_peak (state, c, &channelPeak);
        peak = std::max (peak, channelPeak);
    }
    readings.truePeakDb = 20.0 * std::log10 (std::max (peak, 1.0e-10));
    ebur128_loudness_global (state, &readings.loudnessLufs);
    ebur128_destroy (&state);
    return readings;
}

// The limiter's output for the whole input, the latency dropped.
Channels limit (const Channels& input, double sampleRate, float* deepestDb = nullptr)
{
    levelling::TruePeakLimiter limiter (static_cast<int> (input.size()), sampleRate, ceilingDbtp);
    const auto latency = static_cast<std::size_t> (limiter.getLatencySamples());
    Channels output = input;
    std::vector<float*> pointers;
    for (auto& channel : output)
    {
        channel.resize (channel.size() + latency, 0.0f);
        pointers.push_back (channel.data());
    }
    limiter.process (pointers.data(), static_cast<int> (output[0].size()));
    for (auto& channel : output)
        channel.erase (channel.begin(), channel.begin() + static_cast<std::ptrdiff_t> (latency));
    if (deepestDb != nullptr)
        *deepestDb = limiter.getDeepestReductionDb();
    return output;
}

// THD+N in dB: what is left of the last second of the signal once the best-fitting sine at
// the frequency (and any DC) is taken out, against that sine.
double thdPlusNoiseDb (const std::vector<float>& signal, double frequency, double sampleRate)
{
    const auto length = static_cast<std::size_t> (sampleRate);
    const std::size_t start = signal.size() - length;
    // Least squares over sin, cos and 1; over whole periods the three are orthogonal.
    double s = 0.0, c = 0.0, dc = 0.0;
    for (std::size_t i = 0; i < length; ++i)
    {
        const double phase = 2.0 * pi * frequency * static_cast<double> (i) / sampleRate;
        s += signal[start + i] * std::sin (phase);
        c += signal[start + i] * std::cos (phase);
        dc += signal[start + i];
    }
    const double n = static_cast<double> (length);
    s *= 2.0 / n;
    c *= 2.0 / n;
    dc /= n;
    double residual = 0.0;
    for (std::size_t i = 0; i < length; ++i)
    {
        const double phase = 2.0 * pi * frequency * static_cast<double> (i) / sampleRate;
        const double e = signal[start + i] - (s * std::sin (phase) + c * std::cos (phase) + dc);
        residual += e * e;
    }
    const double fundamental = 0.5 * (s * s + c * c) * n;
    return 10.0 * std::log10 (std::max (residual, 1.0e-30) / fundamental);
}

void sineTable()
{
    const double sampleRate = 48000.0;
    const double depths[] = { 0.0, 1.0, 3.0, 6.0, 10.0 };
    std::printf ("Steady sine, stereo, 48 kHz, ceiling %.1f dBTP, 2 s (THD+N over the last second)\n", ceilingDbtp);
    std::printf ("%-10s %8s %14s %14s %14s\n", "frequency", "depth", "THD+N", "output TP", "deepest gain");
    for (const double frequency : { 100.0, 1000.0 })
    {
        for (const double depth : depths)
        {
            const double amplitude = std::pow (10.0, (ceilingDbtp + depth) / 20.0);
            const auto frames = static_cast<std::size_t> (2.0 * sampleRate);
            Channels input (2, std::vector<float> (frames));
            for (std::size_t i = 0; i < frames; ++i)
                input[0][i] = input[1][i] = static_cast<float> (amplitude * std::sin (2.0 * pi * frequency * static_cast<double> (i) / sampleRate));
            float deepest = 0.0f;
            const auto output = limit (input, sampleRate, &deepest);
            std::printf ("%7.0f Hz %5.0f dB %11.1f dB %10.3f dBTP %11.2f dB\n",
                         frequency,
                         depth,
                         thdPlusNoiseDb (output[0], frequency, sampleRate),
                         measure (output, sampleRate).truePeakDb,
                         static_cast<double> (deepest));
        }
    }
    std::printf ("\n");
}

bool readFile (const std::string& path, Channels& audio, double& sampleRate)
{
    SF_INFO info {};
    SNDFILE* file = sf_open (path.c_str(), SFM_READ, &info);
    if (file == nullptr)
    {
        std::fprintf (stderr, "cannot read %s: %s\n", path.c_str(), sf_strerror (nullptr));
        return false;
    }
    const auto numChannels = static_cast<std::size_t> (info.channels);
    const auto frames = static_cast<std::size_t> (info.frames);
    std::vector<float> interleaved (frames * numChannels);
    sf_readf_float (file, interleaved.data(), info.frames);
    sf_close (file);
    audio.assign (numChannels, std::vector<float> (frames));
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < numChannels; ++c)
            audio[c][i] = interleaved[i * numChannels + c];
    sampleRate = info.samplerate;
    return true;
}

void speechTable (const std::string& path)
{
    Channels take;
    double sampleRate = 0.0;
    if (! readFile (path, take, sampleRate))
        return;
    const double inputPeakDb = measure (take, sampleRate).truePeakDb;
    const auto name = path.substr (path.find_last_of ('/') + 1);
    std::printf ("Speech: %s (%zu ch, %.0f Hz, %.1f s)\n", name.c_str(), take.size(), sampleRate, static_cast<double> (take[0].size()) / sampleRate);
    std::printf ("%8s %13s %13s %9s %9s %12s %14s %13s\n", "depth", "error/signal", "level-matched", "touched", "> 0.1 dB", "output TP", "loudness lost", "deepest gain");
    const auto reductionThreshold = static_cast<float> (std::pow (10.0, -0.1 / 20.0));
    for (const double depth : { 1.0, 3.0, 6.0 })
    {
        // The gain that puts the take's true peak depth dB over the ceiling.
        const auto gain = static_cast<float> (std::pow (10.0, (ceilingDbtp + depth - inputPeakDb) / 20.0));
        Channels input = take;
        for (auto& channel : input)
            for (auto& sample : channel)
                sample *= gain;
        float deepest = 0.0f;
        const auto output = limit (input, sampleRate, &deepest);

        double error = 0.0, signal = 0.0, cross = 0.0, outputEnergy = 0.0;
        std::size_t touched = 0, reducing = 0;
        const auto frames = input[0].size();
        for (std::size_t i = 0; i < frames; ++i)
        {
            bool changed = false;
            float loudest = 0.0f, sampleGain = 1.0f;
            for (std::size_t c = 0; c < input.size(); ++c)
            {
                const double e = static_cast<double> (output[c][i]) - input[c][i];
                error += e * e;
                signal += static_cast<double> (input[c][i]) * input[c][i];
                cross += static_cast<double> (input[c][i]) * output[c][i];
                outputEnergy += static_cast<double> (output[c][i]) * output[c][i];
                changed = changed || output[c][i] != input[c][i];
                if (std::abs (input[c][i]) > loudest)
                {
                    loudest = std::abs (input[c][i]);
                    sampleGain = output[c][i] / input[c][i];
                }
            }
            touched += changed ? 1 : 0;
            // The gain reads true wherever the input is above float rounding; the room
            // noise keeps it so.
            reducing += (loudest > 1.0e-5f && sampleGain < reductionThreshold) ? 1 : 0;
        }
        // The same with the output brought to the input's level by the gain that fits it best,
        // which leaves what the limiter changed besides the level: the distortion.
        const double scale = signal / cross;
        const double distortion = scale * scale * outputEnergy - 2.0 * scale * cross + signal;
        const auto before = measure (input, sampleRate);
        const auto after = measure (output, sampleRate);
        std::printf ("%5.0f dB %10.1f dB %10.1f dB %7.1f %% %7.1f %% %7.3f dBTP %11.2f LU %10.2f dB\n",
                     depth,
                     10.0 * std::log10 (std::max (error, 1.0e-30) / signal),
                     10.0 * std::log10 (std::max (distortion, 1.0e-30) / signal),
                     100.0 * static_cast<double> (touched) / static_cast<double> (frames),
                     100.0 * static_cast<double> (reducing) / static_cast<double> (frames),
                     after.truePeakDb,
                     before.loudnessLufs - after.loudnessLufs,
                     static_cast<double> (deepest));
    }
    std::printf ("\n");
}
} // namespace

int main (int argc, char** argv)
{
    sineTable();

    std::vector<std::string> files (argv + 1, argv + argc);
    std::string folder;
    if (files.empty())
    {
        char pattern[] = "/tmp/volmira-limiter-XXXXXX";
        if (mkdtemp (pattern) == nullptr)
            return 1;
        folder = pattern;
        const std::string command = std::string ("bash '") + VOLMIRA_SPEECH_TAKES_SCRIPT + "' '" + folder + "' > /dev/null";
        if (std::system (command.c_str()) != 0)
        {
            std::fprintf (stderr, "could not make the speech takes (needs espeak-ng and sox)\n");
            return 1;
        }
        files = { folder + "/take-loud-stereo-48k.wav", folder + "/interview.wav" };
    }

    for (const auto& file : files)
        speechTable (file);

    if (! folder.empty())
        std::system (("rm -rf '" + folder + "'").c_str());
    return 0;
}
