/*
 * Renders a list of audio files in parallel, with one thread and one renderer per worker, and
 * reports progress and a closing table. The inputs are first planned into tasks, where output
 * clashes are found before anything is rendered. Workers then take tasks by a shared atomic
 * counter and put finished indices on a locked list. Meanwhile the calling thread runs the message
 * loop, which the plug-ins need, and does all the printing until each task has been reported.
 */
#include "Batch.h"

#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace host
{
namespace
{
    // One flag for the whole process, handed to each render; no code here sets it back to false.
    std::atomic<bool> cancelled { false };

    /** One input's place in the batch and what became of it. */
    struct FileTask
    {
        juce::String inputName;
        juce::File input, output;
        juce::int64 bytes = 0;
        juce::String error; // set when the file failed, or is known to fail before it starts
        // Its presence is what marks a file as rendered, for the progress lines, the summary and
        // the exit code.
        std::optional<RenderReport> report;
        double seconds = 0.0;
    };

    /** One worker: its own plug-in instance, the task it is on and how far it got. */
    struct Worker
    {
        std::unique_ptr<Renderer> renderer;
        // The index into the tasks, or -1 between files. Atomic, like progress, because the
        // message thread reads both while the worker runs.
        std::atomic<int> task { -1 };
        std::atomic<float> progress { 0.0f };
        std::thread thread;
    };

    std::vector<FileTask> planTasks (const BatchOptions& options)
    {
        std::vector<FileTask> tasks;
        // Maps each output to the input that claimed it first: a/x.wav and b/x.wav both lead to
        // x.wav in the output folder, so the second gets an error.
        std::map<juce::File, juce::String> claimed;

        for (const auto& given : options.inputs)
        {
            FileTask task;
            task.inputName = given;
            task.input = juce::File::getCurrentWorkingDirectory().getChildFile (given);
            task.output = options.outputFolder.getChildFile (task.input.getFileName());
            // At least 1, even for an empty or missing file, so that the total which redraw()
            // divides by is above zero.
            task.bytes = std::max ((juce::int64) 1, task.input.getSize());

            if (task.output == task.input)
                task.error = given + ": its output would replace the input itself";
            else if (const auto other = claimed.find (task.output); other != claimed.end())
                task.error = given + ": its output " + task.output.getFullPathName() + " is already that of " + other->second;
            else if (task.output.exists() && ! options.mayReplace)
                task.error = "cannot write " + task.output.getFullPathName() + ": it already exists (--force replaces it)";

            // A task with an error claims its output too; emplace keeps the earlier claim if there
            // is one.
            claimed.emplace (task.output, given);
            tasks.push_back (std::move (task));
        }

        return tasks;
    }

    // Turns a failure into the task's error text, so that the worker can go on to the next file:
    // an exception that escaped a thread would end the whole program.
    void renderTask (Renderer& renderer, FileTask& task, bool mayReplace, std::atomic<float>& progress)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();

        try
        {
            const auto reader = openAudioFile (task.input, task.inputName);
            // The format can be dereferenced because openAudioFile has already thrown for an
            // extension without one. The job only borrows the reader, which lives until the render
            // returns.
            const RenderJob job { reader.get(), task.inputName, task.output, *formatForExtension (task.input), task.output.getFullPathName(), mayReplace };
            task.report = renderer.render (job, progress, cancelled);
        }
        catch (const FileError& error)
        {
            task.error = error.what();
        }
        catch (const std::bad_alloc&)
        {
            task.error = "out of memory while rendering " + task.inputName;
        }

        task.seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    }

    // Rounds up to whole seconds: 59.2 becomes 60 and shows as "1:00". Hours are not split off, so
    // 3700 s shows as "61:40".
    juce::String formatDuration (double seconds)
    {
        const auto whole = (int) std::ceil (seconds);
        return whole < 60 ? juce::String (whole) + " s" : juce::String::formatted ("%d:%02d", whole / 60, whole % 60);
    }

    /** Progress on standard output: one line redrawn in place on a terminal, or a plain line per
    finished file when the output goes to a file or a pipe. */
    class ProgressDisplay
    {
    public:
        // Keeps references, so both vectors must outlive the display. Progress is weighted by the
        // inputs' sizes in bytes.
        ProgressDisplay (const std::vector<FileTask>& t, const std::vector<std::unique_ptr<Worker>>& w)
            : tasks (t), workers (w), onTerminal (::isatty (STDOUT_FILENO) == 1)
        {
            for (const auto& task : tasks)
                totalBytes += (double) task.bytes;
        }

        void fileFinished (size_t index)
        {
            doneBytes += (double) tasks[index].bytes;
            ++done;
            clearLine();

            const auto& task = tasks[index];

            if (! task.report.has_value())
            {
                // Standard output is flushed first so that the two streams keep their order where
                // they share a terminal.
                std::cout.flush();
                std::cerr << "volmira-host: " << task.error << std::endl;
            }

            if (! onTerminal)
                std::cout << "[" << done << "/" << tasks.size() << "] " << task.inputName
                          << (task.report.has_value() ? " -> " + task.output.getFullPathName() + ": done in " + juce::String (task.seconds, 1) + " s"
                                                      : juce::String (": failed"))
                          << std::endl;
        }

        void redraw()
        {
            if (! onTerminal)
                return;

            juce::String line;
            line << done << " of " << (int) tasks.size() << " done";
            auto current = doneBytes;

            for (const auto& worker : workers)
            {
                // Loaded once, since the worker may change it at any moment between the check and
                // its use.
                const auto index = worker->task.load();

                if (index < 0)
                    continue;

                const auto fraction = worker->progress.load();
                // A file under way counts in part: with 30 MB done and a 10 MB file at 50%, the
                // batch stands at 35 / 40, or 87.5%.
                current += fraction * (double) tasks[(size_t) index].bytes;
                line << " | " << tasks[(size_t) index].input.getFileName() << " " << juce::roundToInt (fraction * 100.0f) << "%";
            }

            const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
            const auto fraction = current / totalBytes;
            // Assumes the rest goes at the pace so far: a quarter done after 30 s leaves 30 * 0.75
            // / 0.25 = 90 s, shown as "1:30". Very early figures would swing widely, and a
            // fraction of zero cannot be divided by, so the estimate waits for both thresholds.
            line << " | " << (fraction > 0.02 && elapsed > 0.5 ? "about " + formatDuration (elapsed * (1.0 - fraction) / fraction) + " left" : juce::String ("estimating the time left"));

            // Returns to the start of the line and erases it, so that a shorter line leaves no
            // remains of a longer one.
            std::cout << "\r\033[K" << line << std::flush;
            lineShown = true;
        }

        // Does nothing unless a line is showing, which keeps the escape codes out of files and
        // pipes.
        void clearLine()
        {
            if (lineShown)
                std::cout << "\r\033[K" << std::flush;

            lineShown = false;
        }

    private:
        const std::vector<FileTask>& tasks;
        const std::vector<std::unique_ptr<Worker>>& workers;
        const bool onTerminal;
        const double started = juce::Time::getMillisecondCounterHiRes();
        double totalBytes = 0.0, doneBytes = 0.0;
        int done = 0;
        bool lineShown = false;
    };

    void printSummary (const std::vector<FileTask>& tasks)
    {
        // The width of the heading "file", the least the column can have.
        int nameWidth = 4;

        for (const auto& task : tasks)
            nameWidth = std::max (nameWidth, task.inputName.length());

        const auto row = [nameWidth] (const juce::String& name, const juce::StringArray& cells)
        {
            auto text = name.paddedRight (' ', nameWidth);

            for (const auto& cell : cells)
                text << "  " << cell.paddedLeft (' ', 9);

            return text.trimEnd();
        };

        std::cout << "\n"
                  << row ("file", { "peak in", "peak out", "LUFS in", "LUFS out", "LRA in", "LRA out", "time" }) << "\n"
                  << row ({}, { "dBFS", "dBFS", "", "", "LU", "LU", "s" }) << "\n";

        int failed = 0;

        for (const auto& task : tasks)
        {
            if (! task.report.has_value())
            {
                std::cout << task.inputName.paddedRight (' ', nameWidth) << "  failed: " << task.error << "\n";
                ++failed;
                continue;
            }

            const auto& r = *task.report;
            std::cout << row (task.inputName, { formatDecibels (r.before.samplePeakDb, 1), formatDecibels (r.after.samplePeakDb, 1), formatDecibels (r.before.integratedLufs, 1), formatDecibels (r.after.integratedLufs, 1), juce::String (r.before.loudnessRangeLu, 1), juce::String (r.after.loudnessRangeLu, 1), juce::String (task.seconds, 1) })
                      << "\n";
        }

        std::cout << (int) tasks.size() - failed << " of " << (int) tasks.size() << " file(s) rendered";

        if (failed > 0)
            std::cout << ", " << failed << " failed";

        std::cout << std::endl;
    }

    // Each fetch-and-increment of next gives an index to one worker alone, and a worker stops at
    // the first index past the end. Fast workers therefore take more files than slow ones.
    void runWorker (Worker& worker, std::vector<FileTask>& tasks, std::atomic<size_t>& next, bool mayReplace, std::vector<size_t>& finished, std::mutex& finishedLock)
    {
        for (auto index = next++; index < tasks.size(); index = next++)
        {
            auto& task = tasks[index];

            // A task rejected in planning is not rendered but is still put on the finished list,
            // because renderBatch waits until the list covers all tasks.
            if (task.error.isEmpty())
            {
                // Reset before the new index is published, or the display could show the new file
                // with the last one's progress.
                worker.progress.store (0.0f);
                worker.task.store ((int) index);
                renderTask (*worker.renderer, task, mayReplace, worker.progress);
                worker.task.store (-1);
            }

            // The lock also publishes the task's plain fields: the message thread reads the
            // report, error and time only after finding the index under the same lock.
            const std::lock_guard<std::mutex> lock (finishedLock);
            finished.push_back (index);
        }
    }
} // namespace

