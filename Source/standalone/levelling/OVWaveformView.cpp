/*
 * Shows a take's two files as waveforms, one above the other, and reads them on a background
 * thread. showTake fills the lanes and hands the reader a job; the reader posts results and
 * triggers an async update, and handleAsyncUpdate moves them into the lanes on the message thread.
 * The lanes therefore need no lock; jobs and results cross between the threads under the reader's
 * own. Each job carries the number of its take, and results with an older number are dropped, so a
 * late one cannot appear under another take. A timer repaints the percentage while reading goes
 * on.
 */
#include "standalone/levelling/OVWaveformView.h"

#include "audiofiles/FileError.h"
#include "editor/OVFonts.h"
#include "editor/OVPalette.h"
#include "standalone/levelling/OVTakes.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

namespace
{
// In the view's own pixels.
constexpr int laneGap = 8;
constexpr int headerHeight = 18;
constexpr int textInset = 6;
constexpr float wellCorner = 3.0f;
constexpr int playheadWidth = 2;
constexpr float nameHeight = 12.0f, readingHeight = 12.0f, messageHeight = 12.0f;

constexpr int progressRefreshHz = 10;

// Indexed by lane, in the same order as the files and loudness arrays in showTake: 0 is the file
// before levelling, 1 the file after.
const char* const laneNames[] { "Before", "After" };

/** The amplitude, as a share of full scale, that a loudness in LUFS has on the waveform's scale. */
float levelOf (double lufs)
{
    // 0 LUFS gives 1, the edge of the waveform, and -20 LUFS gives 0.1.
    return (float) std::pow (10.0, lufs / 20.0);
}
} // namespace

/** Reads the overviews of a take's files, one take at a time: the newest asked for, after
    cancelling the one in hand. */
class OVWaveformView::Reader : private juce::Thread
{
public:
    /** The overview of a file as it was shown, with the file's stamp then. */
    struct Known
    {
        Stamp stamp;
        OVTakeOverview overview;
    };

    struct Result
    {
        int take, lane;
        Lane::State state; // reading: the file is no longer the one shown, and is read again
        // Filled when the state is shown, and empty for reading or failed.
        OVTakeOverview overview;
        Stamp stamp;
        juce::String error;
    };

    explicit Reader (juce::AsyncUpdater& resultsReady)
        : juce::Thread ("Waveform reader"), owner (resultsReady)
    {
        // Started in the body, once all the members that run uses have been constructed.
        startThread (juce::Thread::Priority::low);
    }

    ~Reader() override
    {
        // cancel also drops the waiting job, so the thread has nothing new to begin. The exit
        // signal comes before notify, so that a sleeping thread wakes to find it set.
        cancel();
        signalThreadShouldExit();
        notify();
        // Cancelled reading stops within a block; only opening an MP3 file, which counts its
        // frames, cannot be cut short.
        stopThread (-1);
    }

    /** Reads the files of a take, numbered by the view, in place of any other; a file whose
        overview is known is read only if it has changed since. */
    void read (int take, const std::array<juce::File, 2>& files, std::array<std::optional<Known>, 2> known)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            // The job and the flag change under one lock, as they do in run. The flag thus stops
            // the job in hand, and is lowered again in the same step that picks up this one.
            pending = Job { take, files, std::move (known) };
            cancelled = true;
        }

        // If the thread is not waiting yet, the notification is kept and its next wait returns at
        // once, so a job is not left lying.
        notify();
    }

    /** Stops reading, and forgets any take waiting to be read. */
    void cancel()
    {
        const std::lock_guard<std::mutex> guard (lock);
        pending.reset();
        cancelled = true;
    }

    /** The results ready since the last call. */
    std::vector<Result> takeResults()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return std::exchange (results, {});
    }

    /** How far the reading of a lane has got, 0 to 1; 0 for a lane not being read. */
    float getProgress (int lane) const noexcept { return lane == laneInHand ? progress.load() : 0.0f; }

