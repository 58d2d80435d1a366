#pragma once

#include "Renderer.h"

namespace host
{
/** A render of many files into one folder. */
struct BatchOptions
{
    juce::File bundle;
    juce::StringArray inputs; // as given on the command line
    juce::File outputFolder;
    RenderSettings settings;
    bool mayReplace = false;
    int workers = 1;
};

/** Renders every input into the output folder under its own file name, in parallel with one
    plug-in instance per worker, showing progress and then a summary on standard output. A file
    that fails is reported on standard error and the others go on. Returns the process's exit
    code: 0 when every file was rendered, 1 otherwise. Call it on the message thread; a bundle
    that does not load or a bad parameter throws FileError before any file is touched. */
int renderBatch (const BatchOptions& options);

/** Asks a running batch to stop: the files being rendered are abandoned and left unwritten.
    Safe to call from a signal handler. */
void cancelBatch() noexcept;
} // namespace host
