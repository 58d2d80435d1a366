#pragma once

namespace ov
{
/** How long the engine's crossfades take: from one look-ahead to another, and into and out of
    the host's bypass. Long enough not to click, short enough to follow a toggle at once. */
inline constexpr double fadeSeconds = 0.01;
} // namespace ov