private:
    struct Job
    {
        int take;
        std::array<juce::File, 2> files;
        std::array<std::optional<Known>, 2> known;
    };

    void run() override
    {
        ov::lowerThisThreadsPriority();

        while (! threadShouldExit())
        {
            std::optional<Job> job;

            {
                const std::lock_guard<std::mutex> guard (lock);
                // Taking the job and lowering the flag are one step under the lock. Were the flag
                // lowered later, a request arriving in between would lose its cancellation, and
                // the old take would be read to its end first.
                job = std::exchange (pending, std::nullopt);
                cancelled = false;
            }

            if (! job.has_value())
            {
                // Sleeps until read or the destructor notifies. A notification whose job was
                // already taken costs one more empty pass.
                wait (-1);
                continue;
            }

            // The flag is checked between lanes too, so a cancelled job does not go on to its
            // second file. An empty file means that the lane has nothing to read.
            for (size_t lane = 0; lane < 2 && ! cancelled; ++lane)
                if (job->files[lane] != juce::File())
                    readLane (job->take, (int) lane, job->files[lane], job->known[lane]);

            laneInHand = -1;
        }
    }

    void readLane (int take, int lane, const juce::File& file, const std::optional<Known>& known)
    {
        // Taken before the reading starts: if the file changes meanwhile, the stored stamp is the
        // older one, and the next showTake finds a difference and reads it again.
        const Stamp stamp { file.getSize(), file.getLastModificationTime() };

        if (known.has_value() && known->stamp == stamp)
        {
            // Posted although nothing was read, so that the lane receives the same kind of answer
            // as after a reading.
            post ({ take, lane, Lane::State::shown, known->overview, stamp, {} });
            return;
        }

        // The file shown has changed. This empties the lane and puts it back to reading, so the
        // old waveform does not stand for the new content.
        if (known.has_value())
            post ({ take, lane, Lane::State::reading, {}, {}, {} });

        Result result { take, lane, Lane::State::shown, {}, stamp, {} };
        // Reset before the lane is named; the other way round, the view could briefly show the
        // previous lane's final percentage for this one.
        progress = 0.0f;
        laneInHand = lane;

        try
        {
            result.overview = computeTakeOverview (file, overviewColumns, progress, cancelled);
        }
        catch (const levelling::Cancelled&)
        {
            // Nothing is posted: the job was replaced or dropped, and a partial overview is of no
            // use.
            return;
        }
        catch (const levelling::FileError& error)
        {
            const juce::String message (error.what());
            result.state = Lane::State::failed;
            // The message stands alone in the lane, so it gets a capital letter: "cannot open"
            // becomes "Cannot open".
            result.error = message.substring (0, 1).toUpperCase() + message.substring (1);
        }

        post (std::move (result));
    }

    void post (Result result)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            results.push_back (std::move (result));
        }

        // Several triggers may merge into one callback, which is why handleAsyncUpdate takes all
        // the results waiting.
        owner.triggerAsyncUpdate();
    }

    juce::AsyncUpdater& owner;
    std::mutex lock; // held only to hand over jobs and results, never while reading
    std::optional<Job> pending;
    std::vector<Result> results;
    std::atomic<bool> cancelled { false };
    std::atomic<float> progress { 0.0f };
    std::atomic<int> laneInHand { -1 };
};

//==============================================================================
OVWaveformView::OVWaveformView()
    : reader (std::make_unique<Reader> (static_cast<juce::AsyncUpdater&> (*this)))
{
}

OVWaveformView::~OVWaveformView()
{
    // Joins the thread while the rest of the view still exists, because it can trigger an update
    // until it ends.
    reader.reset();
}

void OVWaveformView::showTake (const juce::File& before, std::optional<double> beforeLufs, const juce::File& after, std::optional<double> afterLufs)
{
    const std::array<juce::File, 2> files { before, after };
    const std::array<std::optional<double>, 2> loudness { beforeLufs, afterLufs };
    std::array<std::optional<Reader::Known>, 2> known;

    for (size_t i = 0; i < 2; ++i)
    {
        auto& lane = lanes[i];
        const auto shownAlready = lane.state == Lane::State::shown && lane.file == files[i] && files[i] != juce::File();

        // A file shown already stays on screen while the reader looks whether it has changed.
        if (shownAlready)
            known[i] = Reader::Known { lane.stamp, lane.overview };
        else
            lane = { files[i], {}, files[i] == juce::File() ? Lane::State::none : Lane::State::reading, {}, {}, {} };

        // Set for a lane that stays on screen too, since the same file may come with a new
        // loudness.
        lane.lufs = loudness[i];
    }

    // Raised before the job is handed over, so that its results carry the number handleAsyncUpdate
    // compares with.
    ++currentTake;
    reader->read (currentTake, files, std::move (known));
    startTimerHz (progressRefreshHz);
    repaint();
}

