#pragma once

#include "AudioInput.h"
#include "Encodings.h"
#include "FileError.h"

#include <memory>
#include <vector>

struct sf_private_tag;
struct SF_INFO;

namespace levelling
{
/** An audio file opened for reading with libsndfile. */
class AudioFileReader final : public AudioInput
{
public:
    /** Opens the file; throws FileError, with shownName in the message, for a missing file, a
        folder ("... is a folder"), something other than a regular file, a file that cannot be
        opened, an extension that is not one of the containers', content that is not audio of
        that container, a header declaring more audio than the file holds, or a sample rate
        below 8 kHz or above 768 kHz, the rates the levelling measures. An MP3 file's length is
        counted, as its header may only estimate it. */
    AudioFileReader (const juce::File& file, const juce::String& shownName);
    ~AudioFileReader() override;

    int getNumChannels() const override { return channels; }
    double getSampleRate() const override { return sampleRate; }
    juce::int64 getLength() const override { return length; }
    Encoding getEncoding() const noexcept { return encoding; }

    void rewind() override;

    /** Goes to the frame from which the next read starts, 0 to getLength(). A lossy file is
        decoded up to it, from the start when going back, in a time that grows with the way
        to go; any other goes straight there. Throws FileError for a frame outside the audio,
        or a file that cannot be read up to the frame or be gone to. */
    void seek (juce::int64 frame);

    /** Reads samples as floats, whole numbers scaled so that full scale is 1; a sample that is
        NaN or infinite in a floating-point file is read as 0 and counted. */
    void read (juce::AudioBuffer<float>& buffer, int count) override;

    /** How many samples read so far were NaN or infinite and were read as silence. */
    juce::int64 getNonFiniteSamples() const noexcept { return nonFinite; }

private:
    friend class AudioFileWriter;

    /** Opens the file as the container, whatever its name: the writer's check of its temporary file. */
    AudioFileReader (const juce::File& file, Container container, const juce::String& shownName);

    struct StreamedWav;

    /** libsndfile's reading of a WAV file whose data chunk declares no size (see StreamedWav),
        or null if its chunks lead to no data chunk. */
    sf_private_tag* openStreamedWav (int source, SF_INFO& info);

    /** Throws the FileError of a read that gave fewer frames than were asked for. */
    void readFrames (juce::int64 framesRead, int framesAsked) const;

    juce::String shownName;
    std::unique_ptr<StreamedWav> streamed; // before file, which reads through it
    sf_private_tag* file = nullptr;
    int descriptor = -1;
    int channels = 0;
    double sampleRate = 0.0;
    juce::int64 length = 0, position = 0, nonFinite = 0;
    Encoding encoding;
    std::vector<float> interleaved;
    std::vector<short> shorts;

    JUCE_DECLARE_NON_COPYABLE (AudioFileReader)
};
} // namespace levelling
