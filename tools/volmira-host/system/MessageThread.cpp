/*
 * Passes functions from worker threads to the message thread and blocks each caller until its
 * function has run. While serving is set, callers queue in one shared record, and serveFor or the
 * Serving destructor runs the queue; otherwise JUCE's message loop carries the call. One mutex
 * guards that record, and one condition variable signals new work, finished calls and wake().
 */
#include "MessageThread.h"

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

namespace host::messageThread
{
namespace
{
    // Lives on its caller's stack while the queue holds a bare pointer to it, so the caller must
    // stay blocked until done is set.
    struct Call
    {
        const std::function<void()>& fn;
        std::exception_ptr error;
        bool done = false;
    };

    struct Calls
    {
        std::mutex lock;
        std::condition_variable changed;
        std::deque<Call*> waiting;
        bool serving = false, woken = false;
    };

    Calls& calls()
    {
        static Calls c;
        return c;
    }

    void runCatching (Call& call)
    {
        try
        {
            call.fn();
        }
        catch (...)
        {
            call.error = std::current_exception();
        }
    }

    /** Runs the call that waited longest, with the lock let go meanwhile, and tells its caller. */
    void runFirstWaiting (Calls& c, std::unique_lock<std::mutex>& guard)
    {
        auto* next = c.waiting.front();
        c.waiting.pop_front();
        // The function runs unlocked, so other workers can queue and wake() can get through
        // meanwhile; done is set under the lock because the waiting caller reads it there.
        guard.unlock();
        runCatching (*next);
        guard.lock();
        next->done = true;
        c.changed.notify_all();
    }

    void callThroughJuce (Call& call)
    {
        juce::MessageManager::getInstance()->callFunctionOnMessageThread ([] (void* data) -> void*
                                                                          {
            runCatching (*static_cast<Call*> (data));
            return nullptr; },
                                                                          &call);
    }
} // namespace

void call (const std::function<void()>& fn)
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        fn();
        return;
    }

    Call handed { fn, nullptr };
    auto& c = calls();
    std::unique_lock<std::mutex> guard (c.lock);

    if (c.serving)
    {
        c.waiting.push_back (&handed);
        c.changed.notify_all();
        c.changed.wait (guard, [&]
                        { return handed.done; });
    }
    else
    {
        // Keeping the lock here could deadlock: the message thread might be waiting for it in
        // Serving while this thread waits for the message thread.
        guard.unlock();
        callThroughJuce (handed);
    }

    if (handed.error != nullptr)
        std::rethrow_exception (handed.error);
}

Serving::Serving()
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());
    const std::lock_guard<std::mutex> guard (calls().lock);
    calls().serving = true;
}

Serving::~Serving()
{
    auto& c = calls();
    std::unique_lock<std::mutex> guard (c.lock);
    // Later calls now take JUCE's route, so the queue can only shrink.
    c.serving = false;

    // A call handed over as the serving ended still gets its answer.
    while (! c.waiting.empty())
    {
        runFirstWaiting (c, guard);
    }
}

void serveFor (std::chrono::milliseconds time)
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());
    auto& c = calls();
    const auto until = std::chrono::steady_clock::now() + time;
    std::unique_lock<std::mutex> guard (c.lock);
    jassert (c.serving);

    while (! c.woken)
    {
        // The deadline is checked only while the queue is empty, so queued calls run even past it.
        if (c.waiting.empty())
        {
            if (! c.changed.wait_until (guard, until, [&]
                                        { return c.woken || ! c.waiting.empty(); }))
                break;

            continue;
        }

        runFirstWaiting (c, guard);
    }

    // Cleared on leaving, not on entry, so a wake() that came before serveFor still ends it at
    // once.
    c.woken = false;
}

void wake()
{
    auto& c = calls();
    const std::lock_guard<std::mutex> guard (c.lock);
    c.woken = true;
    c.changed.notify_all();
}
} // namespace host::messageThread
