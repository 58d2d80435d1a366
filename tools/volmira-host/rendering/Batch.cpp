#include "Batch.h"

#include "LevellingLibrary.h"
#include "system/MessageThread.h"
#include "system/TerminalLine.h"

#include <iostream>
#include <mutex>
#include <thread>

namespace host
{
namespace
{
    /** One input's place in the batch and what became of it. */
    struct FileTask
    {
        juce::File input;
        juce::int64 bytes = 0;
        FileResult result;
    };

    /** One worker: its own plug-in instance, the task it is on and how far it got. */
    struct Worker
    {
        std::unique_ptr<Renderer> renderer;
        std::atomic<int> task { -1 };
        std::atomic<float> progress { 0.0f };
        std::thread thread;
    };

    juce::File outputFor (const juce::File& input, const BatchOptions& options)
    {
        const auto name = options.container.has_value() ? input.getFileNameWithoutExtension() + extensionFor (*options.container)
                                                        : input.getFileName();
        return options.outputFolder.getChildFile (name);
    }

    // Refused before any work starts: an output that would replace something the render reads,
    // that another input claims too, or that exists already without --force.
    juce::String problemWithOutput (const juce::File& output, const juce::String& given, const BatchOptions& options, const juce::Array<juce::File>& inputs, const std::map<juce::File, juce::String>& claimed)
    {
        for (const auto& read : inputs)
            if (files::isSameFile (output, read))
                return given + ": its output " + output.getFullPathName() + " would replace " + (read == inputs.getFirst() ? "the input itself" : "the input " + read.getFullPathName());

        if (const auto other = claimed.find (output); other != claimed.end())
            return given + ": its output " + output.getFullPathName() + " is already that of " + other->second;

        if (output.exists() && ! options.mayReplace)
            return "cannot write " + output.getFullPathName() + ": it already exists (--force replaces it)";

        return {};
    }

    std::vector<FileTask> planTasks (const BatchOptions& options)
    {
        const auto workingDirectory = juce::File::getCurrentWorkingDirectory();
        std::vector<FileTask> tasks;
        std::map<juce::File, juce::String> claimed;

        for (const auto& given : options.inputs)
        {
            FileTask task;
            task.input = workingDirectory.getChildFile (given);
            task.bytes = std::max ((juce::int64) 1, task.input.getSize());
            task.result.inputName = given;
            task.result.output = outputFor (task.input, options);

            // Its own input first, so the message can say so.
            juce::Array<juce::File> read { task.input };

            for (const auto& other : options.inputs)
                read.addIfNotAlreadyThere (workingDirectory.getChildFile (other));

            read.addArray (options.otherInputs);
            task.result.error = problemWithOutput (task.result.output, given, options, read, claimed);
            claimed.emplace (task.result.output, given);
            tasks.push_back (std::move (task));
        }

        return tasks;
    }

    const juce::String failureWithoutMessage { "could not render a file, and no memory was left to say why" };

    juce::String describeError (std::exception_ptr error, const juce::String& inputName)
    {
        try
        {
            std::rethrow_exception (error);
        }
        catch (const FileError& fileError)
        {
            return fileError.what();
        }
        catch (const std::bad_alloc&)
        {
            return "out of memory while rendering " + inputName;
        }
        catch (const std::exception& other)
        {
            return "could not render " + inputName + ": " + other.what();
        }
        catch (...)
        {
            return "could not render " + inputName + ": it failed for an unknown reason";
        }
    }

    void renderTask (Renderer& renderer, FileTask& task, const BatchOptions& options, std::atomic<float>& progress) noexcept
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        auto& result = task.result;

        renderCatchingFailure (result, [&]
                               {
            AudioFileReader reader (task.input, result.inputName);
            const auto encoding = chooseOutputEncoding (reader.getEncoding(), options.container.value_or (reader.getEncoding().container), options.sampleFormat, result.output.getFullPathName());
            const LevellingJob job { &reader, result.inputName, result.output, encoding, result.output.getFullPathName(), options.mayReplace, true, options.quality, options.levelling };
            result.report = renderer.render (job, progress); });

        result.seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    }

    juce::String formatDuration (double seconds)
    {
        const auto whole = (int) std::ceil (seconds);
        return whole < 60 ? juce::String (whole) + " s" : juce::String::formatted ("%d:%02d", whole / 60, whole % 60);
    }

    juce::String timeLeft (double elapsedSeconds, double fractionDone)
    {
        return fractionDone > 0.02 && elapsedSeconds > 0.5 ? "about " + formatDuration (elapsedSeconds * (1.0 - fractionDone) / fractionDone) + " left"
                                                           : juce::String ("estimating the time left");
    }

    /** Progress: one line redrawn in place on a terminal, or a plain line per finished file when
        the progress goes to a file or a pipe. */
    class ProgressDisplay
    {
    public:
        ProgressDisplay (const std::vector<FileTask>& t, const std::vector<std::unique_ptr<Worker>>& w, std::ostream& stream, int descriptor)
            : tasks (t), workers (w), out (stream), line (descriptor)
        {
            for (const auto& task : tasks)
                totalBytes += (double) task.bytes;
        }

