#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <jack/jack.h>

namespace standalone
{
/** Multichannel audio, one vector per channel. */
using Channels = std::vector<std::vector<float>>;

/** What the recorder heard during a take, and how often the server dropped time while it ran. A
    dropped cycle leaves a gap in the recording and shifts the signal against what the app made of
    it, so only a take with neither count above zero shows the app's audio as it is. */
struct Recording
{
    /** Empty when the take did not finish within the timeout. */
    Channels channels;

    /** Xruns the server reported to the probe while the take ran. */
    int xruns = 0;

    /** Cycles after which a probe client found the frame clock moved on by more or less than one
        block: cycles it did not run, or a clock the server set forward after falling behind. */
    int clockJumps = 0;

    bool isUndisturbed() const noexcept { return xruns == 0 && clockJumps == 0; }
};

/** Two JACK clients of the test's own: a signal source with output ports and a recorder with input
    ports. An app that names them as its JACK input and output devices connects itself between
    them, so what the recorder hears is what the app made of the source's signal.

    Both clients stamp their samples with the server's frame clock, so a recording lines up with
    its signal sample for sample, whatever order the server runs the clients in. */
class JackProbe
{
public:
    /** Opens both clients on the named server, with one port per channel; throws
        std::runtime_error when the server does not answer. */
    JackProbe (const std::string& serverName,
               const std::string& sourceName,
               const std::string& recorderName,
               int numChannels);

    ~JackProbe();

    JackProbe (const JackProbe&) = delete;
    JackProbe& operator= (const JackProbe&) = delete;

    /** The server's sample rate. */
    double getSampleRate() const;

    /** True when every source port feeds the named client and every recorder port is fed by it. */
    bool isConnectedBetween (const std::string& clientName) const;

    /** Connects the source to the named client's audio inputs and the client's audio outputs to
        the recorder, channel by channel, as a user does in a patchbay. Returns false when the
        client does not have a port for every channel or a connection fails. */
    bool connectAround (const std::string& clientName);

    /** True while the named client has ports on the server. */
    bool hasClient (const std::string& clientName) const;

    /** Plays the signal from the source ports, starting a little after the call, and records the
        same stretch of time, plus the extra frames, on the recorder ports; the recording has no
        channels if it has not finished within the timeout. */
    Recording playAndRecord (const Channels& signal,
                             int extraFrames,
                             std::chrono::milliseconds timeout);

private:
    /** Follows the frame clock from one cycle of a client to its next. Only the client's own
        process thread uses it. */
    class CycleClock
    {
    public:
        /** Returns false when the clock did not move on by exactly the previous cycle's block. */
        bool advance (jack_nframes_t frameTime, jack_nframes_t numFrames) noexcept;

    private:
        bool started = false;
        jack_nframes_t expectedFrameTime = 0;
    };

    void closeClients();
    void followClock (CycleClock& clock, jack_client_t* client, jack_nframes_t numFrames) noexcept;
    static int processSource (jack_nframes_t numFrames, void* self);
    static int processRecorder (jack_nframes_t numFrames, void* self);
    static int countXrun (void* self);

    /** Position of a frame in the current take, or a negative number before it starts. */
    std::int64_t takePosition (jack_client_t* client, jack_nframes_t frameInBlock) const;

    jack_client_t* source = nullptr;
    jack_client_t* recorder = nullptr;
    std::vector<jack_port_t*> sourcePorts, recorderPorts;

    // The test thread holds the lock while it sets up a take or collects one; the process
    // callbacks only try it, and stay silent for a block when they cannot have it.
    std::mutex takeLock;
    Channels signal, recording;
    bool takeRunning = false;
    jack_nframes_t takeStart = 0;
    std::atomic<std::int64_t> framesRecorded { 0 };

    CycleClock sourceClock, recorderClock;

    // Counted from the setting up of a take to its collection, on the process threads and on the
    // thread that brings the server's notifications.
    std::atomic<int> xruns { 0 }, clockJumps { 0 };
};
} // namespace standalone
