/*
 * Drives the levelling screen from adding takes to showing their results. Pressing Level freezes
 * the choices and render settings and builds a plan, which asks about existing outputs one at a
 * time; when no question is left, the plan gives way to a batch on worker threads. Plan and batch
 * never exist together, and the option controls are disabled while either does. A timer polls for
 * newly found takes, changed live parameters and progress, and ends the batch once its workers
 * have finished. The batch is not destroyed from a worker thread, and what the workers do is read
 * from the takes.
 */
#include "standalone/levelling/OVLevellingView.h"

#include "PluginProcessor.h"
#include "editor/OVPalette.h"
#include "presets/OVPresetLibrary.h"
#include "standalone/levelling/OVEquivalentCommand.h"

namespace
{
constexpr int margin = 8, rowHeight = 24, buttonWidth = 110, labelWidth = 64, gap = 6;
constexpr int commandHeight = 54, waveformHeight = 150, detailHeight = 36;
constexpr int refreshHz = 10;

enum TargetItem
{
    // A ComboBox keeps id 0 for "nothing selected", so the ids start at 1. With three targets they
    // are 1 to 3, and the user's own is 4.
    firstTargetItem = 1 // then one per target, then the user's own
};

enum SettingsItem
{
    liveSettingsItem = 1,
    // Preset number i has the id 2 + i; readChoices() subtracts the same constant to get the index
    // back.
    firstPresetItem
};

enum OutputItem
{
    besideItem = 1,
    folderItem
};

enum FormatItem
{
    inputFormatItem = 1,
    firstContainerItem
};

// The position here sets the id in the format box: wav is 2 and mp3, the sixth, is 7. The settings
// keep the extension and not the position, so the order can change without altering a saved
// choice.
constexpr levelling::Container containers[] { levelling::Container::wav, levelling::Container::aiff, levelling::Container::flac, levelling::Container::ogg, levelling::Container::opus, levelling::Container::mp3 };

bool isMeasured (const OVTake& take)
{
    // Acquire, so that what was written to the take before a release store of "done" can be read
    // once this returns true.
    return take.measured.load (std::memory_order_acquire) == OVTake::Measured::done;
}

/** The takes a press of Level takes: those not levelled yet, or all of them again. */
std::vector<std::shared_ptr<OVTake>> takesToLevel (const std::vector<std::shared_ptr<OVTake>>& all)
{
    // Failed and cancelled takes count as waiting, so pressing Level again retries them. With 3 of
    // 5 takes done the other 2 are returned; with all 5 done, all 5 are.
    std::vector<std::shared_ptr<OVTake>> waiting;

    for (const auto& take : all)
        if (take->levelled.load() != OVTake::Levelled::done)
            waiting.push_back (take);

    return waiting.empty() ? all : waiting;
}

/** A number typed into a box, or nothing when it is not one within the range. */
std::optional<double> typedNumber (const juce::TextEditor& editor, double lowest, double highest)
{
    const auto text = editor.getText().trim();

    // Text ending in a point counts as no number yet: "-16." gives nothing, "-16.5" gives a value.
    if (text.isEmpty() || ! text.containsOnly ("0123456789.-+") || text.getLastCharacter() == '.')
        return std::nullopt;

    const auto value = text.getDoubleValue();
    return std::isfinite (value) && value >= lowest && value <= highest ? std::optional<double> (value) : std::nullopt;
}
} // namespace

