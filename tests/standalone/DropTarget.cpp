// volmira_drop_target: a window that takes files dropped on it from other programs, through the
// framework's FileDragAndDropTarget, and prints what it got, so that the tests' drag source can be
// checked against a drop target that the tests know:
//
//   volmira_drop_target --at X,Y [--size W,H]
//
// For each drop it prints "drop at X Y" (the point in the window), a line "file PATH" for each
// path in the order it got them, then "end of drop".

#include "DropProgramArguments.h"

#include <iostream>

namespace
{
constexpr juce::uint32 backgroundColour = 0xff4a7a3a;

class DropArea : public juce::Component, public juce::FileDragAndDropTarget
{
public:
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (backgroundColour));
    }

    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }

    void filesDropped (const juce::StringArray& files, int x, int y) override
    {
        std::cout << "drop at " << x << " " << y << "\n";

        for (const auto& file : files)
            std::cout << "file " << file << "\n";

        std::cout << "end of drop" << std::endl;
    }
};

class DropTargetApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "volmira_drop_target"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        const auto place = standalone::parseWindowPlace (getCommandLineParameterArray(), { 300, 200 });

        if (! place.has_value() || ! place->rest.isEmpty())
        {
            std::cerr << "usage: volmira_drop_target --at X,Y [--size W,H]" << std::endl;
            setApplicationReturnValue (2);
            quit();
            return;
        }

        area = std::make_unique<DropArea>();
        area->setBounds (place->bounds);
        standalone::showAsWindow (*area);
    }

    void shutdown() override { area = nullptr; }

private:
    std::unique_ptr<DropArea> area;
};
} // namespace

START_JUCE_APPLICATION (DropTargetApplication)
