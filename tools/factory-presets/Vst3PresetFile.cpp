/*
 * Builds the preset in memory: the state is copied into one stream, from which the SDK writes the
 * preset into a second, whose bytes are returned.
 */
#include "Vst3PresetFile.h"

#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/vstpresetfile.h>

namespace presetwriter
{
std::vector<char> makeVst3PresetFile (const void* componentState, std::size_t size, const std::array<std::uint32_t, 4>& classId)
{
    using namespace Steinberg;

    const auto component = owned (new MemoryStream());
    const auto file = owned (new MemoryStream());
    int32 written = 0;

    // The write leaves the stream at its end, so without the seek back savePreset would copy an
    // empty component state.
    if (component->write (const_cast<void*> (componentState), (int32) size, &written) != kResultOk || written != (int32) size
        || component->seek (0, IBStream::kIBSeekSet, nullptr) != kResultOk)
        return {};

    const FUID id (classId[0], classId[1], classId[2], classId[3]);

    if (! Vst::PresetFile::savePreset (file, id, component))
        return {};

    const auto* data = file->getData();
    return { data, data + file->getSize() };
}
} // namespace presetwriter
