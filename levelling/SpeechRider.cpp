#include "SpeechRider.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace levelling
{
namespace
{
    // A stretch's loudness is its own speech over the 3 s around each hop, as short-term
    // loudness is taken: long enough that a word's stress is not ridden, short enough to
    // follow a speaker who turns away.
    constexpr size_t shortTermHops = 150; // either side

    // How far the rider goes: a quiet speaker 24 dB down is brought up, a loud one taken down
    // by half that; the compressor and the limiter after it do the rest.
    constexpr double maxBoostDb = 24.0, maxCutDb = 12.0;

    // In a pause the gain moves to the lower of the stretches either side at this rate, so that
    // the room after a quiet speaker falls within the first tenths of a second, as a gate
    // releases, and rises again just before the next one speaks.
    constexpr double pauseRateDbPerHop = 1.2; // 120 dB/s

    // Stretches either side of a pause that differ by more than this are two speakers, and the
    // room between them is everyone's: it goes to the lowest gain of the speech around it.
    constexpr double speakerChangeDb = 4.0;

    // A pause longer than this is no longer between two phrases: its gain falls on slowly
    // towards the lowest gain of the speech around it.
    constexpr size_t holdHops = 100;
    constexpr double settleRateDbPerHop = 0.03; // 3 dB/s
    constexpr size_t recentHops = 3000; // 30 s either side

    // The corners of the plan, rounded off twice over 50 ms.
    constexpr size_t smoothingHops = 2; // either side

    // The room hold follows the room's gain over 110 ms, and takes out at most this much.
    constexpr size_t roomSmoothingHops = 5; // either side
    constexpr double deepestHoldDb = 24.0;
    constexpr float noticeableHoldDb = 0.05f; // less is rounding, and not applied

    /** The plan's corners rounded off: averaged twice over the hops either side. */
    std::vector<float> smoothed (const std::vector<float>& values)
    {
        const auto once = movingAverage (values, smoothingHops);
        const auto twice = movingAverage (std::vector<float> (once.begin(), once.end()), smoothingHops);
        return std::vector<float> (twice.begin(), twice.end());
    }

    /** Each speech hop's gain: the take's speech loudness less the short-term loudness of the
        stretch's voice around it (or of the whole stretch, where the 3 s hold no voiced hop). */
    void rideStretch (const SpeechFrames& frames, const SpeechMap& speech, SpeechStretch stretch, double referenceLufs, std::vector<float>& gainsDb)
    {
        const auto length = stretch.end - stretch.begin;
        std::vector<double> energy (length + 1, 0.0), count (length + 1, 0.0);

        for (size_t i = 0; i < length; ++i)
        {
            const auto voiced = speech.voiced[stretch.begin + i];
            energy[i + 1] = energy[i] + (voiced ? (double) frames.energy[stretch.begin + i] : 0.0);
            count[i + 1] = count[i] + (voiced ? 1.0 : 0.0);
        }

        const auto whole = count[length] > 0.0 ? loudnessOfEnergy (energy[length] / count[length]) : referenceLufs;

        for (size_t i = 0; i < length; ++i)
        {
            const auto from = i >= shortTermHops ? i - shortTermHops : 0, to = std::min (length, i + shortTermHops + 1);
            const auto hops = count[to] - count[from];
            const auto local = hops > 0.0 ? loudnessOfEnergy ((energy[to] - energy[from]) / hops) : whole;
            gainsDb[stretch.begin + i] = (float) std::clamp (referenceLufs - local, -maxCutDb, maxBoostDb);
        }
    }

    /** The lowest value of the stretches that reach within recentHops of a run of hops, for runs
        asked for in order: the stretches in reach are a window over the list that only moves on,
        whose lowest value a queue keeps. */
    class LowestNearby
    {
    public:
        LowestNearby (const std::vector<SpeechStretch>& stretchList, const std::vector<float>& lowestOfStretch)
            : stretches (stretchList)
            , values (lowestOfStretch)
        {
        }

        float around (size_t from, size_t to)
        {
            for (; next < stretches.size() && stretches[next].begin < to + recentHops; ++next)
            {
                while (! window.empty() && values[window.back()] >= values[next])
                    window.pop_back();

                window.push_back (next);
            }

            while (! window.empty() && stretches[window.front()].end + recentHops <= from)
                window.pop_front();

            return window.empty() ? std::numeric_limits<float>::max() : values[window.front()];
        }

    private:
        const std::vector<SpeechStretch>& stretches;
        const std::vector<float>& values;
        std::deque<size_t> window;
        size_t next = 0;
    };

    /** Where a pause between stretches at before and after goes, as a gain or a raise: the
        lower of the two, or at a change of speaker the lowest of the speech around it. */
    float pauseLevel (float before, float after, float lowestAround)
    {
        const auto turnChange = std::abs (before - after) > speakerChangeDb;
        return turnChange ? std::min ({ before, after, lowestAround }) : std::min (before, after);
    }

    /** The hops [from, to) between a stretch ending at gain before and one starting at gain after. */
    void ridePause (size_t from, size_t to, float before, float after, float lowest, bool holdsASound, std::vector<float>& gainsDb)
    {
        // A sound that is not speech (a jingle, laughter) is never raised beyond the take's
        // staging, nor beyond the lowest gain of the speech around it.
        const auto base = holdsASound ? std::min ({ before, after, lowest, 0.0f }) : pauseLevel (before, after, lowest);
        const auto settled = std::min (base, lowest);

        for (auto i = from; i < to; ++i)
        {
            const auto sinceStart = (double) (i - from + 1), untilEnd = (double) (to - i);
            const auto held = (double) (i - from) > (double) holdHops ? (double) (i - from - holdHops) : 0.0;
            const auto level = std::max ((double) settled, base - settleRateDbPerHop * held);
            const auto falling = before - pauseRateDbPerHop * sinceStart;
            const auto rising = after - pauseRateDbPerHop * untilEnd;
            gainsDb[i] = (float) std::max ({ level, falling, rising });
        }
    }

    /** Calls pause (from, to, before, after, lowestAround) for each run of hops outside the
        stretches, with the value of the stretch either side; the room before the first stretch
        and after the last takes the lowest value around it for its missing neighbour. */
    template <typename Pause>
    void forEachPause (const std::vector<SpeechStretch>& stretches, const std::vector<float>& first, const std::vector<float>& last, const std::vector<float>& lowestOfStretch, size_t hops, Pause&& pause)
    {
        LowestNearby lowest (stretches, lowestOfStretch);

        for (size_t s = 0; s <= stretches.size(); ++s)
        {
            const auto from = s == 0 ? 0 : std::min (hops, stretches[s - 1].end);
            const auto to = s == stretches.size() ? hops : std::min (hops, stretches[s].begin);

            if (from >= to)
                continue;

            const auto lowestAround = lowest.around (from, to);
            pause (from, to, s == 0 ? lowestAround : last[s - 1], s == stretches.size() ? lowestAround : first[s], lowestAround);
        }
    }

    double decibelsOfRatio (double after, double before)
    {
        return 10.0 * std::log10 (after / before);
    }
} // namespace

//==============================================================================
GainCurve::GainCurve (int framesEachHop, std::vector<float> decibels)
    : framesPerHop (std::max (1, framesEachHop))
    , gainsDb (std::move (decibels))
{
    gains.reserve (gainsDb.size());

    for (const auto db : gainsDb)
        gains.push_back (std::pow (10.0f, db / 20.0f));

    if (! gainsDb.empty())
    {
        const auto [low, high] = std::minmax_element (gainsDb.begin(), gainsDb.end());
        lowest = *low;
        highest = *high;
    }
}

float GainCurve::gainAt (std::int64_t frame) const noexcept
{
    auto gain = 1.0f;
    float* channel[] = { &gain };
    apply (channel, 1, frame, 1);
    return gain;
}

void GainCurve::apply (float* const* channelData, int channels, std::int64_t start, int count) const noexcept
{
    if (gains.empty())
        return;

    // A run of frames at a time between two hops' centres, where the gain is a straight line;
    // each frame's gain is reckoned from its own distance to the centre before it, so it is the
    // same however the audio is cut into blocks.
    for (int i = 0; i < count;)
    {
        const auto frame = start + i;
        const auto centre = [this] (std::int64_t hop)
        { return (double) hop * framesPerHop + 0.5 * (framesPerHop - 1); };
        const auto hop = (std::int64_t) std::floor (((double) frame - 0.5 * (framesPerHop - 1)) / framesPerHop);
        const auto last = (std::int64_t) gains.size() - 1;
        int run;
        float from, step = 0.0f;
        double offset = 0.0;

        if (hop < 0 || hop >= last)
        {
            // Before the first centre and after the last the gain holds.
            from = hop < 0 ? gains.front() : gains.back();
            run = hop < 0 ? (int) std::min ((std::int64_t) (count - i), (std::int64_t) std::ceil (centre (0) - (double) frame))
                          : count - i;
            run = std::max (run, 1);
        }
        else
        {
            from = gains[(size_t) hop];
            step = (gains[(size_t) hop + 1] - from) / (float) framesPerHop;
            offset = (double) frame - centre (hop);
            run = (int) std::min ((std::int64_t) (count - i), std::max ((std::int64_t) 1, (std::int64_t) std::ceil (centre (hop + 1) - (double) frame)));
        }

        for (int c = 0; c < channels; ++c)
        {
            auto* samples = channelData[c] + i;

            for (int n = 0; n < run; ++n)
                samples[n] *= from + (float) (offset + n) * step;
        }

        i += run;
    }
}

//==============================================================================
GainCurve planSpeechRide (const SpeechFrames& frames, const SpeechMap& speech)
{
    const auto& stretches = speech.stretches;

    if (stretches.empty())
        return {};

    // The take's speech as a whole: every voiced hop of it, as one loudness.
    double energy = 0.0, hops = 0.0;

    for (const auto& stretch : stretches)
    {
        for (auto i = stretch.begin; i < stretch.end; ++i)
        {
            if (speech.voiced[i])
            {
                energy += frames.energy[i];
                hops += 1.0;
            }
        }
    }

    const auto referenceLufs = loudnessOfEnergy (energy / hops);
    std::vector<float> planned (frames.energy.size(), 0.0f), first, last, lowestOfStretch;

    for (const auto& stretch : stretches)
    {
        rideStretch (frames, speech, stretch, referenceLufs, planned);
        first.push_back (planned[stretch.begin]);
        last.push_back (planned[stretch.end - 1]);
        lowestOfStretch.push_back (*std::min_element (planned.begin() + (long) stretch.begin, planned.begin() + (long) stretch.end));
    }

    // The sounds that are not speech, met in order as the pauses are.
    size_t sound = 0;
    const auto holdsASound = [&] (size_t from, size_t to)
    {
        while (sound < speech.sounds.size() && speech.sounds[sound].end <= from)
            ++sound;

        return sound < speech.sounds.size() && speech.sounds[sound].begin < to;
    };

    forEachPause (stretches, first, last, lowestOfStretch, planned.size(), [&] (size_t from, size_t to, float before, float after, float lowestAround)
                  { ridePause (from, to, before, after, lowestAround, holdsASound (from, to), planned); });

    return GainCurve (frames.hopFrames, smoothed (planned));
}

double riddenLoudness (const SpeechFrames& frames, const GainCurve& curve)
{
    constexpr size_t blockHops = 40, stepHops = 10;
    const auto absoluteGate = std::pow (10.0, (-70.0 + 0.691) / 10.0);
    const auto& gainsDb = curve.decibels();
    const auto hops = std::min (frames.energy.size(), gainsDb.size());
    std::vector<double> ridden (hops);

    for (size_t i = 0; i < hops; ++i)
        ridden[i] = (double) frames.energy[i] * std::pow (10.0, gainsDb[i] / 10.0);

    std::vector<double> blocks;
    double sum = 0.0;

    for (size_t start = 0; start + blockHops <= hops; start += stepHops)
    {
        double block = 0.0;

        for (auto i = start; i < start + blockHops; ++i)
            block += ridden[i];

        if ((block /= blockHops) >= absoluteGate)
        {
            blocks.push_back (block);
            sum += block;
        }
    }

    if (blocks.empty())
        return -std::numeric_limits<double>::infinity();

    const auto relativeGate = 0.1 * sum / (double) blocks.size();
    double gated = 0.0, count = 0.0;

    for (const auto block : blocks)
    {
        if (block >= relativeGate)
        {
            gated += block;
            count += 1.0;
        }
    }

    return loudnessOfEnergy (gated / count);
}

//==============================================================================
HopEnergies::HopEnergies (int framesPerHop)
    : hopFrames (std::max (1, framesPerHop))
{
}

void HopEnergies::add (const float* const* channelData, int channels, int count)
{
    for (int i = 0; i < count;)
    {
        const auto run = std::min (count - i, hopFrames - framesInHop);

        for (int c = 0; c < channels; ++c)
        {
            const auto* samples = channelData[c] + i;
            float squares = 0.0f;

            for (int n = 0; n < run; ++n)
                squares += samples[n] * samples[n];

            sum += squares;
        }

        i += run;

        if ((framesInHop += run) == hopFrames)
        {
            energy.push_back ((float) (sum / hopFrames));
            sum = 0.0;
            framesInHop = 0;
        }
    }
}

//==============================================================================
GainCurve planRoomHold (const SpeechMap& speech, int hopFrames, const std::vector<float>& before, const std::vector<float>& after)
{
    const auto& stretches = speech.stretches;
    const auto hops = std::min (before.size(), after.size());

    if (stretches.empty() || hops == 0)
        return {};

    // What the speech of each stretch was raised by, from the input to the plug-in's output.
    std::vector<float> raised;

    for (const auto& stretch : stretches)
    {
        double in = 0.0, out = 0.0;

        for (auto i = stretch.begin; i < std::min (stretch.end, hops); ++i)
        {
            if (speech.active[i])
            {
                in += before[i];
                out += after[i];
            }
        }

        raised.push_back (in > 0.0 && out > 0.0 ? (float) decibelsOfRatio (out, in) : 0.0f);
    }

    std::vector<float> held (hops, 0.0f);
    auto deepest = 0.0f;

    forEachPause (stretches, raised, raised, raised, hops, [&] (size_t from, size_t to, float raisedBefore, float raisedAfter, float lowestAround)
                  {
        const auto allowed = pauseLevel (raisedBefore, raisedAfter, lowestAround);
        std::vector<double> in (to - from + 1, 0.0), out (to - from + 1, 0.0);

        for (auto i = from; i < to; ++i)
        {
            in[i - from + 1] = in[i - from] + before[i];
            out[i - from + 1] = out[i - from] + after[i];
        }

        for (auto i = from; i < to; ++i)
        {
            const auto low = (i - from) >= roomSmoothingHops ? i - from - roomSmoothingHops : 0;
            const auto high = std::min (to - from, i - from + roomSmoothingHops + 1);
            const auto roomIn = in[high] - in[low], roomOut = out[high] - out[low];

            if (roomIn > 0.0 && roomOut > 0.0)
                held[i] = -(float) std::clamp (decibelsOfRatio (roomOut, roomIn) - allowed, 0.0, deepestHoldDb);

            deepest = std::min (deepest, held[i]);
        } });

    if (deepest > -noticeableHoldDb)
        return {};

    return GainCurve (hopFrames, smoothed (held));
}
} // namespace levelling
