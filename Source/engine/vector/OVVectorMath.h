#pragma once

/** The decimal logarithm and power over arrays, as the engine evaluates them for a whole run of
    samples at once. The work is done by the C library's vector math (libmvec), in the widest
    instruction set that this processor runs: AVX-512, AVX2 or, on any x86-64, SSE2.

    Each result depends only on its own input and on the instruction set in use, never on where
    the value sits in the array or on the array's length. */
struct OVVectorKernels;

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

    /** Functions on the widest instruction set, as the plug-in runs them. */
    OVVectorMath() noexcept;

    /** Functions on the given instruction set, or on the widest if this processor cannot run
        that one. Each object keeps its own choice: tests compare the sets with it. */
    explicit OVVectorMath (InstructionSet set) noexcept;

    /** The instruction set that this object's functions run on. */
    InstructionSet getInstructionSet() const noexcept { return instructionSet; }

    /** out[i] = log10 (in[i]) for count values; in and out may be the same array. The inputs
        are meant to be positive, normal and finite; others go through a slow path. */
    void log10 (const double* in, double* out, int count) const noexcept;

    /** out[i] = log10 (in[i]) in single precision; as the double version otherwise. */
    void log10 (const float* in, float* out, int count) const noexcept;

    /** out[i] = 10^in[i] for count values; in and out may be the same array. */
    void exp10 (const double* in, double* out, int count) const noexcept;

private:
    InstructionSet instructionSet;
    const OVVectorKernels* kernels;
};
