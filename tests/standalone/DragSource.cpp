// volmira_drag_source: a small window that drags files to other programs as a file manager does,
// through the framework's own external drag (XDND on Linux), so that tests can drop files on the
// app. The drag starts when the first mouse button is pressed in the window and the pointer moves;
// the program exits when the drag has ended:
//
//   volmira_drag_source --at X,Y [--size W,H] PATH...
//
// exit code 0: the target took the drop and said it has finished with it (XdndFinished);
//           1: the button was released where no target took it, or the drag could not start;
//           2: usage.
// It prints "dragging" when the drag has started and "dropped" or "refused" at the end.

#include "DropProgramArguments.h"

#include <cstring>
#include <iostream>

namespace
{
constexpr int exitDropped = 0;
constexpr int exitRefused = 1;
constexpr int exitUsage = 2;

// How far the pointer moves with the button down before the drag starts, as a file manager waits
// for a few pixels before it takes a press for a drag.
constexpr int dragThreshold = 5;

constexpr juce::uint32 backgroundColour = 0xff3a6ea5;

/** A path as a file manager puts it in a text/uri-list: a file URI with every byte percent-encoded
    but the unreserved characters and those a URI's path may hold (RFC 3986). The framework would
    send a plain path as "file://" and the raw bytes, which no file manager does. */
juce::String toFileUri (const juce::File& file)
{
    static const char* const kept = "-._~!$&'()*+,;=:@/";
    const auto path = file.getFullPathName();
    juce::String uri ("file://");
    const auto* bytes = path.toRawUTF8();

    for (size_t i = 0; i < path.getNumBytesAsUTF8(); ++i)
    {
        const auto c = (unsigned char) bytes[i];

        const auto isAlphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');

        if (isAlphanumeric || (c != 0 && std::strchr (kept, (char) c) != nullptr))
            uri += (juce::juce_wchar) c;
        else
            uri += "%" + juce::String::toHexString ((int) c).toUpperCase().paddedLeft ('0', 2);
    }

    return uri;
}

class DragArea : public juce::Component
{
public:
    explicit DragArea (juce::StringArray uris)
        : fileUris (std::move (uris))
    {
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (backgroundColour));
    }

    void mouseDown (const juce::MouseEvent& event) override
    {
        std::cout << "pressed at " << event.x << " " << event.y << std::endl;
    }

    void mouseDrag (const juce::MouseEvent& event) override
    {
        if (started || event.getDistanceFromDragStart() < dragThreshold)
            return;

        started = true;
        const auto begun = juce::DragAndDropContainer::performExternalDragDropOfFiles (fileUris, false, this, [this]
                                                                                       { finish(); });

        if (! begun)
        {
            std::cout << "refused: the drag did not start" << std::endl;
            juce::JUCEApplicationBase::getInstance()->setApplicationReturnValue (exitRefused);
            juce::JUCEApplicationBase::quit();
            return;
        }

        std::cout << "dragging" << std::endl;
    }

    void mouseUp (const juce::MouseEvent&) override
    {
        released = true;
    }

private:
    /** The framework calls back once the drag is over, whichever way it ended. When the button
        goes up where no target took the drag, it calls back while it handles the release, before
        the release reaches this component; after a drop, it calls back when the target's
        XdndFinished arrives, which the target sends after the release. */
    void finish()
    {
        const auto dropped = released;
        std::cout << (dropped ? "dropped" : "refused") << std::endl;
        juce::JUCEApplicationBase::getInstance()->setApplicationReturnValue (dropped ? exitDropped : exitRefused);
        juce::JUCEApplicationBase::quit();
    }

    juce::StringArray fileUris;
    bool started = false, released = false;
};

class DragSourceApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "volmira_drag_source"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        const auto place = standalone::parseWindowPlace (getCommandLineParameterArray(), { 120, 90 });

        if (! place.has_value() || place->rest.isEmpty())
        {
            std::cerr << "usage: volmira_drag_source --at X,Y [--size W,H] PATH..." << std::endl;
            setApplicationReturnValue (exitUsage);
            quit();
            return;
        }

        juce::StringArray uris;

        for (const auto& path : place->rest)
            uris.add (toFileUri (juce::File::getCurrentWorkingDirectory().getChildFile (path)));

        area = std::make_unique<DragArea> (uris);
        area->setBounds (place->bounds);
        standalone::showAsWindow (*area);
    }

    void shutdown() override { area = nullptr; }

private:
    std::unique_ptr<DragArea> area;
};
} // namespace

START_JUCE_APPLICATION (DragSourceApplication)
