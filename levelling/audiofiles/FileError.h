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
} // namespace levelling