void OVWaveformView::clear()
{
    reader->cancel();
    // Results already posted but not yet handled now have an old number, and cannot refill the
    // emptied lanes.
    ++currentTake;
    lanes = {};
    playheadLane = -1;
    stopTimer();
    repaint();
}

void OVWaveformView::setPlayhead (int lane, double seconds)
{
    lane = lane == 0 || lane == 1 ? lane : -1;

    // With no playhead before or after, a change of time alone needs no repaint.
    if (lane == playheadLane && (lane < 0 || seconds == playheadSeconds))
        return;

    // The lane the playhead leaves is repainted as well, or its line would stay there.
    for (const auto shown : { playheadLane, lane })
        if (shown >= 0)
            repaint (getLaneArea (shown));

    playheadLane = lane;
    playheadSeconds = seconds;
}

bool OVWaveformView::isReading() const noexcept
{
    return lanes[0].state == Lane::State::reading || lanes[1].state == Lane::State::reading;
}

void OVWaveformView::handleAsyncUpdate()
{
    for (auto& result : reader->takeResults())
    {
        // Left over from a take that is no longer shown.
        if (result.take != currentTake)
            continue;

        auto& lane = lanes[(size_t) result.lane];
        lane.state = result.state;
        lane.overview = std::move (result.overview);
        lane.stamp = result.stamp;
        lane.error = result.error;
    }

    if (! isReading())
        stopTimer();

    repaint();
}

void OVWaveformView::timerCallback()
{
    // The reading's percentage.
    repaint();
}

juce::String OVWaveformView::getLaneMessage (int index) const
{
    const auto& lane = lanes[(size_t) index];

    // A lane still waiting for its turn reads 0 %, because the reader reports progress just for
    // the lane in hand.
    if (lane.state == Lane::State::reading)
        return juce::String (juce::CharPointer_UTF8 ("Measuring\xe2\x80\xa6 ")) + juce::String (juce::roundToInt (reader->getProgress (index) * 100.0f)) + " %";

    if (lane.state == Lane::State::failed)
        return lane.error;

    // Said for the After lane when the Before lane has a file; with no take at all both lanes stay
    // blank.
    if (lane.state == Lane::State::none && index == 1 && lanes[0].state != Lane::State::none)
        return "Not levelled yet";

    return {};
}

//==============================================================================
juce::Rectangle<int> OVWaveformView::getLaneArea (int lane) const
{
    // A height of 208 gives two lanes of 100, the second starting at 108. With 209 the odd pixel
    // goes to the gap, since the second lane is placed from the bottom.
    const auto height = (getHeight() - laneGap) / 2;
    return { 0, lane == 0 ? 0 : getHeight() - height, getWidth(), height };
}

juce::Rectangle<int> OVWaveformView::getWaveformArea (int lane) const
{
    return getLaneArea (lane).withTrimmedTop (headerHeight);
}

void OVWaveformView::paint (juce::Graphics& g)
{
    for (int lane = 0; lane < 2; ++lane)
        paintLane (g, lane);
}

void OVWaveformView::paintLane (juce::Graphics& g, int index) const
{
    const auto& lane = lanes[(size_t) index];
    const auto header = getLaneArea (index).withHeight (headerHeight).reduced (textInset, 0);
    const auto area = getWaveformArea (index);

    g.setColour (ov::LABEL);
    g.setFont (ov::makeFont ("Arial", nameHeight, juce::Font::bold));
    g.drawText (laneNames[index], header, juce::Justification::centredLeft, false);

    // A loudness that is missing or not finite, such as minus infinity, gets no figure.
    if (lane.lufs.has_value() && std::isfinite (*lane.lufs))
    {
        g.setColour (ov::WAVE_LOUDNESS);
        g.setFont (ov::makeFont ("Arial", readingHeight, juce::Font::plain));
        g.drawText (juce::String (*lane.lufs, 1) + " LUFS", header, juce::Justification::centredRight, false);
    }

    g.setColour (ov::WAVE_WELL);
    g.fillRoundedRectangle (area.toFloat(), wellCorner);

    if (lane.state == Lane::State::shown)
    {
        paintWaveform (g, index, area);
        return;
    }

    const auto message = getLaneMessage (index);

    g.setColour (lane.state == Lane::State::failed ? ov::LABEL : ov::LABEL_DIM);
    g.setFont (ov::makeFont ("Arial", messageHeight, juce::Font::plain));
    g.drawText (message, area.reduced (textInset, 0), juce::Justification::centred, true);
}

