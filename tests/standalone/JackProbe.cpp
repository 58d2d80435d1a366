/*
 * Plays a signal into another JACK client and records what that client puts out, both placed by
 * the server's frame clock. A source and a recorder client each run their own process callback.
 * Once connectAround has wired them to the client, playAndRecord sets a start frame slightly in
 * the future, and both callbacks work out every sample's place from its distance to that frame.
 * The take's data is guarded by takeLock, which the callbacks try for but do not wait for. Counts
 * of xruns and clock jumps go back with the recording, so the caller can tell whether the take was
 * disturbed.
 */
#include "JackProbe.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <thread>

namespace standalone
{
namespace
{
    jack_client_t* openClient (const std::string& serverName, const std::string& clientName)
    {
        jack_status_t status {};
        // Fails if the named server is not running instead of starting one, and fails if the
        // client name is taken instead of joining under a changed name.
        const auto options = static_cast<jack_options_t> (JackNoStartServer | JackServerName | JackUseExactName);
        auto* client = jack_client_open (clientName.c_str(), options, &status, serverName.c_str());

        if (client == nullptr)
            throw std::runtime_error ("JACK client " + clientName + " could not join server " + serverName
                                      + " (status " + std::to_string (status) + ")");

        return client;
    }

    std::vector<jack_port_t*> registerPorts (jack_client_t* client, const char* prefix, unsigned long flags, int count)
    {
        std::vector<jack_port_t*> ports;

        // JACK-style numbering from 1: two channels give out_1 and out_2.
        for (int i = 1; i <= count; ++i)
        {
            const auto name = prefix + std::to_string (i);
            auto* port = jack_port_register (client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, flags, 0);

            if (port == nullptr)
                throw std::runtime_error ("JACK port " + name + " could not be registered");

            ports.push_back (port);
        }

        return ports;
    }

    void activate (jack_client_t* client)
    {
        if (jack_activate (client) != 0)
            throw std::runtime_error ("JACK client could not be activated");
    }

