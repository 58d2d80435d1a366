/*
 * Stacks the plug-in's editor under an optional warning strip and sizes the whole to fit. A change
 * of the muting value or of the editor's bounds leads to updateNotice, which shows or hides the
 * strip's children and sets the new size; resized then places the children and paint colours the
 * strip.
 */
#include "standalone/OVStandaloneContent.h"

#include "editor/OVPalette.h"

namespace
{
constexpr int noticeMargin = 5;
constexpr int settingsButtonWidth = 70;
} // namespace

OVStandaloneContent::OVStandaloneContent (juce::AudioProcessor& processorToShow,
                                          const juce::Value& shouldMuteInput,
                                          std::function<void()> showAudioSettings)
    : processor (processorToShow)
    , editor (processorToShow.createEditorIfNeeded())
    , inputMuted (shouldMuteInput)
{
    setOpaque (true);

    noticeText.setColour (juce::Label::textColourId, ov::BG);
    settingsButton.onClick = std::move (showAudioSettings);
    addChildComponent (noticeText);
    addChildComponent (settingsButton);

    editor->addComponentListener (this);
    editorHolder.addAndMakeVisible (*editor);
    addAndMakeVisible (editorHolder);

    inputMuted.addListener (this);
    // Adding a listener reports nothing by itself, so the first size and visibility are set here.
    updateNotice();
}

OVStandaloneContent::~OVStandaloneContent()
{
    editor->removeComponentListener (this);
    // The processor keeps a pointer to its active editor, so it is told while the editor still
    // exists; the unique_ptr deletes the editor after this body.
    processor.editorBeingDeleted (editor.get());
}

void OVStandaloneContent::paint (juce::Graphics& g)
{
    g.fillAll (ov::BG);
    g.setColour (ov::VALUE);
    g.fillRect (getLocalBounds().removeFromTop (getNoticeHeight()));
}

void OVStandaloneContent::resized()
{
    auto notice = getLocalBounds().removeFromTop (getNoticeHeight()).reduced (noticeMargin);
    settingsButton.setBounds (notice.removeFromRight (settingsButtonWidth));
    noticeText.setBounds (notice);

    editorHolder.setTopLeftPosition (0, getNoticeHeight());
}

void OVStandaloneContent::valueChanged (juce::Value&)
{
    updateNotice();
}

void OVStandaloneContent::componentMovedOrResized (juce::Component&, bool, bool)
{
    // Also when neither flag is set: a new scale (the editor's transform) is announced so.
    updateNotice();
}

void OVStandaloneContent::updateNotice()
{
    const auto muted = (bool) inputMuted.getValue();
    noticeText.setVisible (muted);
    settingsButton.setVisible (muted);

    // The window fits itself around its content.
    const auto editorArea = editor->getBoundsInParent();
    // These are edges after the transform: an editor of 800 by 500 at the origin, scaled by 1.5,
    // gives 1200 by 750, and the strip makes the content 780 high.
    editorHolder.setSize (editorArea.getRight(), editorArea.getBottom());
    setSize (editorHolder.getWidth(), getNoticeHeight() + editorHolder.getHeight());
    repaint();
}

int OVStandaloneContent::getNoticeHeight() const
{
    return (bool) inputMuted.getValue() ? noticeHeight : 0;
}
