/*
 * Parses argument lists as the render command would take them and compares the resulting options,
 * or the refusal, with tables of cases. Both tables go through parseRender, which chains
 * parseArguments and parseRenderOptions, so a refusal may come from either step. The last two
 * tests walk the command table and look for its names in the usage text and in the guide. The
 * audio files named in the cases are not created here: only their names matter.
 */
#include "commandline/CommandLine.h"
#include "commandline/RenderOptions.h"
#include "commands/Commands.h"

#include <gtest/gtest.h>

#include <functional>

using namespace host;

namespace
{
// The table must hold a command named render, as the result of the search is used as it stands.
const CommandShape& renderCommand()
{
    const auto& commands = commands::all();
    return *std::find_if (commands.begin(), commands.end(), [] (const auto& command)
                          { return juce::String (command.name) == "render"; });
}

// The arguments are those after the word render itself. They are first split by the shape of the
// command and then turned into typed options; a UsageError from either step passes through to the
// caller.
RenderOptions parseRender (const juce::StringArray& arguments)
{
    return parseRenderOptions (parseArguments (renderCommand(), arguments));
}

struct AcceptedCase
{
    juce::StringArray arguments;
    // Holds the expectations of one case, so that a row checks only the fields it is about.
    std::function<void (const RenderOptions&)> check;
};

// Matching a part of the message leaves the rest of its wording free to change.
struct RefusedCase
{
    juce::StringArray arguments;
    const char* message; // a part of the message that says what is wrong
};
} // namespace

