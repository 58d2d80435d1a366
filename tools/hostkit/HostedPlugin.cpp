#include "HostedPlugin.h"

namespace volmira
{
std::unique_ptr<juce::AudioPluginInstance> loadBundle (const juce::File& bundle, double sampleRate, int blockSize,
                                                       juce::String& error)
{
    if (! bundle.exists())
    {
        error = "bundle not found: " + bundle.getFullPathName();
        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        error = "not a loadable VST3 bundle: " + bundle.getFullPathName();
        return nullptr;
    }

    juce::String reason;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, reason);

    if (instance == nullptr)
        error = "could not create the plug-in from " + bundle.getFullPathName() + (reason.isEmpty() ? juce::String() : ": " + reason);

    return instance;
}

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
