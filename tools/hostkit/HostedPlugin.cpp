#include "HostedPlugin.h"

#include "ScopedEnvironmentVariable.h"

namespace host
{
namespace
{
    std::unique_ptr<juce::AudioPluginInstance> createFirstType (juce::AudioPluginFormat& format, const juce::String& identifier, const juce::File& bundle, double sampleRate, int blockSize, juce::String& error)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, identifier);

        if (types.isEmpty())
        {
            error = "not a loadable " + format.getName() + " bundle: " + bundle.getFullPathName();
            return nullptr;
        }

        juce::String reason;
        auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, reason);

        if (instance == nullptr)
            error = "could not create the plug-in from " + bundle.getFullPathName() + (reason.isEmpty() ? juce::String() : ": " + reason);

        return instance;
    }

    /** JUCE's LV2 hosting, as it is created, reads every bundle in ~/.lv2 and the system's LV2
        folders, and the first bundle read that holds a URI is the one that is loaded. */
    std::unique_ptr<juce::LV2PluginFormat> createLv2FormatWithoutUserFolder()
    {
        // The user's folder is kept from it, so that a copy installed there does not hide the
        // bundle asked for. It offers no way to leave a folder out: the LV2 library it builds on
        // finds ~ from HOME, which points at an empty folder meanwhile.
        const juce::TemporaryFile emptyHome;
        emptyHome.getFile().createDirectory();
        const ScopedEnvironmentVariable home ("HOME", emptyHome.getFile().getFullPathName());
        return std::make_unique<juce::LV2PluginFormat>();
    }

    /** A copy of the plug-in in a system folder that is not the one asked for is an error rather
        than a silent stand-in. Message thread only, as HOME changes while the format is made. */
    std::unique_ptr<juce::AudioPluginInstance> loadLv2Bundle (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error)
    {
        const auto format = createLv2FormatWithoutUserFolder();
        const auto systemFolders = format->getDefaultLocationsToSearch();

        const juce::String uri (VOLMIRA_LV2_URI);
        juce::OwnedArray<juce::PluginDescription> installed;
        format->findAllTypesForFile (installed, uri);

        if (! installed.isEmpty() && ! systemFolders.isFileInPath (bundle, false))
        {
            error = "another copy of " + uri + " is installed in a system LV2 folder and hides " + bundle.getFullPathName();
            return nullptr;
        }

        // lilv reads every bundle in a folder it is given: a folder that holds only a link to the
        // bundle keeps its neighbours, and their complaints, out.
        const juce::TemporaryFile onlyThisBundle;
        onlyThisBundle.getFile().createDirectory();
        bundle.createSymbolicLink (onlyThisBundle.getFile().getChildFile (bundle.getFileName()), false);
        format->searchPathsForPlugins (juce::FileSearchPath (onlyThisBundle.getFile().getFullPathName()), false, false);
        auto instance = createFirstType (*format, uri, bundle, sampleRate, blockSize, error);
        onlyThisBundle.getFile().deleteRecursively();
        return instance;
    }

    /** What JUCE's VST3 hosting is given for a bundle: the bundle folder itself, except that on
        Windows (in JUCE 7.0.5) it loads only the DLL inside a bundle, which is found by the
        bundle's layout and so takes no test of the platform. */
    juce::File vst3ModuleOf (const juce::File& bundle)
    {
        const auto windowsModule = bundle.getChildFile ("Contents/x86_64-win").getChildFile (bundle.getFileName());
        return windowsModule.existsAsFile() ? windowsModule : bundle;
    }
} // namespace

std::unique_ptr<juce::AudioPluginInstance> loadBundle (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error)
{
    if (! bundle.exists())
    {
        error = "bundle not found: " + bundle.getFullPathName();
        return nullptr;
    }

    if (bundle.hasFileExtension ("lv2"))
        return loadLv2Bundle (bundle, sampleRate, blockSize, error);

    juce::VST3PluginFormat format;
    return createFirstType (format, vst3ModuleOf (bundle).getFullPathName(), bundle, sampleRate, blockSize, error);
}

namespace
{
    juce::AudioProcessorParameter* findParameterByAnyOf (juce::AudioPluginInstance& plugin, const juce::StringArray& ids)
    {
        for (auto* parameter : plugin.getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                if (ids.contains (hosted->getParameterID()))
                    return parameter;

        return nullptr;
    }

    /** The IDs a host sees for a string parameter ID: VST3's number, which JUCE plug-ins derive
        from it, and JUCE's LV2 parameter URI. */
    juce::StringArray hostIdsOf (const juce::String& id)
    {
        return { juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu), "des:" + juce::String (VOLMIRA_LV2_URI) + ":" + id };
    }
} // namespace

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    auto ids = hostIdsOf (id);
    ids.add (id);
    return findParameterByAnyOf (plugin, ids);
}

juce::AudioProcessorParameter* findParameterByPluginId (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    return findParameterByAnyOf (plugin, hostIdsOf (id));
}

void prepareAndSettle (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
{
    plugin.prepareToPlay (sampleRate, blockSize);
    auto* messageManager = juce::MessageManager::getInstance();

    if (const auto reported = latencyReportedByComponent (plugin))
    {
        while (plugin.getLatencySamples() != *reported)
            messageManager->runDispatchLoopUntil (1);

        return;
    }

    messageManager->runDispatchLoopUntil (50);
}
} // namespace host