OVLevellingView::OVLevellingView (juce::AudioProcessor& processor,
                                  juce::AudioDeviceManager& deviceManager,
                                  juce::PropertySet& appSettings,
                                  const juce::Value& shouldMuteInput)
    : liveProcessor (processor)
    , settings (appSettings)
    , muteInput (shouldMuteInput)
    , player (deviceManager)
{
    for (auto* button : { &addButton, &removeButton, &clearButton, &copyButton, &levelButton, &cancelButton, &folderButton, &stopButton })
    {
        // Named by what they say, so that a test or a screen reader finds them.
        button->setComponentID (button->getButtonText().trimCharactersAtEnd ("."));
        addAndMakeVisible (button);
    }

    setWantsKeyboardFocus (true);

    addButton.onClick = [this]
    { chooseFiles(); };
    removeButton.onClick = [this]
    { removeSelected(); };
    clearButton.onClick = [this]
    { clearTakes(); };
    copyButton.onClick = [this]
    { juce::SystemClipboard::copyTextToClipboard (tableModel.asText()); };
    levelButton.onClick = [this]
    { startLevelling(); };
    cancelButton.onClick = [this]
    {
        // This only sets a flag. The batch stays alive until timerCallback() sees that the workers
        // have finished, so the view does not block here.
        if (batch != nullptr)
            batch->cancel();
    };
    stopButton.onClick = [this]
    { player.stop(); };

    tableModel.addColumns (table.getHeader());
    tableModel.onSelectionChanged = [this]
    { showSelectedTake(); };
    tableModel.onDeleteKey = [this]
    { removeSelected(); };
    table.setRowHeight (OVTakeTable::rowHeight);
    table.setMultipleSelectionEnabled (true);
    table.setColour (juce::ListBox::backgroundColourId, ov::PANEL_BG);
    addAndMakeVisible (table);

    dropHint.setJustificationType (juce::Justification::centred);
    dropHint.setColour (juce::Label::textColourId, ov::LABEL_DIM);
    // The hint lies over the table, so clicks have to pass through it.
    dropHint.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (dropHint);
    addAndMakeVisible (searchingLabel);

    // Comes before updateControls() and updateCommand() below, which read the option boxes it
    // fills.
    setUpOptions();

    commandBox.setMultiLine (true, false);
    commandBox.setReadOnly (true);
    commandBox.setScrollbarsShown (true);
    commandBox.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain));
    addAndMakeVisible (commandLabel);
    addAndMakeVisible (commandBox);

    addAndMakeVisible (progressBar);
    addAndMakeVisible (progressLabel);

    detailLabel.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (detailLabel);
    addAndMakeVisible (waveform);
    waveform.onPlayFrom = [this] (int lane, double seconds)
    {
        // Lane 0 is the input and any other lane the levelled output. The selection is looked up
        // at the click, as it may have changed since the waveform was set up.
        if (const auto take = selectedTake())
            player.play (lane == 0 ? take->input : take->output, seconds);
    };
    player.onStateChanged = [this]
    { previewStateChanged(); };

    updateControls();
    updateCommand();
    startTimerHz (refreshHz);
    // Last, because it triggers resized(), which lays out the children added above.
    setSize (defaultWidth, defaultHeight);
}

OVLevellingView::~OVLevellingView()
{
    // The timer's callback uses the player, the takes and the batch, so it stops before they are
    // taken down.
    stopTimer();

    // Its answer then finds no view, and changes nothing.
    if (questionWindow != nullptr)
        questionWindow->exitModalState (0);

    player.stop();
    // Called directly so that the live input gets its own mute state back here, without relying on
    // the player's callback. A further call does no harm, as the remembered state is empty by
    // then.
    previewStateChanged();

    // Waits only for each worker's current block; their temporary files go with them.
    batch.reset();
    // Only after the batch is gone: until its workers have ended, a killed app could still leave
    // files that the next start finds through this record.
    ov::forgetUnfinishedBatch (settings);
}

