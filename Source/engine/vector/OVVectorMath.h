#pragma once

/** The decimal logarithm and power over arrays, as the engine evaluates them for a whole run of
    samples at once. The work is done by the C library's vector math (libmvec), in the widest
    instruction set that this processor runs: AVX-512, AVX2 or, on any x86-64, SSE2.

    Each result depends only on its own input and on the instruction set in use, never on where
    the value sits in the array or on the array's length. */
class OVVectorMath
{
public:
    /** The instruction sets that the functions can run on, narrowest first. */
    enum class InstructionSet
    {
        sse2,
        avx2,
        avx512
    };

    /** The widest instruction set that this processor and its operating system support. */
    static InstructionSet widest() noexcept;

    /** True when this processor can run the given instruction set. */
    static bool canRun (InstructionSet set) noexcept;

    /** The instruction set that the functions use now: the widest, unless use() chose another. */
    static InstructionSet active() noexcept;

    /** Makes every later call run on the given instruction set, if this processor can run it;
        returns false and changes nothing otherwise. For tests, which compare the paths. */
    static bool use (InstructionSet set) noexcept;

    /** out[i] = log10 (in[i]) for count values; in and out may be the same array. The inputs
        are meant to be positive, normal and finite; others go through a slow path. */
    static void log10 (const double* in, double* out, int count) noexcept;

    /** out[i] = log10 (in[i]) in single precision; as the double version otherwise. */
    static void log10 (const float* in, float* out, int count) noexcept;

    /** out[i] = 10^in[i] for count values; in and out may be the same array. */
    static void exp10 (const double* in, double* out, int count) noexcept;
};
