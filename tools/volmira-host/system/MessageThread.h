#pragma once

#include <chrono>
#include <functional>

/** Work that a hosted plug-in must be given on the message thread, handed there by the workers
    of a render. The message thread runs it while it waits for the workers, and wakes for it at
    once, rather than looking for it at intervals. */
namespace host::messageThread
{
/** Runs fn on the message thread and waits for it, passing on what it throws; on the message
    thread itself it runs at once. While a Serving exists, the call waits for serveFor;
    otherwise it goes through JUCE's message loop. */
void call (const std::function<void()>& fn);

/** While one exists, the message thread serves calls itself, in serveFor. */
class Serving
{
public:
    Serving();
    ~Serving();

    Serving (const Serving&) = delete;
    Serving& operator= (const Serving&) = delete;
};

/** On the message thread, while a Serving exists: runs what is handed over until wake() is
    called or the time has passed, whichever comes first. */
void serveFor (std::chrono::milliseconds time);

/** Ends the wait of serveFor: something else needs the message thread's attention. */
void wake();
} // namespace host::messageThread