void OVLevellingView::setUpOptions()
{
    const auto chosen = OVLevellingChoices::load (settings);

    for (size_t i = 0; i < ov::levellingTargets.size(); ++i)
    {
        const auto& target = ov::levellingTargets[i];
        const auto ceiling = ", ceiling " + ov::commandNumber (target.ceilingDb) + " dBTP";
        // A target with one loudness for both gets the short form, "Streaming: -14 LUFS, ceiling
        // -1 dBTP"; the podcast one reads "-16 LUFS stereo, -19 LUFS mono".
        targetBox.addItem (target.stereoLufs == target.monoLufs
                               ? juce::String (target.name) + ": " + ov::commandNumber (target.stereoLufs) + " LUFS" + ceiling
                               : juce::String (target.name) + ": " + ov::commandNumber (target.stereoLufs) + " LUFS stereo, " + ov::commandNumber (target.monoLufs) + " LUFS mono" + ceiling,
                           firstTargetItem + (int) i);

        if (chosen.targetId == target.id)
            targetBox.setSelectedId (firstTargetItem + (int) i, juce::dontSendNotification);
    }

    const auto customItem = firstTargetItem + (int) ov::levellingTargets.size();
    targetBox.addItem ("A target of my own:", customItem);

    // load() has already replaced unknown ids, so no target found means that the user's own was
    // chosen.
    if (chosen.findTarget() == nullptr)
        targetBox.setSelectedId (customItem, juce::dontSendNotification);

    for (auto* editor : { &customLufsEditor, &customCeilingEditor })
    {
        // Six characters are enough for a value such as "-16.25".
        editor->setInputRestrictions (6, "0123456789.-");
        editor->onTextChange = [this]
        { choicesChanged(); };
        addAndMakeVisible (editor);
    }

    // Set without a change message, as onTextChange is already attached: choicesChanged() would
    // save the choices while the boxes below are still empty, and the stored preset, folder and
    // format would be lost.
    customLufsEditor.setText (ov::commandNumber (chosen.customLufs), false);
    customCeilingEditor.setText (ov::commandNumber (chosen.customCeilingDb), false);
    addAndMakeVisible (customLufsUnit);
    addAndMakeVisible (customCeilingUnit);

    riderButton.setToggleState (chosen.rider, juce::dontSendNotification);
    riderButton.setTooltip ("Rides the gain on speech before the plug-in, so that a quiet speaker meets a loud one, and keeps the room down between them");

    settingsBox.addItem ("The live view's settings", liveSettingsItem);
    // The cast is to a reference, so a processor of any other type makes it throw std::bad_cast.
    // The library object is needed only for this scan; the names are kept.
    presetNames = OVPresetLibrary (dynamic_cast<VolmiraProcessor&> (liveProcessor).apvts, OVPresetLibrary::getDefaultFolder(), {}).scanUserPresets();
    // Sorted before the items are added, because an item's id is its position in this list. The
    // list must keep its order for as long as the box shows it.
    presetNames.sortNatural();
    // Selected first, so that it stays the choice when the saved preset is no longer among those
    // found.
    settingsBox.setSelectedId (liveSettingsItem, juce::dontSendNotification);

    for (int i = 0; i < presetNames.size(); ++i)
    {
        settingsBox.addItem ("Preset: " + presetNames[i], firstPresetItem + i);

        if (presetNames[i] == chosen.presetName)
            settingsBox.setSelectedId (firstPresetItem + i, juce::dontSendNotification);
    }

    outputBox.addItem ("Beside each input, in a folder \"" + OVLevellingChoices::besideFolderName + "\"", besideItem);
    outputBox.addItem ("All in one folder:", folderItem);
    outputBox.setSelectedId (chosen.besideInputs ? besideItem : folderItem, juce::dontSendNotification);
    // The label is also where the view keeps the folder: readChoices() and chooseOutputFolder()
    // read the path back from its text.
    folderLabel.setText (chosen.outputFolder.getFullPathName(), juce::dontSendNotification);
    folderButton.onClick = [this]
    { chooseOutputFolder(); };
    addAndMakeVisible (folderLabel);

    formatBox.addItem ("Each input's own", inputFormatItem);

    for (int i = 0; i < (int) std::size (containers); ++i)
    {
        formatBox.addItem (levelling::nameOf (containers[i]), firstContainerItem + i);

        // An empty choice equals none of the containers, so it falls through to the check after
        // the loop.
        if (chosen.container == containers[i])
            formatBox.setSelectedId (firstContainerItem + i, juce::dontSendNotification);
    }

    if (! chosen.container.has_value())
        formatBox.setSelectedId (inputFormatItem, juce::dontSendNotification);

    // The handlers are attached once the boxes hold the saved choices, so filling them cannot save
    // a half-read state.
    for (auto* box : { &targetBox, &settingsBox, &outputBox, &formatBox })
    {
        box->onChange = [this]
        { choicesChanged(); };
        addAndMakeVisible (box);
    }

    riderButton.onClick = [this]
    { choicesChanged(); };
    addAndMakeVisible (riderButton);

    for (auto* label : { &targetLabel, &settingsLabel, &outputLabel, &formatLabel })
    {
        label->setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (label);
    }
}

//==============================================================================
void OVLevellingView::paint (juce::Graphics& g)
{
    g.fillAll (ov::BG);

    if (dragIsOver)
    {
        g.setColour (ov::VALUE);
        // Drawn just outside the table, because a child component paints over its parent and would
        // hide a frame within its bounds.
        g.drawRect (table.getBounds().expanded (2), 2);
    }
}

