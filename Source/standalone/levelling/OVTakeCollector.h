#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace ov
{
/** The audio files among what a user dropped or chose: files whose extension names a container
    the levelling reads, and the audio files in folders, searched through their subfolders. Below
    a folder named in paths, the folders in skipped (the view's own output folders) and folders
    named skippedName are not searched, nor hidden files and folders (the levelling's temporary files are hidden);
    links to folders are followed only where they lead to no folder already searched. Stops
    after limit files, and as soon as cancelled is set. A file named directly is kept whatever
    its extension, so that the view can say it is not an audio file. */
juce::Array<juce::File> collectAudioFiles (const juce::StringArray& paths,
                                           const juce::Array<juce::File>& skipped,
                                           const juce::String& skippedName,
                                           int limit,
                                           const std::atomic<bool>& cancelled);
} // namespace ov
