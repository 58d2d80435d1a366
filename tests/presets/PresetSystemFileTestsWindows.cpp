// The preset library against what only Windows puts behind a file name: a device name such as
// "CON" or "NUL", with any extension and in any folder, opens the device.

#include "PresetsFixture.h"

namespace presettest
{
// Device names, with any extension; the console's own names end in "$".
const juce::StringArray systemUnsafePresetNames { "CON", "nul", "Aux", "COM1", "LPT9", "CONIN$", "PRN.x" };
} // namespace presettest

namespace
{
using presettest::baseline;
using PresetsLibrary = presettest::PresetsFixture;

TEST_F (PresetsLibrary, DeviceNamesChangeNothingAndReturnAtOnce)
{
    presetDir.createDirectory();
    OVPresetLibrary library { processor.apvts, presetDir, {} };

    for (const auto* device : { "CON", "CONIN$", "NUL", "AUX", "COM1", "LPT1" })
    {
        SCOPED_TRACE (device);
        setValues (baseline);
        EXPECT_TRUE (presettest::loadReturnsPromptly (library, presetDir.getChildFile (juce::String (device) + ".preset"), {}));
        expectValues (baseline);
    }
}
} // namespace