void OVLevellingView::resized()
{
    // Fixed heights are cut from the top and then from the bottom, and the table gets whatever is
    // left, so it alone grows and shrinks with the window's height.
    auto area = getLocalBounds().reduced (margin);

    auto top = area.removeFromTop (rowHeight);
    addButton.setBounds (top.removeFromLeft (buttonWidth));
    top.removeFromLeft (gap);
    // Multiplied before dividing, as these are integers: 110 * 2 / 3 is 73, whereas 2 / 3 on its
    // own would be 0.
    removeButton.setBounds (top.removeFromLeft (buttonWidth * 2 / 3));
    top.removeFromLeft (gap);
    clearButton.setBounds (top.removeFromLeft (buttonWidth * 2 / 3));
    top.removeFromLeft (gap);
    copyButton.setBounds (top.removeFromRight (buttonWidth));
    // Takes what remains between the buttons on the left and the copy button on the right.
    searchingLabel.setBounds (top);
    area.removeFromTop (gap);

    auto detail = area.removeFromBottom (waveformHeight);
    stopButton.setBounds (detail.removeFromRight (buttonWidth / 2).removeFromTop (rowHeight));
    detail.removeFromRight (gap);
    waveform.setBounds (detail);
    area.removeFromBottom (gap);
    detailLabel.setBounds (area.removeFromBottom (detailHeight));
    area.removeFromBottom (gap);

    auto levelRow = area.removeFromBottom (rowHeight);
    levelButton.setBounds (levelRow.removeFromLeft (buttonWidth));
    levelRow.removeFromLeft (gap);
    cancelButton.setBounds (levelRow.removeFromLeft (buttonWidth * 2 / 3));
    levelRow.removeFromLeft (gap);
    progressLabel.setBounds (levelRow.removeFromRight (levelRow.getWidth() / 3));
    progressBar.setBounds (levelRow);
    area.removeFromBottom (gap);

    commandBox.setBounds (area.removeFromBottom (commandHeight));
    commandLabel.setBounds (area.removeFromBottom (rowHeight));
    area.removeFromBottom (gap);

    // Each call cuts a row from the bottom of what is left, so the rows are laid out from the
    // lowest up: outputs, then settings, then target. Reordering the calls reorders the rows on
    // screen.
    const auto optionRow = [&]
    {
        auto row = area.removeFromBottom (rowHeight);
        area.removeFromBottom (gap);
        return row;
    };

    auto outputs = optionRow();
    outputLabel.setBounds (outputs.removeFromLeft (labelWidth));
    outputs.removeFromLeft (gap);
    outputBox.setBounds (outputs.removeFromLeft (280));
    outputs.removeFromLeft (gap);
    folderButton.setBounds (outputs.removeFromLeft (buttonWidth + 20));
    outputs.removeFromLeft (gap);
    folderLabel.setBounds (outputs);

    auto settingsRow = optionRow();
    settingsLabel.setBounds (settingsRow.removeFromLeft (labelWidth));
    settingsRow.removeFromLeft (gap);
    settingsBox.setBounds (settingsRow.removeFromLeft (280));
    settingsRow.removeFromLeft (gap);
    formatLabel.setBounds (settingsRow.removeFromLeft (labelWidth));
    settingsRow.removeFromLeft (gap);
    formatBox.setBounds (settingsRow.removeFromLeft (180));

    auto targetRow = optionRow();
    targetLabel.setBounds (targetRow.removeFromLeft (labelWidth));
    targetRow.removeFromLeft (gap);
    targetBox.setBounds (targetRow.removeFromLeft (420));
    targetRow.removeFromLeft (gap);
    customLufsEditor.setBounds (targetRow.removeFromLeft (50));
    customLufsUnit.setBounds (targetRow.removeFromLeft (92));
    customCeilingEditor.setBounds (targetRow.removeFromLeft (40));
    customCeilingUnit.setBounds (targetRow.removeFromLeft (44));
    targetRow.removeFromLeft (gap);
    riderButton.setBounds (targetRow.removeFromLeft (130));

    table.setBounds (area);
    dropHint.setBounds (area.withTrimmedTop (OVTakeTable::rowHeight + margin));
}

// startLevelling() has its own guard, so its shortcut needs none here, whereas chooseFiles() has
// none and the button's state is checked for it. Keys that are not used return false and go on to
// the parent, Escape among them when no batch is running.
bool OVLevellingView::keyPressed (const juce::KeyPress& key)
{
    const auto command = key.getModifiers().isCommandDown();

    if (command && key.getKeyCode() == 'O' && addButton.isEnabled())
        chooseFiles();
    else if (command && key.getKeyCode() == juce::KeyPress::returnKey)
        startLevelling();
    else if (key == juce::KeyPress::escapeKey && batch != nullptr)
        batch->cancel();
    else if (command && key.getModifiers().isShiftDown() && key.getKeyCode() == 'C')
        juce::SystemClipboard::copyTextToClipboard (tableModel.asText());
    else
        return false;

    return true;
}

//==============================================================================
bool OVLevellingView::isInterestedInFileDrag (const juce::StringArray&)
{
    // A running batch works on its own list of files, so drops are refused until it ends.
    return batch == nullptr;
}

void OVLevellingView::fileDragEnter (const juce::StringArray&, int, int)
{
    dragIsOver = true;
    repaint();
}

