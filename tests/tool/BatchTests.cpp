#include "rendering/Batch.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace host;

namespace
{
struct FailureCase
{
    const char* what;
    std::function<void()> render;
    juce::String expectedError;
};

// Whatever a worker's render throws ends as that file's failure with a message that names it;
// nothing gets past, where it would end the whole process.
TEST (ToolBatchFailures, EveryKindOfErrorIsTheFilesFailure)
{
    const FailureCase cases[] = {
        { "a file error", []
          { throw FileError ("cannot read in.wav: it is empty"); },
          "cannot read in.wav: it is empty" },
        { "running out of memory", []
          { throw std::bad_alloc(); },
          "out of memory while rendering in.wav" },
        { "a standard exception", []
          { throw std::runtime_error ("the plug-in broke"); },
          "could not render in.wav: the plug-in broke" },
        { "an exception of no standard kind", []
          { throw 42; },
          "could not render in.wav: it failed for an unknown reason" },
    };

    for (const auto& [what, render, expectedError] : cases)
    {
        SCOPED_TRACE (what);
        FileResult result;
        result.inputName = "in.wav";
        result.report = LevellingReport {}; // left from an earlier pass: a failure takes it away

        renderCatchingFailure (result, render);

        EXPECT_FALSE (result.report.has_value());
        EXPECT_EQ (result.error, expectedError);
    }
}

TEST (ToolBatchFailures, ARenderThatReturnsKeepsItsReportAndNoError)
{
    FileResult result;
    result.inputName = "in.wav";

    renderCatchingFailure (result, [&result]
                           { result.report = LevellingReport {}; });

    EXPECT_TRUE (result.report.has_value());
    EXPECT_TRUE (result.error.isEmpty());
}
} // namespace
