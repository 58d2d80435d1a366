// Host state blobs: any bytes a host might hand to setStateInformation.

#include "FuzzSupport.h"

namespace
{
/** A second processor that restores what the fuzzed one saves. */
VolmiraProcessor& getMirror()
{
    static auto* mirror = new VolmiraProcessor();
    return *mirror;
}

/** What the processor saves, restored into another instance, gives every parameter the same
    value there. */
void requireStateRoundTrips (VolmiraProcessor& processor)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    auto& mirror = getMirror();
    fuzzing::setEveryParameterApartFrom (mirror, processor);
    mirror.setStateInformation (saved.getData(), (int) saved.getSize());

    fuzzing::requireSameValues (fuzzing::getParameterValues (processor), fuzzing::getParameterValues (mirror), "the saved state restores every parameter in another instance");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::getSession();
    getMirror();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = fuzzing::getSession().processor;
    processor.setStateInformation (data, (int) size);

    fuzzing::requireParametersInRange (processor);

    if (fuzzing::hasNewState (processor))
        requireStateRoundTrips (processor);

    return 0;
}
