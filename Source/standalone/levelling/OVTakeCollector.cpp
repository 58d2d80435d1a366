/*
 * Turns a list of paths into a list of files without repeated paths, walking folders depth first.
 * One Search serves the whole call, so the limit, the files found and the folders entered count
 * across all the paths. A cancelled call still returns what it had found until then.
 */
#include "standalone/levelling/OVTakeCollector.h"

#include "audiofiles/Encodings.h"

#include <set>

namespace ov
{
namespace
{
    struct Search
    {
        const juce::Array<juce::File>& skipped;
        const juce::String& skippedName;
        const int limit;
        const std::atomic<bool>& cancelled;
        juce::Array<juce::File> found;
        std::set<juce::File> foldersSearched;

        // Cancelling counts as full, so one test ends the search for either reason. A limit of 0
        // is full from the start and gives an empty list.
        bool isFull() const { return found.size() >= limit || cancelled.load(); }

        // A folder turned down here is not entered in foldersSearched, so it is still searched if
        // a later path names it.
        bool isSkipped (const juce::File& folder) const
        {
            if (folder.getFileName() == skippedName || folder.isHidden() || folder.getFileName().startsWithChar ('.'))
                return true;

            for (const auto& other : skipped)
                if (folder == other)
                    return true;

            return false;
        }

        void add (const juce::File& file)
        {
            // The array keeps the order of adding, which a set would lose; the price is a linear
            // look through at most limit files.
            if (! found.contains (file))
                found.add (file);
        }

        /** A folder the user named is searched whatever its name; its subfolders only when they
            are not skipped. */
        void searchFolder (const juce::File& folder, bool named)
        {
            // A link that leads back to a folder searched already (a loop) is not searched again.
            if (isFull() || (! named && isSkipped (folder)) || ! foldersSearched.insert (folder.getLinkedTarget()).second)
                return;

            juce::Array<juce::File> files, folders;

            // Not recursive: searchFolder() calls itself instead, so that the skipping and the
            // loop check apply to each subfolder.
            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
            {
                if (cancelled.load())
                    return;

                const auto& child = entry.getFile();

                if (entry.isDirectory())
                    folders.add (child);
                else if (! child.getFileName().startsWithChar ('.') && levelling::containerForExtension (child).has_value())
                    files.add (child);
            }

            // In the order a file manager lists them, so that a folder's takes stay in sequence.
            files.sort();
            folders.sort();

            for (const auto& file : files)
                if (! isFull())
                    add (file);

            // Subfolders come after the folder's own files: with b.wav, a.wav and sub/c.wav and a
            // limit of 2, a.wav and b.wav are found.
            for (const auto& child : folders)
                searchFolder (child, false);
        }
    };
} // namespace

juce::Array<juce::File> collectAudioFiles (const juce::StringArray& paths,
                                           const juce::Array<juce::File>& skipped,
                                           const juce::String& skippedName,
                                           int limit,
                                           const std::atomic<bool>& cancelled)
{
    Search search { skipped, skippedName, limit, cancelled, {}, {} };

    for (const auto& path : paths)
    {
        // juce::File expects an absolute path, so a relative one is passed over.
        if (search.isFull() || ! juce::File::isAbsolutePath (path))
            continue;

        const juce::File item (path);

        if (item.isDirectory())
            search.searchFolder (item, true);
        else if (item.existsAsFile())
            search.add (item);
    }

    return search.found;
}
} // namespace ov