void OVLevellingView::fileDragExit (const juce::StringArray&)
{
    dragIsOver = false;
    repaint();
}

void OVLevellingView::filesDropped (const juce::StringArray& files, int, int)
{
    dragIsOver = false;
    repaint();
    addPaths (files);
}

void OVLevellingView::addPaths (const juce::StringArray& paths)
{
    // Checked here as well as on the button, because a file chooser answers later, and a batch may
    // have begun since it was opened.
    if (batch != nullptr)
        return;

    const auto choices = readChoices();
    juce::Array<juce::File> skipped;

    // With one output folder chosen, the search is told to pass over it, so that takes levelled
    // earlier do not come back as inputs.
    if (! choices.besideInputs)
        skipped.add (choices.outputFolder);

    // Returns before the search is over; timerCallback() collects what it finds. The update below
    // shows meanwhile that a search is running.
    takes.addInBackground (paths, skipped);
    updateControls();
}

void OVLevellingView::chooseFiles()
{
    // Kept in a member, as a FileChooser must outlive its asynchronous dialog.
    chooser = std::make_unique<juce::FileChooser> ("Add takes to level", juce::File(), "*.wav;*.aif;*.aiff;*.flac;*.ogg;*.opus;*.mp3");
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::canSelectDirectories
                              | juce::FileBrowserComponent::canSelectMultipleItems,
                          [view = juce::WeakReference<OVLevellingView> (this)] (const juce::FileChooser& chosen)
                          {
                              // The view may have been deleted while the dialog was open; the weak
                              // reference is null then. A dismissed dialog gives no results, and
                              // so adds no paths.
                              if (view == nullptr)
                                  return;

                              juce::StringArray paths;

                              for (const auto& file : chosen.getResults())
                                  paths.add (file.getFullPathName());

                              view->addPaths (paths);
                          });
}

void OVLevellingView::chooseOutputFolder()
{
    chooser = std::make_unique<juce::FileChooser> ("Where the levelled takes go", juce::File (folderLabel.getText()));
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [view = juce::WeakReference<OVLevellingView> (this)] (const juce::FileChooser& chosen)
                          {
                              // An empty result means that the dialog was dismissed, and the
                              // folder stays as it was.
                              if (view == nullptr || chosen.getResult() == juce::File())
                                  return;

                              view->folderLabel.setText (chosen.getResult().getFullPathName(), juce::dontSendNotification);
                              // Picking a folder also selects "All in one folder". Neither control
                              // sends a message, so the choices are saved once, by the call below,
                              // with both changes in place.
                              view->outputBox.setSelectedId (folderItem, juce::dontSendNotification);
                              view->choicesChanged();
                          });
}

void OVLevellingView::removeSelected()
{
    if (batch != nullptr)
        return;

    // The takes are gathered before any is removed, since each removal shifts the rows after it:
    // removing row 1 and then row 2 by number would take out what was row 3.
    std::vector<std::shared_ptr<OVTake>> chosen;
    const auto rows = table.getSelectedRows();

    for (int i = 0; i < rows.size(); ++i)
        if (rows[i] < takes.size())
            chosen.push_back (takes[rows[i]]);

    for (const auto& take : chosen)
        takes.remove (take);

    // The selected row numbers now belong to other takes, or to none.
    table.deselectAllRows();
    table.updateContent();
    updateControls();
    updateCommand();
}

void OVLevellingView::clearTakes()
{
    if (batch != nullptr)
        return;

    player.stop();
    takes.clear();
    table.deselectAllRows();
    table.updateContent();
    updateControls();
    updateCommand();
}

//==============================================================================
OVLevellingChoices OVLevellingView::readChoices() const
{
    // Starts from the defaults and not from the last saved choices, so each control that holds
    // nothing usable gives the default.
    OVLevellingChoices choices;
    const auto targetItem = targetBox.getSelectedId() - firstTargetItem;
    // The user's own item, id 4 with three targets, gives index 3, which is past the table; an
    // empty box gives -1. Both end as the custom target.
    choices.targetId = targetItem >= 0 && targetItem < (int) ov::levellingTargets.size() ? ov::levellingTargets[(size_t) targetItem].id : ov::customTargetId;
    // Typing "-16" passes through "-1", which is above the highest target of -5; until the next
    // digit the default of -16 is used.
    choices.customLufs = typedNumber (customLufsEditor, ov::lowestTargetLufs, ov::highestTargetLufs).value_or (choices.customLufs);
    choices.customCeilingDb = typedNumber (customCeilingEditor, ov::lowestCeilingDb, ov::highestCeilingDb).value_or (choices.customCeilingDb);
    choices.rider = riderButton.getToggleState();

    // The live view's item gives -1 here, which leaves the preset name empty.
    if (const auto preset = settingsBox.getSelectedId() - firstPresetItem; preset >= 0 && preset < presetNames.size())
        choices.presetName = presetNames[preset];

    choices.outputFolder = juce::File::isAbsolutePath (folderLabel.getText()) ? juce::File (folderLabel.getText()) : juce::File();
    // The same rule as in OVLevellingChoices::load(): without a full path to a folder, the outputs
    // go beside their inputs.
    choices.besideInputs = outputBox.getSelectedId() != folderItem || choices.outputFolder == juce::File();

    if (const auto container = formatBox.getSelectedId() - firstContainerItem; container >= 0 && container < (int) std::size (containers))
        choices.container = containers[container];

    return choices;
}

