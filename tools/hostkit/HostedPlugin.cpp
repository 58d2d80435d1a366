#include "HostedPlugin.h"

namespace volmira
{
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    const auto vst3Id = juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);

    for (auto* parameter : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == id || hosted->getParameterID() == vst3Id)
                return parameter;

    return nullptr;
}

void prepareAndSettle (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
{
    plugin.prepareToPlay (sampleRate, blockSize);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}
} // namespace volmira