        void fileFinished (size_t index)
        {
            doneBytes += (double) tasks[index].bytes;
            ++done;
            clearLine();

            const auto& result = tasks[index].result;

            if (! result.report.has_value())
            {
                out.flush();
                std::cerr << "volmira-host: " << result.error << std::endl;
            }

            if (! line.isTerminal())
                out << "[" << done << "/" << tasks.size() << "] " << result.inputName
                    << (result.report.has_value() ? " -> " + result.output.getFullPathName() + ": done in " + juce::String (result.seconds, 1) + " s"
                                                  : juce::String (": failed"))
                    << std::endl;
        }

        void redraw()
        {
            if (! line.isTerminal())
                return;

            juce::String text;
            text << done << " of " << (int) tasks.size() << " done";
            auto current = doneBytes;

            for (const auto& worker : workers)
            {
                const auto index = worker->task.load();

                if (index < 0)
                    continue;

                const auto fraction = worker->progress.load();
                current += fraction * (double) tasks[(size_t) index].bytes;
                text << " | " << tasks[(size_t) index].input.getFileName() << " " << juce::roundToInt (fraction * 100.0f) << "%";
            }

            const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
            const auto fraction = current / totalBytes;
            line.show (timeLeft (elapsed, fraction) + " | " + text);
        }

        void clearLine() { line.clear(); }

    private:
        const std::vector<FileTask>& tasks;
        const std::vector<std::unique_ptr<Worker>>& workers;
        std::ostream& out;
        TerminalLine line;
        const double started = juce::Time::getMillisecondCounterHiRes();
        double totalBytes = 0.0, doneBytes = 0.0;
        int done = 0;
    };

    void runWorker (Worker& worker, std::vector<FileTask>& tasks, std::atomic<size_t>& next, const BatchOptions& options, std::vector<size_t>& finished, std::mutex& finishedLock)
    {
        for (auto index = next++; index < tasks.size(); index = next++)
        {
            auto& task = tasks[index];

            if (task.result.error.isEmpty())
            {
                worker.progress.store (0.0f);
                worker.task.store ((int) index);
                renderTask (*worker.renderer, task, options, worker.progress);
                worker.task.store (-1);
            }

            {
                const std::lock_guard<std::mutex> lock (finishedLock);
                finished.push_back (index);
            }

            messageThread::wake();
        }
    }
} // namespace

void renderShowingProgress (const juce::String& name, const std::atomic<float>& progress, int descriptor, const std::function<void()>& render)
{
    std::exception_ptr error;
    std::atomic<bool> finished { false };
    TerminalLine line (descriptor);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const messageThread::Serving serving;

    std::thread worker ([&]
                        {
        try
        {
            render();
        }
        catch (...)
        {
            error = std::current_exception();
        }

        finished = true;
        messageThread::wake(); });

    for (auto first = true; ! finished; first = false)
    {
        if (! first)
            messageThread::serveFor (std::chrono::milliseconds (100));

        const auto fraction = (double) progress.load();
        const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

        if (line.isTerminal() && (first || ! finished))
            line.show (timeLeft (elapsed, fraction) + " | " + name + " " + juce::String (juce::roundToInt (fraction * 100.0)) + "%");
    }

    worker.join();
    line.clear();

    if (error != nullptr)
        std::rethrow_exception (error);
}

void recordFailure (FileResult& result, std::exception_ptr error) noexcept
{
    result.report.reset();

    // Making the message may itself run out of memory; the file still fails, with a message
    // made before any render began (copying a string allocates nothing).
    try
    {
        result.error = describeError (error, result.inputName);
    }
    catch (...)
    {
        result.error = failureWithoutMessage;
    }
}

int renderBatch (const BatchOptions& options)
{
    auto tasks = planTasks (options);
    std::vector<std::unique_ptr<Worker>> workers;

    for (int i = 0; i < juce::jlimit (1, (int) tasks.size(), options.workers); ++i)
    {
        workers.push_back (std::make_unique<Worker>());
        workers.back()->renderer = std::make_unique<Renderer> (options.bundle, options.settings);
    }

    std::atomic<size_t> next { 0 };
    std::vector<size_t> finished;
    finished.reserve (tasks.size()); // so that a worker never allocates to report a file
    std::mutex finishedLock;
    // With --json, standard output holds the JSON document alone.
    ProgressDisplay display (tasks, workers, options.json ? std::cerr : std::cout, options.json ? files::standardError : files::standardOutput);

    // The message thread serves the workers' calls to the plug-ins, and wakes as a file finishes
    // or every tenth of a second to keep the display current.
    const messageThread::Serving serving;

    for (auto& worker : workers)
        worker->thread = std::thread (runWorker, std::ref (*worker), std::ref (tasks), std::ref (next), std::cref (options), std::ref (finished), std::ref (finishedLock));

    for (size_t reported = 0; reported < tasks.size();)
    {
        messageThread::serveFor (std::chrono::milliseconds (100));

        std::vector<size_t> newlyFinished;
        {
            const std::lock_guard<std::mutex> lock (finishedLock);
            newlyFinished.assign (finished.begin() + (std::ptrdiff_t) reported, finished.end());
        }

        for (const auto index : newlyFinished)
            display.fileFinished (index);

        reported += newlyFinished.size();
        display.redraw();
    }

    display.clearLine();

    for (auto& worker : workers)
        worker->thread.join();

    workers.clear();

    std::vector<FileResult> results;

    for (auto& task : tasks)
        results.push_back (std::move (task.result));

    if (options.json)
        std::cout << summaryAsJson (results) << std::endl;
    else
        printSummaryTable (std::cout, results);

    return exitCodeFor (results);
}
} // namespace host
