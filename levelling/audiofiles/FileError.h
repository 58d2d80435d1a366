#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

namespace levelling
{
/** A problem with one file that ends the work on it: its message names the file and says why. */
struct FileError : std::runtime_error
{
    explicit FileError (const juce::String& message)
        : std::runtime_error (message.toStdString()) {}
};

/** Raised when work on a file is cancelled: nothing of it is left on the disk. */
struct Cancelled : FileError
{
    Cancelled()
        : FileError ("cancelled") {}
};
} // namespace levelling