void OVWaveformView::paintWaveform (juce::Graphics& g, int index, juce::Rectangle<int> area) const
{
    const auto& lane = lanes[(size_t) index];
    const auto& overview = lane.overview;
    const auto columns = (int) overview.maximum.size();
    const auto width = area.getWidth();
    const auto middle = (float) area.getY() + (float) area.getHeight() * 0.5f;
    const auto halfHeight = (float) area.getHeight() * 0.5f;

    g.setColour (ov::WAVE_AXIS);
    g.fillRect ((float) area.getX(), std::floor (middle), (float) width, 1.0f);

    // Each pixel column shows the lowest and highest sample of the overview's columns under it;
    // a column of silence is a line one pixel high.
    g.setColour (ov::WAVE);

    for (int x = 0; x < width && columns > 0; ++x)
    {
        // With 1000 columns on 400 pixels, pixel 3 starts at 3000 / 400 = 7 and ends before 4000 /
        // 400 = 10, so it covers columns 7 to 9. With 100 columns both divisions can give the same
        // number, and taking at least one column repeats it over several pixels.
        const auto first = x * columns / width;
        const auto end = std::max (first + 1, (x + 1) * columns / width);
        auto low = overview.minimum[(size_t) first], high = overview.maximum[(size_t) first];

        for (auto c = first + 1; c < end; ++c)
        {
            low = std::min (low, overview.minimum[(size_t) c]);
            high = std::max (high, overview.maximum[(size_t) c]);
        }

        // Screen y grows downwards, so the highest sample gives the top. With the middle at 100
        // and half the height 50, samples from -0.2 to 0.5 fill 75 to 110.
        const auto top = middle - high * halfHeight, bottom = middle - low * halfHeight;
        g.fillRect ((float) (area.getX() + x), top, 1.0f, std::max (1.0f, bottom - top));
    }

    // A level above full scale would put its lines outside the well, so none are drawn.
    if (lane.lufs.has_value() && std::isfinite (*lane.lufs) && levelOf (*lane.lufs) <= 1.0f)
    {
        const auto offset = levelOf (*lane.lufs) * halfHeight;
        g.setColour (ov::WAVE_LOUDNESS);

        // On whole rows, so that the lines stay sharp.
        for (const auto y : { middle - offset, middle + offset })
            g.fillRect ((float) area.getX(), std::round (y), (float) width, 1.0f);
    }

    // An overview without a length has no place for the playhead, and the test also prevents a
    // division by zero.
    if (playheadLane == index && overview.seconds > 0.0)
    {
        // At 30 of 120 seconds on 400 pixels the line is centred 100 pixels from the left; times
        // outside the take stop at its edges.
        const auto x = (float) area.getX() + (float) width * (float) juce::jlimit (0.0, 1.0, playheadSeconds / overview.seconds);
        g.setColour (ov::PLAYHEAD);
        g.fillRect (x - (float) playheadWidth * 0.5f, (float) area.getY(), (float) playheadWidth, (float) area.getHeight());
    }
}

void OVWaveformView::mouseDown (const juce::MouseEvent& event)
{
    for (int index = 0; index < 2; ++index)
    {
        const auto& lane = lanes[(size_t) index];
        const auto area = getWaveformArea (index);

        // The whole lane takes clicks, its header included, but just while its waveform is shown.
        // The width test guards the division below.
        if (! getLaneArea (index).contains (event.getPosition()) || lane.state != Lane::State::shown || area.getWidth() <= 0)
            continue;

        const auto share = juce::jlimit (0.0, 1.0, (double) (event.position.x - (float) area.getX()) / (double) area.getWidth());

        // A click a quarter of the way along a take of 240 seconds asks to play from 60.
        if (onPlayFrom != nullptr)
            onPlayFrom (index, share * lane.overview.seconds);
    }
}
