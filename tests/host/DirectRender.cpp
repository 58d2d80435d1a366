// volmira_direct_render OUT: renders the host tests' passage with the plug-in's own code, as
// the unit tests run it, and writes the two channels one after the other as raw 32-bit floats.
// It prints the latency the processor reports.

#include "DirectRender.h"
#include "TestHelpers.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: volmira_direct_render OUT\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    VolmiraProcessor processor;
    testing_support::setValues (processor, direct_render::settings);
    direct_render::prime (processor, [&]
                          { processor.prepareToPlay (direct_render::sampleRate, direct_render::blockSize); });

    auto audio = direct_render::passage();
    testing_support::processInBlocks (processor, audio, direct_render::blockSize);

    const juce::File target (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    target.deleteFile();
    juce::FileOutputStream out (target);

    if (! out.openedOk())
        return 1;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        out.write (audio.getReadPointer (channel), sizeof (float) * (size_t) audio.getNumSamples());

    out.flush();

    if (out.getStatus().failed())
        return 1;

    std::cout << "latency " << processor.getLatencySamples() << "\n";
    return 0;
}