    bool isConnectedToClient (const jack_port_t* port, const std::string& clientName)
    {
        // The colon ends the client's name, so "amp" does not match a port of "amp2".
        const auto prefix = clientName + ":";
        const auto** connections = jack_port_get_connections (port);

        // JACK returns null, not an empty list, for a port without connections.
        if (connections == nullptr)
            return false;

        auto found = false;

        for (auto** name = connections; *name != nullptr; ++name)
            found = found || std::string (*name).rfind (prefix, 0) == 0;

        jack_free (connections);
        return found;
    }
} // namespace

JackProbe::JackProbe (const std::string& serverName,
                      const std::string& sourceName,
                      const std::string& recorderName,
                      int numChannels)
{
    try
    {
        source = openClient (serverName, sourceName);
        recorder = openClient (serverName, recorderName);
        sourcePorts = registerPorts (source, "out_", JackPortIsOutput, numChannels);
        recorderPorts = registerPorts (recorder, "in_", JackPortIsInput, numChannels);
        // The callbacks have to be in place before activation, and the ports are registered by
        // then too, because the first cycle can run as soon as a client is active.
        jack_set_process_callback (source, processSource, this);
        jack_set_process_callback (recorder, processRecorder, this);

        // The server tells every client of every xrun: counting them on one client is enough.
        jack_set_xrun_callback (recorder, countXrun, this);
        activate (source);
        activate (recorder);
    }
    catch (...)
    {
        // A constructor that throws gets no destructor call, so whichever client was already
        // opened is closed here.
        closeClients();
        throw;
    }
}

JackProbe::~JackProbe()
{
    closeClients();
}

// Copes with clients that were never opened, and clears the pointers so that a second call does
// nothing. Closing a client also removes its ports.
void JackProbe::closeClients()
{
    for (auto** client : { &source, &recorder })
    {
        if (*client != nullptr)
            jack_client_close (*client);

        *client = nullptr;
    }
}

double JackProbe::getSampleRate() const
{
    return jack_get_sample_rate (source);
}

// True when each probe port has some connection to the client; which channel goes to which is not
// checked.
bool JackProbe::isConnectedBetween (const std::string& clientName) const
{
    const auto allConnected = [&clientName] (const std::vector<jack_port_t*>& ports)
    {
        for (const auto* port : ports)
            if (! isConnectedToClient (port, clientName))
                return false;

        return true;
    };

    return allConnected (sourcePorts) && allConnected (recorderPorts);
}

bool JackProbe::connectAround (const std::string& clientName)
{
    const auto clientPorts = [this, &clientName] (unsigned long direction)
    {
        const auto pattern = "^" + clientName + ":";
        const auto** names = jack_get_ports (source, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, direction);
        std::vector<std::string> found;

        for (auto** name = names; name != nullptr && *name != nullptr; ++name)
            found.emplace_back (*name);

        jack_free (names);
        return found;
    };

    // An existing connection is as good as a new one.
    const auto connect = [this] (const std::string& from, const std::string& to)
    {
        // Accepting EEXIST lets connectAround be called again after it stopped halfway, since the
        // connections made so far stay.
        const auto result = jack_connect (source, from.c_str(), to.c_str());
        return result == 0 || result == EEXIST;
    };

    const auto inputs = clientPorts (JackPortIsInput);
    const auto outputs = clientPorts (JackPortIsOutput);

    // Gives up before connecting anything if the client has too few ports, for instance because it
    // is still registering them. Surplus ports are left alone.
    if (inputs.size() < sourcePorts.size() || outputs.size() < recorderPorts.size())
        return false;

    for (size_t channel = 0; channel < sourcePorts.size(); ++channel)
        if (! connect (jack_port_name (sourcePorts[channel]), inputs[channel]))
            return false;

    for (size_t channel = 0; channel < recorderPorts.size(); ++channel)
        if (! connect (outputs[channel], jack_port_name (recorderPorts[channel])))
            return false;

    return true;
}

bool JackProbe::hasClient (const std::string& clientName) const
{
    // A client is recognised by its ports, so one that has joined but registered none is not
    // found.
    const auto pattern = "^" + clientName + ":";
    const auto** ports = jack_get_ports (source, pattern.c_str(), nullptr, 0);
    const auto found = ports != nullptr && ports[0] != nullptr;
    jack_free (ports);
    return found;
}

Recording JackProbe::playAndRecord (const Channels& signalToPlay,
                                    int extraFrames,
                                    std::chrono::milliseconds timeout)
{
    // Extra frames leave room for what arrives after the signal ends: 48000 samples and 480 extra
    // frames make a take of 48480. A signal without any channel throws here.
    const auto length = static_cast<std::int64_t> (signalToPlay.at (0).size()) + extraFrames;

    {
        const std::lock_guard lock (takeLock);
        signal = signalToPlay;
        // Channels missing from the signal are filled with silence, and those beyond the source's
        // ports are dropped.
        signal.resize (sourcePorts.size(), std::vector<float> (signal[0].size()));
        recording.assign (recorderPorts.size(), std::vector<float> ((size_t) length));
        framesRecorded = 0;
        xruns = 0;
        clockJumps = 0;

        // A tenth of a second ahead: the take starts on a frame that no client has processed yet.
        takeStart = jack_frame_time (source) + (jack_nframes_t) (getSampleRate() / 10);
        takeRunning = true;
    }

    const auto deadline = std::chrono::steady_clock::now() + timeout;

    // Waits without holding the lock, as the callbacks would otherwise skip every cycle.
    while (framesRecorded < length && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    const std::lock_guard lock (takeLock);
    // Cleared under the lock, so no callback writes to the recording while it is copied.
    takeRunning = false;

    Recording result;
    result.xruns = xruns;
    result.clockJumps = clockJumps;

    // A take that timed out returns its counts but no samples.
    if (framesRecorded >= length)
        result.channels = recording;

    return result;
}

// The first cycle always counts as continuous. A cycle at frame 1000 with 256 frames makes 1256
// the next expected time, so 1512 is a jump. The expectation then moves on from 1512, and one gap
// is counted once.
bool JackProbe::CycleClock::advance (jack_nframes_t frameTime, jack_nframes_t numFrames) noexcept
{
    const auto continues = ! started || frameTime == expectedFrameTime;
    started = true;
    expectedFrameTime = frameTime + numFrames;
    return continues;
}

void JackProbe::followClock (CycleClock& clock, jack_client_t* client, jack_nframes_t numFrames) noexcept
{
    if (! clock.advance (jack_last_frame_time (client), numFrames))
        ++clockJumps;
}

int JackProbe::countXrun (void* self)
{
    ++static_cast<JackProbe*> (self)->xruns;
    return 0;
}

// Negative before the take starts. With a start at 4294967200, frame 104 after the wrap gives
// position 200. This holds as long as the two are less than 2^31 frames apart.
std::int64_t JackProbe::takePosition (jack_client_t* client, jack_nframes_t frameInBlock) const
{
    // The frame clock wraps around; the difference of two of its values does not.
    return static_cast<std::int32_t> (jack_last_frame_time (client) + frameInBlock - takeStart);
}

int JackProbe::processSource (jack_nframes_t numFrames, void* self)
{
    auto& probe = *static_cast<JackProbe*> (self);
    probe.followClock (probe.sourceClock, probe.source, numFrames);

    // A real-time callback must not block, so a cycle that finds the lock taken plays silence.
    const std::unique_lock lock (probe.takeLock, std::try_to_lock);
    const auto playing = lock.owns_lock() && probe.takeRunning;

    for (size_t channel = 0; channel < probe.sourcePorts.size(); ++channel)
    {
        auto* out = static_cast<float*> (jack_port_get_buffer (probe.sourcePorts[channel], numFrames));
        // JACK does not clear output buffers, so silence is written first and only frames inside
        // the signal are replaced.
        std::fill (out, out + numFrames, 0.0f);

        if (! playing)
            continue;

        const auto& samples = probe.signal[channel];

        for (jack_nframes_t i = 0; i < numFrames; ++i)
        {
            const auto position = probe.takePosition (probe.source, i);

            if (position >= 0 && position < (std::int64_t) samples.size())
                out[i] = samples[(size_t) position];
        }
    }

    return 0;
}

int JackProbe::processRecorder (jack_nframes_t numFrames, void* self)
{
    auto& probe = *static_cast<JackProbe*> (self);
    probe.followClock (probe.recorderClock, probe.recorder, numFrames);

    const std::unique_lock lock (probe.takeLock, std::try_to_lock);

    if (! lock.owns_lock() || ! probe.takeRunning)
        return 0;

    const auto length = (std::int64_t) probe.recording[0].size();

    for (size_t channel = 0; channel < probe.recorderPorts.size(); ++channel)
    {
        const auto* in = static_cast<const float*> (jack_port_get_buffer (probe.recorderPorts[channel], numFrames));

        for (jack_nframes_t i = 0; i < numFrames; ++i)
        {
            const auto position = probe.takePosition (probe.recorder, i);

            // One block can straddle the start or the end of the take, so the range is checked for
            // each frame.
            if (position >= 0 && position < length)
                probe.recording[channel][(size_t) position] = in[i];
        }
    }

    // Set after the samples are stored, because reaching the full length is what ends the wait in
    // playAndRecord. It is negative until the take begins and is capped at the length: position
    // 48500 in a take of 48480 counts as 48480.
    probe.framesRecorded = std::min (length, probe.takePosition (probe.recorder, numFrames));
    return 0;
}
} // namespace standalone
