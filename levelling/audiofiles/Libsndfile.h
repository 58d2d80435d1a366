#pragma once

#include "Encodings.h"
#include "SystemFiles.h"

#include <sndfile.h>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

/** libsndfile as the reader and the writer use it: one open at a time, through our own
    descriptors, and its formats as the encodings name them. */
namespace levelling::libsndfile
{
/** Audio goes through libsndfile in slices of this many frames, so that memory does not grow
    with the block sizes or channel counts asked for. */
constexpr int framesPerSlice = 4096;

/** Held around every open: libsndfile reports a failed open through globals. */
std::mutex& openingLock();

struct SndfileCloser
{
    void operator() (SNDFILE* file) const noexcept { sf_close (file); }
};

using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

/** A descriptor closed when it goes out of scope, unless it was released. */
struct OwnedDescriptor
{
    ~OwnedDescriptor()
    {
        if (descriptor >= 0)
            files::close (descriptor);
    }

    int release() noexcept { return std::exchange (descriptor, -1); }

    int descriptor;
};

/** libsndfile's text for an error, without its "Error : " or "System error : " and its full stop. */
juce::String reasonFrom (const char* text);

/** libsndfile's reading or writing through one of our descriptors, which it leaves open. */
SNDFILE* openThroughDescriptor (int descriptor, int mode, SF_INFO& info);

/** libsndfile's reading of the file, or nothing if it is not audio that libsndfile knows. */
SndfileHandle openForReading (int descriptor, SF_INFO& info);

/** The container of a format libsndfile read, or nothing for one the levelling does not take. */
std::optional<Container> containerOfContent (int format);

/** The sample format of a format libsndfile read, or nothing for one the levelling does not take. */
std::optional<SampleFormat> sampleFormatOfContent (int format);

/** libsndfile's format for writing the encoding; WAV as RF64, which stays plain WAV while it
    is under 4 GB. */
int sndfileFormatFor (Encoding encoding);

/** Sets what the encoding needs before the first write (see Libsndfile.cpp); false if
    libsndfile refuses it. */
bool prepareForWriting (SNDFILE* file, Encoding encoding, std::optional<double> quality);
} // namespace levelling::libsndfile
