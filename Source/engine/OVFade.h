#pragma once

#include <algorithm>
#include <cmath>

namespace ov
{
/** How long the engine's crossfades and glides take: from one look-ahead to another, into and
    out of the host's bypass, and from one gain to another. Long enough not to click, short
    enough to follow a toggle at once. */
inline constexpr double fadeSeconds = 0.01;

/** ov::fadeSeconds in whole samples at the rate, at least one. */
inline int fadeSamples (double sampleRate) noexcept
{
    return std::max (1, (int) std::lround (fadeSeconds * sampleRate));
}
} // namespace ov
