#pragma once

#include "standalone/levelling/OVLevellingBatch.h"
#include "standalone/levelling/OVOutputPlan.h"
#include "standalone/levelling/OVPreviewPlayer.h"
#include "standalone/levelling/OVTakeTable.h"
#include "standalone/levelling/OVWaveformView.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The app's levelling view: takes dropped on it or added with a chooser, measured as they
    arrive, levelled in the background to a loudness target through the plug-in's own processor,
    and heard before and after through the app's audio device. Everything slow runs on other
    threads; the view looks at their progress ten times a second. */
class OVLevellingView : public juce::Component,
                        public juce::FileDragAndDropTarget,
                        private juce::Timer
{
public:
    /** Levels with the live processor's settings or a preset's, plays through the device
        manager, keeps its choices in the settings, and mutes the live input (muteInput) while a
        preview plays. */
    OVLevellingView (juce::AudioProcessor& liveProcessor,
                     juce::AudioDeviceManager& deviceManager,
                     juce::PropertySet& settings,
                     const juce::Value& muteInput);

    /** Cancels a running batch, whose temporary files go, and stops the preview. */
    ~OVLevellingView() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Ctrl+O adds files, Ctrl+Return levels, Escape cancels, Ctrl+Shift+C copies the results,
        Delete removes the selected takes. */
    bool keyPressed (const juce::KeyPress& key) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;

    /** Adds files and folders as a drop does. */
    void addPaths (const juce::StringArray& paths);

    /** Stops the preview (the live view is being used). */
    void stopPreview();

    bool isLevelling() const noexcept { return batch != nullptr; }

    /** The table as text, as "Copy results" puts it on the clipboard. */
    juce::String getResultsText() const { return tableModel.asText(); }

    /** The commands the view shows for what it is about to do. */
    juce::String getCommandText() const { return commandBox.getText(); }

    static constexpr int defaultWidth = 1000, defaultHeight = 740;

private:
    void timerCallback() override;

    void setUpOptions();
    void chooseFiles();
    void chooseOutputFolder();
    void removeSelected();
    void clearTakes();

    OVLevellingChoices readChoices() const;
    void choicesChanged();
    void updateCommand();
    void updateControls();
    OVRenderSettings renderSettings() const;
    juce::File presetFileFor (const juce::String& name) const;

    void startLevelling();
    void askAboutNextOutput();
    void startBatch();
    void batchFinished();

    void showSelectedTake();
    std::shared_ptr<OVTake> selectedTake() const;
    void previewStateChanged();

    juce::AudioProcessor& liveProcessor;
    juce::PropertySet& settings;
    juce::Value muteInput;
    std::optional<bool> muteBeforePreview;

    OVTakeList takes { ov::backgroundThreadsAvailable() };
    std::unique_ptr<OVOutputPlan> plan;
    std::unique_ptr<OVLevellingBatch> batch;
    OVLevellingChoices batchChoices;
    OVRenderSettings batchSettings;

    juce::TextButton addButton { "Add files..." }, removeButton { "Remove" }, clearButton { "Clear" }, copyButton { "Copy results" };
    juce::Label searchingLabel;
    OVTakeTable tableModel { takes };
    juce::TableListBox table { "Takes", &tableModel };
    juce::Label dropHint { {}, "Drop audio files or folders here, or add them with \"Add files...\"" };
    bool dragIsOver = false;

    juce::Label targetLabel { {}, "Target:" }, settingsLabel { {}, "Settings:" }, outputLabel { {}, "Outputs:" }, formatLabel { {}, "Format:" };
    juce::ComboBox targetBox, settingsBox, outputBox, formatBox;
    juce::TextEditor customLufsEditor, customCeilingEditor;
    juce::Label customLufsUnit { {}, "LUFS, ceiling" }, customCeilingUnit { {}, "dBTP" };
    juce::ToggleButton riderButton { "Speech rider" };
    juce::TextButton folderButton { "Choose folder..." };
    juce::Label folderLabel;

    juce::Label commandLabel { {}, "The same with volmira-host:" };
    juce::TextEditor commandBox;

    juce::TextButton levelButton { "Level" }, cancelButton { "Cancel" };
    double overallProgress = 0.0;
    juce::ProgressBar progressBar { overallProgress };
    juce::Label progressLabel;

    juce::Label detailLabel;
    OVWaveformView waveform;
    juce::TextButton stopButton { "Stop" };
    OVPreviewPlayer player;

    std::unique_ptr<juce::FileChooser> chooser;
    juce::StringArray presetNames;

    /** The question being asked, so that closing the view closes it too. */
    juce::Component::SafePointer<juce::AlertWindow> questionWindow;

    /** The live view's settings the command was last shown with, so that turning a knob there
        shows itself here. */
    std::map<juce::String, float> shownParameters;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OVLevellingView)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVLevellingView)
};
