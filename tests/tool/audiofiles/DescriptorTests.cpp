#include "AudioFilesTesting.h"

#include "audiofiles/SystemFiles.h"

#include <atomic>
#include <fcntl.h>

using namespace tool_testing;

// libsndfile closes the descriptor of a file it fails to open, even when told to leave it open.
// Were the reader to close it again, a thread that opened a file meanwhile, and was given the
// same number, would find its file closed under it: a batch with one bad file among good ones
// would lose a good one's render.
TEST (ToolAudioFilesDescriptors, AFileThatIsNoAudioClosesNoOtherThreadsFile)
{
    ScratchFolder scratch;
    const auto notAudio = scratch / "notes.wav";
    const auto other = scratch / "other.txt";
    notAudio.replaceWithText ("RIFF but no audio at all");
    other.replaceWithText ("a file another thread reads");

    std::atomic<bool> done { false };
    std::atomic<int> closedUnderUs { 0 };

    std::thread reader ([&]
                        {
        while (! done.load())
        {
            const auto descriptor = levelling::files::openRegularForReading (other);

            if (descriptor < 0)
                continue;

            for (int i = 0; i < 50; ++i)
                if (::fcntl (descriptor, F_GETFD) == -1)
                    ++closedUnderUs;

            if (levelling::files::close (descriptor) != 0)
                ++closedUnderUs;
        } });

    for (int i = 0; i < 4000; ++i)
        EXPECT_NE (messageOf ([&]
                              { AudioFileReader refused (notAudio, "notes.wav"); }),
                   "(nothing thrown)");

    done.store (true);
    reader.join();
    EXPECT_EQ (closedUnderUs.load(), 0);
}
