// The latency a VST3 plug-in reports, asked of its component directly. JUCE's hosting learns of
// a new latency only when the plug-in's restart request has come round through the host's
// message loop, which a render's worker does not wait for.

#include "HostedPlugin.h"

#if JUCE_PLUGINHOST_VST3
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#pragma GCC diagnostic pop
#endif

namespace host
{
std::optional<int> latencyReportedByComponent (juce::AudioPluginInstance& plugin)
{
#if JUCE_PLUGINHOST_VST3
    struct FindComponent final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }

        Steinberg::Vst::IComponent* component = nullptr;
    } find;

    plugin.getExtensions (find);
    auto* component = find.component;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;

    if (component == nullptr || component->queryInterface (Steinberg::Vst::IAudioProcessor_iid, (void**) &processor) != Steinberg::kResultOk || processor == nullptr)
        return std::nullopt;

    const auto latency = (int) processor->getLatencySamples();
    processor->release();
    return juce::jmax (0, latency);
#else
    juce::ignoreUnused (plugin);
    return std::nullopt;
#endif
}
} // namespace host
