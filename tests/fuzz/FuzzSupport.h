#pragma once

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

// libFuzzer's entry points, which each target defines.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

/** What every fuzz target shares: one JUCE runtime and processor for the whole run, and the
    checks that each input must leave true. A failed check prints what failed and aborts, which
    libFuzzer records as a crash together with the input. */
namespace fuzzing
{
/** Aborts with a message when condition is false. */
inline void require (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "\nInvariant broken: %s\n", what);
        std::abort();
    }
}

/** The JUCE runtime (message manager, fonts, desktop) and a processor, created once, on the
    thread that runs the inputs. */
struct Session
{
    juce::ScopedJuceInitialiser_GUI juce;
    VolmiraProcessor processor;
};

/** The process-wide session, created by the first call (from LLVMFuzzerInitialize). It lives
    until the process ends: libFuzzer leaves through exit(), and nothing is torn down then. */
inline Session& getSession()
{
    static auto* session = new Session();
    return *session;
}

inline std::vector<juce::RangedAudioParameter*> getRangedParameters (VolmiraProcessor& processor)
{
    std::vector<juce::RangedAudioParameter*> result;

    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            result.push_back (ranged);

    return result;
}

/** Every parameter value, as the host sees it (normalised) and as the engine reads it (the
    raw value), is finite and inside the parameter's range. */
inline void requireParametersInRange (VolmiraProcessor& processor)
{
    for (auto* parameter : getRangedParameters (processor))
    {
        const auto& range = parameter->getNormalisableRange();
        const auto normalised = parameter->getValue();
        const auto raw = processor.apvts.getRawParameterValue (parameter->paramID)->load();

        require (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f,
                 "normalised parameter value finite and within 0..1");
        require (std::isfinite (raw) && raw >= range.start && raw <= range.end,
                 "raw parameter value finite and within the parameter's range");
    }
}

/** The parameters' real values, in parameter order. */
inline std::vector<float> getParameterValues (VolmiraProcessor& processor)
{
    std::vector<float> values;

    for (auto* parameter : getRangedParameters (processor))
        values.push_back (processor.apvts.getRawParameterValue (parameter->paramID)->load());

    return values;
}

/** Aborts, printing both sets, when two sets of parameter values differ. */
inline void requireSameValues (const std::vector<float>& expected, const std::vector<float>& actual, const char* what)
{
    if (expected != actual)
    {
        for (size_t i = 0; i < expected.size() && i < actual.size(); ++i)
            std::fprintf (stderr, "parameter %d: expected %.9g, got %.9g\n", (int) i, (double) expected[i], (double) actual[i]);

        require (false, what);
    }
}

/** True when the processor's state differs from what it was at the last call. A round trip
    through a saved state depends on that state alone, and most inputs leave it as the last one
    did: checking each new state once keeps the round trip's work off most inputs. */
inline bool hasNewState (VolmiraProcessor& processor)
{
    static auto* lastState = new juce::ValueTree();
    auto state = processor.apvts.copyState();

    if (state.isEquivalentTo (*lastState))
        return false;

    *lastState = std::move (state);
    return true;
}

/** Moves every parameter away from the value it has in reference, so that a later restore
    that did not happen shows up as a difference. */
inline void setEveryParameterApartFrom (VolmiraProcessor& target, VolmiraProcessor& reference)
{
    const auto referenceValues = getParameterValues (reference);
    const auto parameters = getRangedParameters (target);

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& range = parameters[i]->getNormalisableRange();
        const auto apart = referenceValues[i] == range.start ? range.end : range.start;
        parameters[i]->setValueNotifyingHost (range.convertTo0to1 (apart));
    }
}
} // namespace fuzzing
