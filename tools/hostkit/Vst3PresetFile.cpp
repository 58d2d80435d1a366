#include "Vst3PresetFile.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/vstpresetfile.h>
#pragma GCC diagnostic pop

namespace host
{
std::optional<Vst3PresetContents> readVst3PresetFile (const juce::MemoryBlock& file, juce::String& error)
{
    using namespace Steinberg;

    // The SDK reads through a stream; this one reads the bytes in place and owns nothing.
    auto copy = file;
    MemoryStream stream (copy.getData(), (TSize) copy.getSize());
    Vst::PresetFile preset (&stream);

    if (! preset.readChunkList())
    {
        error = "not a VST3 preset file (no \"VST3\" header and chunk list)";
        return std::nullopt;
    }

    char8 classId[64] {};
    preset.getClassID().toString (classId);

    // The SDK takes a chunk's place and length from the file as they are: they are held to the
    // file here before anything is read.
    const auto* entry = preset.getEntry (Vst::kComponentState);

    if (entry == nullptr || entry->offset < 0 || entry->size <= 0 || (juce::uint64) entry->offset > copy.getSize()
        || (juce::uint64) entry->size > copy.getSize() - (juce::uint64) entry->offset)
    {
        error = "the VST3 preset file holds no component state";
        return std::nullopt;
    }

    return Vst3PresetContents { juce::String (classId), juce::MemoryBlock (static_cast<const char*> (copy.getData()) + entry->offset, (size_t) entry->size) };
}

juce::String volmiraVst3ClassId()
{
    return VOLMIRA_VST3_CLASS_ID;
}
} // namespace host