// Only sets the flag and returns without waiting for the workers to stop.
void cancelBatch() noexcept
{
    cancelled.store (true);
}

// Returns 0 if every task has a report and 1 otherwise. Call it on the message thread, whose loop
// it runs.
int renderBatch (const BatchOptions& options)
{
    auto tasks = planTasks (options);
    std::vector<std::unique_ptr<Worker>> workers;

    // At least one worker and no more than there are files: 8 workers for 3 files become 3, and 0
    // becomes 1.
    for (int i = 0; i < juce::jlimit (1, (int) tasks.size(), options.workers); ++i)
    {
        // Held by pointer because a Worker's atomics cannot be moved, and the threads need its
        // address to stay the same.
        workers.push_back (std::make_unique<Worker>());
        workers.back()->renderer = std::make_unique<Renderer> (options.bundle, options.settings);
    }

    std::atomic<size_t> next { 0 };
    std::vector<size_t> finished;
    std::mutex finishedLock;
    ProgressDisplay display (tasks, workers);

    for (auto& worker : workers)
        worker->thread = std::thread (runWorker, std::ref (*worker), std::ref (tasks), std::ref (next), options.mayReplace, std::ref (finished), std::ref (finishedLock));

    // The message thread serves the workers' calls to the plug-ins and keeps the display current.
    for (size_t reported = 0; reported < tasks.size();)
    {
        // Serves messages for about 100 ms, so the progress line is redrawn at most some ten times
        // a second.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

        std::vector<size_t> newlyFinished;
        {
            // The list only grows, so reported is also the position of the first index not yet
            // shown. Copying under the lock and printing after it keeps slow output from holding
            // up the workers.
            const std::lock_guard<std::mutex> lock (finishedLock);
            newlyFinished.assign (finished.begin() + (std::ptrdiff_t) reported, finished.end());
        }

        for (const auto index : newlyFinished)
            display.fileFinished (index);

        reported += newlyFinished.size();
        display.redraw();
    }

    display.clearLine();

    // All tasks are reported by now, so the workers have only to find the counter past the end. A
    // thread must be joined before its object is destroyed.
    for (auto& worker : workers)
        worker->thread.join();

    // Destroys the renderers on this thread, once no worker can be using them.
    workers.clear();
    printSummary (tasks);

    const auto allRendered = std::all_of (tasks.begin(), tasks.end(), [] (const auto& task)
                                          { return task.report.has_value(); });
    return allRendered ? 0 : 1;
}
} // namespace host