void OVLevellingView::choicesChanged()
{
    // Saved at every change, each keystroke in a number box included, so there is no separate step
    // for saving.
    readChoices().save (settings);
    updateControls();
    updateCommand();
}

juce::File OVLevellingView::presetFileFor (const juce::String& name) const
{
    return OVPresetLibrary::getDefaultFolder().getChildFile (name + ".preset");
}

OVRenderSettings OVLevellingView::renderSettings() const
{
    if (const auto choices = readChoices(); choices.presetName.isNotEmpty())
    {
        // Only the file is set and the parameters stay as constructed, so moving the live controls
        // makes no difference to the command while a preset is chosen.
        OVRenderSettings settingsOfPreset;
        settingsOfPreset.presetFile = presetFileFor (choices.presetName);
        return settingsOfPreset;
    }

    return OVRenderSettings::fromProcessor (liveProcessor);
}

void OVLevellingView::updateCommand()
{
    // During a batch the command describes what is running: its frozen choices, files and
    // settings. Otherwise it shows what a press of Level would take now, with the output names
    // worked out before any question is asked.
    const auto choices = batch != nullptr ? batchChoices : readChoices();
    std::vector<OVBatchFile> files;

    if (batch != nullptr)
        files = batch->getFiles();
    else
        for (const auto& take : takesToLevel (takes.all()))
            files.push_back ({ take, OVOutputPlan::outputFor (take->input, choices), false });

    const auto settingsShown = batch != nullptr ? batchSettings : renderSettings();
    // Remembered for timerCallback(), which compares the live parameters with these to learn that
    // the command is out of date.
    shownParameters = settingsShown.parameters;
    const auto commands = ovEquivalentCommands (files, choices, settingsShown, ov::backgroundThreadsAvailable());
    commandBox.setText (files.empty() ? juce::String ("(add takes to see the command)") : commands.joinIntoString ("\n"), false);
}

void OVLevellingView::updateControls()
{
    // An open question counts as busy too: the plan was made from the present choices and takes,
    // and neither may change under it.
    const auto idle = batch == nullptr && plan == nullptr;
    const auto custom = targetBox.getSelectedId() == firstTargetItem + (int) ov::levellingTargets.size();

    for (auto* component : std::initializer_list<juce::Component*> { &addButton, &removeButton, &clearButton, &targetBox, &settingsBox, &outputBox, &formatBox, &riderButton, &folderButton, &customLufsEditor, &customCeilingEditor })
        component->setEnabled (idle);

    customLufsEditor.setVisible (custom);
    customCeilingEditor.setVisible (custom);
    customLufsUnit.setVisible (custom);
    customCeilingUnit.setVisible (custom);
    folderLabel.setVisible (outputBox.getSelectedId() == folderItem);
    levelButton.setEnabled (idle && takes.size() > 0);
    // Disabled after the first cancel, while the workers finish their current blocks.
    cancelButton.setEnabled (batch != nullptr && ! batch->wasCancelled());
    dropHint.setVisible (takes.size() == 0);
    searchingLabel.setText (takes.isSearching() ? "Looking for audio files..." : juce::String (takes.size()) + (takes.size() == 1 ? " take" : " takes"),
                            juce::dontSendNotification);
    stopButton.setEnabled (player.isPlaying());
}

//==============================================================================
void OVLevellingView::startLevelling()
{
    // The keyboard shortcut calls this without regard to the button's state, so the conditions are
    // checked again.
    if (batch != nullptr || plan != nullptr || takes.size() == 0)
        return;

    // The file playing may be an output that is about to be replaced.
    player.stop();
    // Choices and settings are fixed here, before the questions. The user may take a while to
    // answer, and the batch must still use what was set when Level was pressed.
    batchChoices = readChoices();
    batchChoices.save (settings);
    batchSettings = renderSettings();
    plan = std::make_unique<OVOutputPlan> (takesToLevel (takes.all()), batchChoices);
    updateControls();
    askAboutNextOutput();
}

