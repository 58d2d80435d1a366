#pragma once

#include "Encodings.h"
#include "FileError.h"

#include <sndfile.h>

#include <optional>

/** What an input is before it is read: the checks that need no opening, and what its header
    declares against what it holds. */
namespace levelling::probe
{
/** The message of a file that cannot be read: "cannot read NAME: REASON". */
juce::String cannotRead (const juce::String& shownName, const juce::String& reason);

FileError holdsLessThanDeclared (const juce::String& shownName);

/** The container an input's extension names, once it is known to be a regular file; throws
    FileError for anything else. A FIFO or a device is never opened, so nothing waits on it. */
Container containerOfInput (const juce::File& file, const juce::String& shownName);

/** A descriptor for reading a regular file (see files::openRegularForReading); throws FileError. */
int openRegularFile (const juce::File& file, const juce::String& shownName);

/** Whether content found in a file is what its extension expects: Vorbis and Opus are both Ogg
    streams, and either is found in files of either extension. */
bool isContentOf (Container content, Container expected);

/** The size that a chunk of the file declares, as libsndfile found it when it opened the
    file, or 0 if there is no such chunk. */
juce::int64 declaredChunkSize (SNDFILE* file, const char* id);

/** Where the size of a WAV file's data chunk is written, or nothing if the chunks do not lead
    to one. */
std::optional<juce::int64> dataSizeOffset (int descriptor);

/** The length of the audio: counted for MP3 and for files that declare none, and refused with
    FileError when the header declares more than the file holds. */
juce::int64 lengthOf (SNDFILE* file, const SF_INFO& info, Encoding encoding, const juce::String& shownName);
} // namespace levelling::probe
