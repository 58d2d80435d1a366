#pragma once

#include "Summary.h"

#include <exception>
#include <functional>

namespace host
{
/** A render of many files into one folder. */
struct BatchOptions
{
    juce::File bundle;
    juce::StringArray inputs; // as given on the command line
    juce::File outputFolder;
    RenderSettings settings;
    Levelling levelling;
    std::optional<Container> container; // the inputs' own when not given
    std::optional<SampleFormat> sampleFormat; // the inputs' own when not given
    std::optional<double> quality; // of lossy outputs, 0 to 1
    juce::Array<juce::File> otherInputs; // files the render reads besides the audio, never to be replaced
    bool mayReplace = false;
    int workers = 1;
    bool json = false;
};

/** Renders every input into the output folder under its own file name, in parallel with one
    plug-in instance per worker, showing progress and then a summary (the table, or JSON on
    standard output with the progress on standard error). A file that fails is reported on
    standard error and the others go on. Returns the process's exit code (exitCodeFor). Call it
    on the message thread; a bundle that does not load or a bad
    parameter throws FileError before any file is touched. */
int renderBatch (const BatchOptions& options);

/** Runs one render on a thread of its own while the message thread serves it and, on a
    terminal, shows a line with its progress and the time left, as a batch does; passes on what
    the render throws. Call it on the message thread. */
void renderShowingProgress (const juce::String& name, const std::atomic<float>& progress, int descriptor, const std::function<void()>& render);

/** Marks a file's result as failed, with the error's own message or, for an error that has none
    of its own, what kind of error it was. */
void recordFailure (FileResult& result, std::exception_ptr error) noexcept;

/** Runs one file's render on a worker: whatever it throws is recorded as that file's failure and
    goes no further, so the batch's other files go on. */
template <typename Render>
void renderCatchingFailure (FileResult& result, Render&& render) noexcept
{
    try
    {
        render();
    }
    catch (...)
    {
        recordFailure (result, std::current_exception());
    }
}
} // namespace host