TEST (ToolCommandLine, RenderReadsFilesAndOptions)
{
    const AcceptedCase cases[] = {
        { { "B.vst3", "--demo", "demo.wav" }, [] (const RenderOptions& o)
          {
              EXPECT_EQ (o.bundle, "B.vst3");
              EXPECT_TRUE (o.demo);
              // With --demo there is no input, so the one file left after the bundle is the
              // output.
              EXPECT_TRUE (o.inputs.isEmpty());
              EXPECT_EQ (o.output, "demo.wav");
              EXPECT_FALSE (o.force);
              EXPECT_FALSE (o.rendersIntoFolder());
          } },
        { { "in.wav", "out.opus", "--quality", "0.5" }, [] (const RenderOptions& o)
          { EXPECT_EQ (o.quality, 0.5); } },
        { { "in.wav", "out.wav", "--force" }, [] (const RenderOptions& o)
          {
              // No bundle: the installed one is used.
              EXPECT_TRUE (o.bundle.isEmpty());
              // Without --out-dir the last file is the output and the files before it are inputs.
              EXPECT_EQ (o.inputs, juce::StringArray { "in.wav" });
              EXPECT_EQ (o.output, "out.wav");
          } },
        { { "a.wav", "b.wav", "--out-dir", "done" }, [] (const RenderOptions& o)
          {
              EXPECT_TRUE (o.bundle.isEmpty());
              // With --out-dir no file is set aside as the output, so the last one is an input
              // too.
              EXPECT_EQ (o.inputs, (juce::StringArray { "a.wav", "b.wav" }));
          } },
        { { "B.vst3", "in.wav", "out.flac", "--force", "--bits", "16" }, [] (const RenderOptions& o)
          {
              EXPECT_EQ (o.inputs, juce::StringArray { "in.wav" });
              EXPECT_EQ (o.output, "out.flac");
              EXPECT_TRUE (o.force);
              EXPECT_EQ (o.sampleFormat, SampleFormat::int16);
          } },
        { { "B.vst3", "a.wav", "b.aiff", "--out-dir", "done", "-j", "3", "--format", "flac", "--bits", "32f" }, [] (const RenderOptions& o)
          {
              EXPECT_EQ (o.inputs, (juce::StringArray { "a.wav", "b.aiff" }));
              EXPECT_EQ (o.outputFolder, "done");
              // -j is the short form of --jobs, with its value in the next argument.
              EXPECT_EQ (o.workers, 3);
              EXPECT_EQ (o.container, Container::flac);
              // FLAC with 32f gets through the parsing. That pair is refused later, by
              // chooseOutputEncoding, which looks at the container and the sample format together.
              EXPECT_EQ (o.sampleFormat, SampleFormat::float32);
          } },
        { { "B.vst3", "a.wav", "--out-dir=done", "--jobs=64", "--block=1" }, [] (const RenderOptions& o)
          {
              EXPECT_EQ (o.outputFolder, "done");
              // Here the values are joined to their options with an equals sign. Both sit on the
              // edge of their range: 65 jobs and a block of 0 are refused below.
              EXPECT_EQ (o.workers, 64);
              EXPECT_EQ (o.blockSize, 1);
          } },
        { { "B.vst3", "in.wav", "out.wav", "--param", "sensitivity=8", "--param", " outputVolume = +12 ", "--param", "sensitivity=9" }, [] (const RenderOptions& o)
          {
              // A repeated id keeps its last value, so 9 replaces 8. Spaces around the id and the
              // value are dropped, and a leading plus sign is accepted.
              EXPECT_EQ (o.parameters, (std::map<juce::String, float> { { "sensitivity", 9.0f }, { "outputVolume", 12.0f } }));
          } },
        { { "B.vst3", "in.wav", "out.wav", "--target-lufs", "-16" }, [] (const RenderOptions& o)
          {
              // The -16 is read as the value of the option before it, although it starts with a
              // dash.
              EXPECT_EQ (o.levelling.targetLufs, -16.0);
              // The default, as the arguments give no --max-true-peak.
              EXPECT_EQ (o.levelling.maxTruePeakDb, -1.0);
              // Staged at a level of its own when only a target is given, and ridden.
              ASSERT_TRUE (o.levelling.inputLufs.has_value());
              // Only the sign is checked, so the default staging level can be tuned without
              // changing this test. The ASSERT above leaves the lambda if there is no value,
              // before it is dereferenced here.
              EXPECT_LT (*o.levelling.inputLufs, 0.0);
              EXPECT_TRUE (o.levelling.rider);
          } },
        { { "B.vst3", "in.wav", "out.wav", "--target-lufs", "-16", "--no-rider" }, [] (const RenderOptions& o)
          {
              EXPECT_FALSE (o.levelling.rider);
              // --no-rider turns off the rider alone; the limiter stays on.
              EXPECT_TRUE (o.levelling.limiter);
          } },
        { { "B.vst3", "in.wav", "out.wav", "--input-lufs", "-20" }, [] (const RenderOptions& o)
          {
              EXPECT_EQ (o.levelling.inputLufs, -20.0);
              // An input level on its own does not bring in a target.
              EXPECT_FALSE (o.levelling.targetLufs.has_value());
          } },
        { { "B.vst3", "in.wav", "out.wav", "--target-lufs", "-23.5", "--max-true-peak", "-2", "--input-lufs", "-30", "--json" }, [] (const RenderOptions& o)
          {
              EXPECT_EQ (o.levelling.targetLufs, -23.5);
              EXPECT_EQ (o.levelling.maxTruePeakDb, -2.0);
              EXPECT_EQ (o.levelling.inputLufs, -30.0);
              EXPECT_TRUE (o.json);
          } },
        // After "--" everything is a file, however it is named.
        { { "B.vst3", "--", "-in.wav", "--out.wav" }, [] (const RenderOptions& o)
          {
              EXPECT_EQ (o.inputs, juce::StringArray { "-in.wav" });
              EXPECT_EQ (o.output, "--out.wav");
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        // A UsageError is not caught here, so a case that is wrongly refused ends the test and the
        // rows after it are not run.
        c.check (parseRender (c.arguments));
    }
}

TEST (ToolCommandLine, RenderRefusesWhatItCannotDoAndSaysWhy)
{
    // Several rows name a single file after the bundle, which would be refused by itself; the
    // message expected shows that the fault in the option is reported first. The large block sizes
    // catch overflow: 4294967808 is 2^32 + 512, which would pass as 512 if cut to 32 bits, and the
    // twenty-digit number does not fit in 64 bits. "12 " and "1-2" start with a good number, so
    // they catch a parser that stops early and ignores the rest, and 1e999 is beyond the range of
    // a double.
    const RefusedCase cases[] = {
        { { "B.vst3" }, "render BUNDLE IN OUT" },
        { { "take.wav" }, "render needs an input and an output" },
        { { "B.vst3", "take.wav", "--force" }, "render needs an input and an output" },
        { { "--demo" }, "render BUNDLE --demo OUT" },
        { { "B.vst3", "a.wav", "b.wav", "c.wav" }, "render BUNDLE IN OUT" },
        { { "B.vst3", "--out-dir", "done" }, "one or more input files" },
        { { "B.vst3", "out.wav", "--loud" }, "unknown option --loud" },
        { { "B.vst3", "out.wav", "--block" }, "--block needs a value" },
        { { "B.vst3", "out.wav", "--force=yes" }, "--force takes no value" },
        { { "B.vst3", "", "out.wav" }, "an empty argument" },
        { { "B.vst3", "in.wav", "" }, "an empty argument" },
        { { "B.vst3", "in.wav", "--out-dir", "" }, "--out-dir needs a value" },
        { { "B.vst3", "in.wav", "--out-dir=" }, "--out-dir needs a value" },
        { { "B.vst3", "out.wav", "--block", "0" }, "from 1 to 65536" },
        { { "B.vst3", "out.wav", "--block", "4294967808" }, "from 1 to 65536" },
        { { "B.vst3", "out.wav", "--block", "99999999999999999999" }, "from 1 to 65536" },
        { { "B.vst3", "out.wav", "--block", "12 " }, "from 1 to 65536" },
        { { "B.vst3", "a.wav", "--out-dir", "d", "--jobs", "65" }, "from 1 to 64" },
        { { "B.vst3", "in.wav", "out.wav", "--jobs", "2" }, "go with --out-dir" },
        { { "B.vst3", "in.wav", "out.wav", "--format", "flac" }, "go with --out-dir" },
        { { "B.vst3", "out.wav", "--param", "sensitivity" }, "id=value" },
        { { "B.vst3", "out.wav", "--param", "=3" }, "id=value" },
        { { "B.vst3", "out.wav", "--param", "sensitivity=nan" }, "finite number" },
        { { "B.vst3", "out.wav", "--param", "sensitivity=inf" }, "finite number" },
        { { "B.vst3", "out.wav", "--param", "sensitivity=1e999" }, "finite number" },
        { { "B.vst3", "out.wav", "--param", "sensitivity=1-2" }, "finite number" },
        { { "B.vst3", "out.wav", "--target-lufs", "5" }, "from -70 to 0" },
        { { "B.vst3", "out.wav", "--target-lufs", "-inf" }, "from -70 to 0" },
        { { "B.vst3", "out.wav", "--input-lufs", "loud" }, "from -70 to 0" },
        { { "B.vst3", "out.wav", "--max-true-peak", "-2" }, "goes with --target-lufs" },
        { { "B.vst3", "in.wav", "out.wav", "--input-lufs", "-20", "--no-rider" }, "--no-rider goes with --target-lufs" },
        { { "B.vst3", "out.wav", "--target-lufs", "-16", "--max-true-peak", "3" }, "from -30 to 0" },
        { { "B.vst3", "out.wav", "--bits", "8" }, "16, 24 or 32f" },
        { { "B.vst3", "in.wav", "out.ogg", "--quality", "1.5" }, "from 0 to 1" },
        { { "B.vst3", "a.wav", "--out-dir", "d", "--format", "mp4" }, "wav, aiff, flac, ogg, opus or mp3" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));

        try
        {
            // Returning from this call means that the arguments were accepted, which is the
            // failure here. An exception of another type is not taken for a refusal: it leaves the
            // loop and fails the test.
            parseRender (c.arguments);
            ADD_FAILURE() << "accepted";
        }
        catch (const UsageError& error)
        {
            EXPECT_TRUE (juce::String (error.what()).contains (c.message)) << error.what();
        }
    }
}

// Every command and option in the table appears in the usage, which is made from it.
TEST (ToolCommandLine, UsageListsEveryCommandAndOption)
{
    const auto usage = usageText (commands::all());

    for (const auto& command : commands::all())
    {
        // The space after the name keeps a longer command that starts with the same letters from
        // standing in for this one.
        EXPECT_TRUE (usage.contains (juce::String ("volmira-host ") + command.name + " ")) << command.name;

        for (const auto& option : command.options)
            EXPECT_TRUE (usage.contains (option.name)) << option.name;
    }

    // It fits a terminal of the usual width.
    for (const auto& line : juce::StringArray::fromLines (usage))
        EXPECT_LE (line.length(), 80) << line;
}

// The guide, which is also the manual page, shows every way to call each command in its
// synopsis and describes every option, so that an option added to the table is documented.
TEST (ToolCommandLine, GuideShowsEveryCommandFormAndOption)
{
    const auto guide = juce::File (VOLMIRA_HOST_TOOL_GUIDE).loadFileAsString();
    // loadFileAsString gives an empty string for a file it cannot read. Stopping here reports the
    // path once, instead of a failure for each form and option.
    ASSERT_TRUE (guide.isNotEmpty()) << VOLMIRA_HOST_TOOL_GUIDE;

    for (const auto& command : commands::all())
    {
        for (const auto* form : command.forms)
            EXPECT_TRUE (guide.contains (juce::String ("volmira-host ") + command.name + " " + form)) << command.name << " " << form;

        for (const auto& option : command.options)
        {
            // An option that takes a value must be shown with the name of that value inside the
            // same backquotes; one without is shown as its bare name.
            const auto shown = juce::String ("`") + option.name + (option.valueName != nullptr ? juce::String (" ") + option.valueName : juce::String()) + "`";
            EXPECT_TRUE (guide.contains (shown)) << shown;

            if (option.shortName != nullptr)
            {
                // Only the opening backquote is asked for, so the guide may put a value's name
                // after the short form.
                EXPECT_TRUE (guide.contains (juce::String ("`") + option.shortName)) << option.shortName;
            }
        }
    }
}
