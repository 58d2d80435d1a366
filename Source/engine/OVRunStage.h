#pragma once

/** The engine's stages over a run of samples are compiled for AVX-512, for AVX2 and for any
    x86-64 processor, and each run takes the widest version that the processor runs. Their results
    do not depend on the choice: every operation is kept as written, none is fused into a
    multiply-add (the build turns contraction off for the engine).

    A stage's body is written once, marked VOLMIRA_RUN_STAGE_BODY; VOLMIRA_RUN_STAGE (name, body)
    then defines `name`, which inlines the body whole into one version for each instruction set
    and calls the widest. The choice is made here rather than by the loader (GCC's target_clones),
    which needs ELF's indirect functions: Windows has none, and ThreadSanitizer's runtime is not
    up when the loader resolves them. Both belong in a stage's own file, in an unnamed namespace:
    called from other files, link-time optimisation would give each caller versions of its own. */
enum class OVRunTarget
{
    generic,
    avx2,
    avx512
};

namespace ov
{
/** The widest version of the stages that this processor and its operating system run. */
inline OVRunTarget widestRunTarget() noexcept
{
    static const auto widest = []
    {
        __builtin_cpu_init();

        if (__builtin_cpu_supports ("avx512f"))
            return OVRunTarget::avx512;

        return __builtin_cpu_supports ("avx2") ? OVRunTarget::avx2 : OVRunTarget::generic;
    }();

    return widest;
}
} // namespace ov

#define VOLMIRA_RUN_STAGE_BODY [[gnu::always_inline]] inline

#define VOLMIRA_RUN_STAGE(name, body)                                                \
    template <typename... Args>                                                      \
    __attribute__ ((target ("avx512f"))) void name##Avx512 (Args&&... args) noexcept \
    {                                                                                \
        body (static_cast<Args&&> (args)...);                                        \
    }                                                                                \
                                                                                     \
    template <typename... Args>                                                      \
    __attribute__ ((target ("avx2"))) void name##Avx2 (Args&&... args) noexcept      \
    {                                                                                \
        body (static_cast<Args&&> (args)...);                                        \
    }                                                                                \
                                                                                     \
    template <typename... Args>                                                      \
    void name (Args&&... args) noexcept                                              \
    {                                                                                \
        switch (ov::widestRunTarget())                                               \
        {                                                                            \
            case OVRunTarget::avx512:                                                \
                return name##Avx512 (static_cast<Args&&> (args)...);                 \
            case OVRunTarget::avx2:                                                  \
                return name##Avx2 (static_cast<Args&&> (args)...);                   \
            case OVRunTarget::generic:                                               \
            default:                                                                 \
                return body (static_cast<Args&&> (args)...);                         \
        }                                                                            \
    }
