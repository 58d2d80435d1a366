#pragma once

#include <juce_core/juce_core.h>

namespace levelling
{
/** The temporary files being written beside their targets. A process that is made to end
    deletes every one of them first (removeAllBeforeExit), and a file is moved over its target in
    one step with respect to that: either the target is complete or it was never touched, and
    nothing half-written is left behind. */
class PendingFiles
{
public:
    /** A new, empty, hidden file beside its target, open for writing. */
    struct Temporary
    {
        int descriptor = -1;
        juce::File file;
    };

    /** Deletes every pending file, for a process that is about to end (a signal, a console
        closed): from then on no file is moved into place, and the caller ends the process. */
    static void removeAllBeforeExit() noexcept;

    /** Creates a hidden file beside the target that no other file had the name of, marks it as
        being written (files::lockAsBeingWritten) for as long as its descriptor is open, and
        records it. Its name, ".NAME.<16 hex digits>.part", is cut short within NAME where the
        folder's longest name demands. The first time a folder is written to, the files of that
        naming whose mark no live process holds are removed from it: they are what a render
        that was killed outright, or a power cut, left behind. Throws FileError, naming
        shownName, if the file cannot be created. */
    static Temporary createBeside (const juce::File& target, const juce::String& shownName);

    /** Removes from the folder, now, the temporary files of this naming whose mark no live
        process holds, as the first write to a folder does; returns their paths. For a front end
        that knows a batch of its own was ended outright. */
    static juce::StringArray removeLeftoversIn (const juce::File& folder);

    /** The paths of the files removed as left behind since this was last called. */
    static juce::StringArray takeRemovedLeftovers();

    /** Whether a name is of the temporary files' naming. */
    static bool isTemporaryName (const juce::String& fileName);

    /** Moves a recorded file over its target and forgets it. Without mayReplace an existing
        target, even one that appeared meanwhile, is kept and the move fails with EEXIST.
        Returns 0 or the errno of the failure; on failure the file stays recorded. */
    static int moveIntoPlace (const juce::File& temporary, const juce::File& target, bool mayReplace);

    /** Deletes a recorded file and forgets it. */
    static void discard (const juce::File& temporary);
};
} // namespace levelling
