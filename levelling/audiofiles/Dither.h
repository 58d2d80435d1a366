#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

/** How the writer stores samples: TPDF dither and quantising for whole numbers, and the limits
    of lossy and floating-point samples, with what was clipped and the peak as stored. */
namespace levelling
{
/** Triangular noise over (-1, 1) LSB, the sum of two independent uniform values in
    [-0.5, 0.5), from SplitMix64: small, fast and the same for the same seed everywhere. */
class TpdfDither
{
public:
    explicit TpdfDither (juce::uint32 seed) noexcept
        : state (seed) {}

    double next() noexcept
    {
        const auto bits = nextBits();
        const auto first = (double) (bits >> 40), second = (double) (bits & 0xffffff);
        return (first + second) / 16777216.0 - 1.0;
    }

private:
    juce::uint64 nextBits() noexcept
    {
        auto z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    juce::uint64 state;
};

/** How far a sample went, as stored, and how many were clipped to full scale. */
struct WrittenLevels
{
    juce::int64& clipped;
    float& peak;

    void noteStored (float magnitude) noexcept { peak = std::max (peak, magnitude); }
};

/** Samples as whole numbers of the given bits, in the top bits of an int as libsndfile takes
    them, with the dither given for each. NaN is silence; beyond full scale is clipped, and
    counted only when the sample itself was beyond it, not when dither took a full-scale
    sample a step over. Written without branches, on one channel at a time, so that the
    compiler keeps the levels in registers and works on several samples at once. */
class Quantiser
{
public:
    explicit Quantiser (int bits)
        : fullScale (std::ldexp (1.0, bits - 1))
        , step (std::ldexp (1.0, 32 - bits))
    {
    }

    /** count samples from source to every stride-th place of destination, each with the
        dither at the same place of noise: as 16-bit numbers, or in the top bits of an int. */
    template <typename Whole>
    void quantise (const float* source, const double* noise, Whole* destination, size_t count, size_t stride) noexcept
    {
        for (size_t i = 0; i < count; ++i)
        {
            const auto sample = (double) source[i];
            const auto value = sample == sample ? sample : 0.0;
            clipped += std::abs (value) > 1.0 ? 1 : 0;

            // The clamp comes first, so that the floor is taken in the range of an int.
            auto level = value * fullScale + noise[i * stride] + 0.5;
            level = level < -fullScale ? -fullScale : level;
            level = level > fullScale - 1.0 ? fullScale - 1.0 : level;
            const auto truncated = (double) (int) level;
            level = truncated > level ? truncated - 1.0 : truncated;

            largestLevel = std::max (largestLevel, std::abs (level));
            if constexpr (std::is_same_v<Whole, short>)
                destination[i * stride] = (short) level;
            else
                destination[i * stride] = (int) (level * step);
        }
    }

    void done (WrittenLevels& levels) const noexcept
    {
        levels.clipped += clipped;
        levels.noteStored ((float) (largestLevel / fullScale));
    }

private:
    const double fullScale, step;
    juce::int64 clipped = 0;
    double largestLevel = 0.0;
};

/** A sample for a lossy codec, which takes floats up to full scale. */
inline float limitForCodec (float sample, WrittenLevels& levels)
{
    if (std::isnan (sample))
        return 0.0f;

    if (std::abs (sample) > 1.0f)
        ++levels.clipped;

    const auto limited = juce::jlimit (-1.0f, 1.0f, sample);
    levels.noteStored (std::abs (limited));
    return limited;
}

/** A sample for a floating-point file, which holds any finite value as it is. */
inline float keepFinite (float sample, WrittenLevels& levels)
{
    const auto kept = std::isfinite (sample) ? sample : 0.0f;
    levels.noteStored (std::abs (kept));
    return kept;
}
} // namespace levelling