// Works as a loop spread over callbacks: it shows one question and returns, and the answer calls
// it again. When the plan has no question left, the batch starts.
void OVLevellingView::askAboutNextOutput()
{
    const auto* question = plan->question();

    if (question == nullptr)
    {
        startBatch();
        return;
    }

    // Owned by the modal state from enterModalState() on: its last argument has the window deleted
    // when it is dismissed.
    auto* window = new juce::AlertWindow ("A file of that name exists",
                                          "\"" + question->output.getFileName() + "\" already exists in " + question->output.getParentDirectory().getFullPathName()
                                              + ".\n\nReplace it with the levelled " + question->take->input.getFileName() + ", keep both (the new one as \""
                                              + OVOutputPlan::keptBeside (question->output, {}).getFileName() + "\"), or skip this take?",
                                          juce::MessageBoxIconType::QuestionIcon,
                                          getPeer() != nullptr ? this : nullptr);
    window->addButton ("Replace", 1);
    window->addButton ("Keep both", 2);
    window->addButton ("Skip", 3);
    // 0 is also what the destructor passes to close the window, so both ways out mean that nothing
    // is levelled.
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The window does not take ownership of a custom component, so the callback deletes this one.
    auto* forAll = new juce::ToggleButton ("Do the same for all the other files that exist");
    // Sized before it is added, as the window makes room for it from its own bounds.
    forAll->setSize (360, 24);
    window->addCustomComponent (forAll);
    questionWindow = window;

    window->enterModalState (true,
                             juce::ModalCallbackFunction::create ([view = juce::WeakReference<OVLevellingView> (this), forAll] (int result)
                                                                  {
                                                                      // Read and deleted before the view is looked at: the
                                                                      // button has to be freed even when the view is gone,
                                                                      // and its state is needed for the answer.
                                                                      const auto all = forAll->getToggleState();
                                                                      delete forAll;

                                                                      if (view == nullptr || view->plan == nullptr)
                                                                          return;

                                                                      if (result == 0)
                                                                      {
                                                                          // Cancelling drops the whole plan, earlier answers
                                                                          // included. No worker has started by then, so no
                                                                          // file has been touched.
                                                                          view->plan.reset();
                                                                          view->updateControls();
                                                                          return;
                                                                      }

                                                                      // "Keep both" has the plan give the new file a name
                                                                      // of its own, and any result other than 1 or 2 skips
                                                                      // the take.
                                                                      view->plan->answer (result == 1   ? OVOutputPlan::Answer::replace
                                                                                          : result == 2 ? OVOutputPlan::Answer::keepBoth
                                                                                                        : OVOutputPlan::Answer::skip,
                                                                                          all);
                                                                      view->askAboutNextOutput(); }),
                             true);
}

void OVLevellingView::startBatch()
{
    // The files are taken out before the plan is dropped, so that no plan is left by the time the
    // batch exists.
    auto files = plan->takeFiles();
    plan.reset();

    // Skipping every take leaves nothing to level, and the view simply becomes idle again.
    if (! files.empty())
    {
        // Recorded before any worker can create a file, so that a kill at any later moment leaves
        // the folders known to the next start.
        ov::recordUnfinishedBatch (settings, files);

        try
        {
            // The batch gets a copy of the list, as it is still needed below. Its constructor may
            // throw while making the processors, and "batch" then stays null.
            batch = std::make_unique<OVLevellingBatch> (files, batchChoices, batchSettings, ov::backgroundThreadsAvailable());
        }
        catch (const std::exception& error)
        {
            // The constructor had marked the takes as queued before it failed, and no worker will
            // ever move them on, so they are all marked failed with the same reason.
            for (auto& file : files)
            {
                file.take->levelError = ov::plainWordsFor (error.what(), {});
                file.take->levelled.store (OVTake::Levelled::failed, std::memory_order_release);
            }

            ov::forgetUnfinishedBatch (settings);
        }
    }

    for (auto& file : files)
        file.take->output = file.output;

    updateControls();
    updateCommand();
    table.repaint();
}

