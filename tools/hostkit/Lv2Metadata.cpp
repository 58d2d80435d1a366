#include "Lv2Metadata.h"

#include "params/OVParameterTable.h"

// The LV2 libraries as JUCE compiles them into its hosting: linked in, with JUCE's configuration.
#include <juce_lv2_config.h>
#include <lilv/lilv/lilv.h>

namespace host
{
namespace
{
    constexpr const char* doap = "http://usefulinc.com/ns/doap#";
    constexpr const char* units = "http://lv2plug.in/ns/extensions/units#";

    /** lilv's world and the nodes made in it, freed together. */
    class World
    {
    public:
        World() = default;

        ~World()
        {
            for (auto* node : nodes)
                lilv_node_free (node);

            lilv_world_free (world);
        }

        LilvNode* uri (const juce::String& text) { return keep (lilv_new_uri (world, text.toRawUTF8())); }

        /** The first object of subject predicate, or null. */
        const LilvNode* get (const LilvNode* subject, const juce::String& predicate)
        {
            return subject == nullptr ? nullptr : keep (lilv_world_get (world, subject, uri (predicate), nullptr));
        }

        /** Reads the bundle's manifest, then the files it names for the resource. */
        void loadBundle (const juce::File& bundle, const LilvNode* resource)
        {
            const auto path = juce::File::addTrailingSeparator (bundle.getFullPathName());
            lilv_world_load_bundle (world, keep (lilv_new_file_uri (world, nullptr, path.toRawUTF8())));
            lilv_world_load_resource (world, resource);
        }

    private:
        LilvNode* keep (LilvNode* node)
        {
            if (node != nullptr)
                nodes.push_back (node);

            return node;
        }

        LilvWorld* world = lilv_world_new();
        std::vector<LilvNode*> nodes;

        JUCE_DECLARE_NON_COPYABLE (World)
    };

    // The units extension names a unit by a URI whose fragment is close to its symbol.
    juce::String symbolOf (const LilvNode* unit)
    {
        const auto name = juce::String::fromUTF8 (lilv_node_as_uri (unit)).fromLastOccurrenceOf ("#", false, false);
        return name == "db" ? juce::String ("dB") : name;
    }
} // namespace

Lv2Metadata readLv2Metadata (const juce::File& bundle)
{
    World world;
    const juce::String plugin (VOLMIRA_LV2_URI);
    const auto* pluginNode = world.uri (plugin);
    world.loadBundle (bundle, pluginNode);
    Lv2Metadata metadata;

    if (const auto* revision = world.get (world.get (pluginNode, juce::String (doap) + "release"), juce::String (doap) + "revision"))
        metadata.version = juce::String::fromUTF8 (lilv_node_as_string (revision));

    for (const auto& parameter : ov::params::all)
        if (const auto* unit = world.get (world.uri (plugin + ":" + parameter.id), juce::String (units) + "unit"))
            metadata.units[parameter.id] = symbolOf (unit);

    return metadata;
}
} // namespace host
