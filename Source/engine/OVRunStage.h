#pragma once

/** Marks the engine's stages over a run of samples. Each is compiled for AVX-512, for AVX2 and
    for any x86-64 processor, and the loader picks the widest that the processor runs. Their
    results do not depend on the choice: every operation is kept as written, none is fused into
    a multiply-add (the build turns contraction off for the engine). The attribute goes on
    functions local to a stage's file, which the stage's own members call: on a function called
    from other files, link-time optimisation would give each caller clones of its own. */
#if defined(__SANITIZE_THREAD__)
 // The loader runs the clones' resolvers before ThreadSanitizer's runtime is up, and the
 // instrumented resolvers crash: the thread-checking build keeps one plain version.
 #define VOLMIRA_RUN_STAGE
#else
 #define VOLMIRA_RUN_STAGE __attribute__ ((target_clones ("avx512f", "avx2", "default")))
#endif
