#pragma once

#include "LevellingLibrary.h"
#include "PluginSlot.h"

namespace host
{
/** One instance of the plug-in, loaded from its bundle, with the levelling around it: it renders
    one input after another, each from a fresh prepareToPlay, so the same input always gives the
    same output. Create it on the message thread; it renders on any thread. */
class Renderer
{
public:
    /** Loads the bundle and applies the settings (see PluginSlot). */
    Renderer (const juce::File& bundle, const RenderSettings& settings)
        : slot (bundle, settings)
        , leveller (slot, settings.blockSize)
    {
    }

    LevellingReport render (const LevellingJob& job, std::atomic<float>& progress, const std::atomic<bool>& cancelled = notCancelled)
    {
        return leveller.render (job, progress, cancelled);
    }

    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, double sampleRate) { return leveller.render (input, sampleRate); }

    juce::String getPluginName() const { return slot.getPluginName(); }

private:
    static inline const std::atomic<bool> notCancelled { false };

    PluginSlot slot;
    levelling::Leveller leveller;
};
} // namespace host
