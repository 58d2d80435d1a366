// The preset library against what only a POSIX system puts in a folder: FIFOs, links to devices,
// and a disk that fills up.

#include "PresetsFixture.h"

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace presettest
{
// A leading "~" is the home folder to a file name here.
const juce::StringArray systemUnsafePresetNames { "~x" };
} // namespace presettest

namespace
{
using presettest::baseline;
using PresetsLibrary = presettest::PresetsFixture;

/** Lowers the largest file this process may write to limitBytes, with the signal that going
    beyond it raises ignored, so that writes come up short as on a full disk. Both are restored
    at the end of the scope. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t limitBytes)
    {
        if (::getrlimit (RLIMIT_FSIZE, &previousLimit) != 0)
            return;

        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        auto limited = previousLimit;
        limited.rlim_cur = limitBytes;
        active = ::setrlimit (RLIMIT_FSIZE, &limited) == 0;
    }

    ~ScopedFileSizeLimit()
    {
        if (active)
            ::setrlimit (RLIMIT_FSIZE, &previousLimit);

        if (previousHandler != SIG_ERR)
            std::signal (SIGXFSZ, previousHandler);
    }

    bool isActive() const noexcept { return active; }

private:
    rlimit previousLimit {};
    void (*previousHandler) (int) = SIG_ERR;
    bool active = false;
};

TEST_F (PresetsLibrary, FailedOverwriteKeepsTheOldFileAndTheTypedName)
{
    setValues (baseline);
    save ("Bass");
    save ("Lead");
    clickRow (rowNames().indexOf ("Lead"));
    const auto highlighted = panel.getSelectedRow();

    const auto bass = presetDir.getChildFile ("Bass.preset");
    const auto oldText = bass.loadFileAsString();
    ASSERT_TRUE (oldText.contains ("value=\"-9.0\""));
    const auto filesBefore = allFiles();
    const auto rowsBefore = rowNames();

    setValues ({ 9.0f, 8.0f, -1.0f, -6.0f });

    {
        // Room for part of the header only: the write comes up short without an error.
        const ScopedFileSizeLimit limit { 64 };
        ASSERT_TRUE (limit.isActive());
        save ("Bass");
    }

    EXPECT_EQ (bass.loadFileAsString(), oldText);
    EXPECT_EQ (allFiles(), filesBefore); // no ".Bass_temp..." left behind
    EXPECT_EQ (rowNames(), rowsBefore);
    EXPECT_EQ (nameField().getText(), "Bass");
    EXPECT_EQ (panel.getSelectedRow(), highlighted);

    // Once the disk has room again the same click saves.
    save ("Bass");
    EXPECT_TRUE (bass.loadFileAsString().contains ("value=\"-1.0\""));
    EXPECT_TRUE (nameField().isEmpty());
}

TEST_F (PresetsLibrary, FifosAndDeviceLinksChangeNothingAndReturnAtOnce)
{
    const presettest::HostileFileCase cases[] = {
        { "a FIFO", [] (const juce::File& f)
          { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; },
          [] (const juce::File& f)
          {
              if (const auto writeEnd = ::open (f.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writeEnd >= 0)
                  ::close (writeEnd);
          } },
        { "a link to /dev/zero", [] (const juce::File& f)
          { return ::symlink ("/dev/zero", f.getFullPathName().toRawUTF8()) == 0; } },
    };

    for (const auto& c : cases)
        expectHostileFileChangesNothing (c);
}
} // namespace