void OVLevellingView::batchFinished()
{
    // Reached only once isFinished() is true, so each take has its final stage and the counts add
    // up to the number of files.
    int levelled = 0, failed = 0, cancelled = 0;

    for (const auto& file : batch->getFiles())
    {
        const auto stage = file.take->levelled.load();
        levelled += stage == OVTake::Levelled::done ? 1 : 0;
        failed += stage == OVTake::Levelled::failed ? 1 : 0;
        cancelled += stage == OVTake::Levelled::cancelled ? 1 : 0;
    }

    // The levelled count is shown even at 0, the others only when above it: "3 levelled, 1
    // failed".
    juce::StringArray said { juce::String (levelled) + " levelled" };

    if (failed > 0)
        said.add (juce::String (failed) + " failed");

    if (cancelled > 0)
        said.add (juce::String (cancelled) + " cancelled");

    progressLabel.setText (said.joinIntoString (", "), juce::dontSendNotification);
    // After the count, as the files belong to the batch, and before the updates below, which take
    // a null batch to mean idle. The workers have already left their loops, so joining them takes
    // no time to speak of.
    batch.reset();
    ov::forgetUnfinishedBatch (settings);
    updateControls();
    updateCommand();
    // The selected take may have a result now, which adds its text and its second waveform.
    showSelectedTake();
    table.repaint();
}

//==============================================================================
void OVLevellingView::timerCallback()
{
    // The call stands first so that it runs at every tick; placed after the comparison it would be
    // skipped whenever the parameters differ. The live parameters are not compared during a batch,
    // as the command then shows the frozen ones.
    if (takes.collectFound() || (batch == nullptr && renderSettings().parameters != shownParameters))
    {
        table.updateContent();
        updateCommand();
    }

    if (batch != nullptr)
    {
        overallProgress = batch->fractionDone();
        const auto left = batch->secondsLeft();
        progressLabel.setText (batch->wasCancelled() ? juce::String ("cancelling...")
                               : left.has_value()    ? "about " + ov::formatDuration (*left) + " left"
                                                     : juce::String ("estimating the time left"),
                               juce::dontSendNotification);

        // Comes last in this block, since batchFinished() destroys the batch and puts the summary
        // in place of the text just set.
        if (batch->isFinished())
            batchFinished();
    }

    // The lane is -1 while nothing plays, 1 when the file playing is the selected take's output,
    // and 0 otherwise.
    waveform.setPlayhead (player.isPlaying() ? (selectedTake() != nullptr && player.getFile() == selectedTake()->output ? 1 : 0) : -1, player.getPositionSeconds());
    updateControls();
    table.repaint();
}

std::shared_ptr<OVTake> OVLevellingView::selectedTake() const
{
    const auto row = table.getSelectedRow();
    // The table gives -1 for no selection, and its row may be out of date after takes were
    // removed, so both ends are checked.
    return row >= 0 && row < takes.size() ? takes[row] : nullptr;
}

void OVLevellingView::showSelectedTake()
{
    const auto take = selectedTake();

    if (take == nullptr)
    {
        detailLabel.setText ({}, juce::dontSendNotification);
        waveform.clear();
        return;
    }

    const auto measured = isMeasured (*take);
    // The report may be read only after "done" is seen with acquire, as a worker writes it. The
    // pointer goes into the take, which the shared pointer above keeps alive.
    const auto* report = take->levelled.load (std::memory_order_acquire) == OVTake::Levelled::done && take->report.has_value() ? &*take->report : nullptr;
    juce::String text = take->input.getFullPathName();

    if (report != nullptr)
        text << "\nwritten to " << take->output.getFullPathName() << ": " << OVTakeTable::cellText (*take, OVTakeTable::resultColumn);

    detailLabel.setText (text, juce::dontSendNotification);
    // What is not known yet is passed as nothing: no loudness before the take is measured, and an
    // empty file in place of an output that has not been written.
    waveform.showTake (take->input,
                       measured ? std::optional<double> (take->facts.loudness.integratedLufs) : std::nullopt,
                       report != nullptr ? take->output : juce::File(),
                       report != nullptr ? std::optional<double> (report->after.integratedLufs) : std::nullopt);
}

//==============================================================================
void OVLevellingView::stopPreview()
{
    player.stop();
}

void OVLevellingView::previewStateChanged()
{
    // The live input is muted while a take plays, and given back as it was after.
    if (player.isPlaying() && ! muteBeforePreview.has_value())
    {
        // Remembered only on the change from stopped to playing. A second call during playback
        // would otherwise store the mute set here and leave the input muted for good.
        muteBeforePreview = (bool) muteInput.getValue();
        muteInput = true;
    }
    else if (! player.isPlaying() && muteBeforePreview.has_value())
    {
        muteInput = *muteBeforePreview;
        // Emptied once given back, so that later calls leave the user's own changes to the mute
        // alone.
        muteBeforePreview.reset();
    }

    updateControls();
}
