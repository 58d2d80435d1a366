#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

/** Marks the engine's stages over a run of samples. Each is compiled for AVX-512, for AVX2 and
    for any x86-64 processor, and the loader picks the widest that the processor runs. Their
    results do not depend on the choice: every operation is kept as written, none is fused into
    a multiply-add (the build turns contraction off for the engine). */
#if defined(__SANITIZE_THREAD__)
 // The loader runs the clones' resolvers before ThreadSanitizer's runtime is up, and the
 // instrumented resolvers crash: the thread-checking build keeps one plain version.
 #define VOLMIRA_RUN_STAGE
#else
 #define VOLMIRA_RUN_STAGE __attribute__ ((target_clones ("avx512f", "avx2", "default")))
#endif

/** Volmira's audio processor: a look-ahead, stereo-linked upward compressor followed by a soft
    clipper and an output volume, with three live meter readings for the editor. */
class VolmiraProcessor : public juce::AudioProcessor
{
public:
    VolmiraProcessor();
    ~VolmiraProcessor() override = default;

    const juce::String getName() const override;

    void prepareToPlay (double newSampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** The host's bypass: the engine keeps running, and the output fades to the input delayed
        by the reported latency, so that a bypassed track stays in time with the others. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Brings changed parameter values into the engine; recomputes derived values only for
        parameters whose bit pattern changed since the last call. */
    void pushParamsToDSP();

    /** What a parameter document's root element makes of it: a list of parameter values (the
        root is exactly "Parameters"), a whole state to restore (the same name in other letter
        case; the state restore takes both), or nothing. */
    enum class DocumentKind
    {
        parameterList,
        wholeState,
        foreign
    };

    static DocumentKind classifyDocument (const juce::XmlElement& root);

    /** The four parameters and their state tree ("Parameters" with one "PARAM" per parameter). */
    juce::AudioProcessorValueTreeState apvts;

private:
    friend struct VolmiraProcessorProbe; // read-only access for the engine tests

    void updateCoefficients();
    void keepCurrentValuesWhereNotGiven (juce::ValueTree& restored) const;
    void process (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;

    /** A run of samples on its way through the stages. The scalar recurrences (filter, envelope,
        boost smoothing, peak holds) fill its arrays one sample after another; the logarithms,
        powers, gain curve and clipper work on them as whole arrays; the meter stage publishes
        the readings sample by sample. */
    struct Run
    {
        static constexpr int capacity = 64;
        int count = 0;

        float delayedLeft[capacity], delayedRight[capacity];
        float dryLeft[capacity], dryRight[capacity]; // the input before the input gain, delayed alike
        float inputPeak[capacity], outputPeak[capacity];
        double envelope[capacity], levelDb[capacity];
        double targetBoostDb[capacity], boostDb[capacity], boostGain[capacity];

        // The meter readings of each sample.
        float inputLevelDb[capacity], boostReading[capacity], outputLevelDb[capacity];
    };

    VOLMIRA_RUN_STAGE void runDetector (const float* left, const float* right, float inputGain, Run& run) noexcept;
    VOLMIRA_RUN_STAGE void findTargetBoosts (Run& run) const noexcept;
    VOLMIRA_RUN_STAGE void smoothBoosts (Run& run) noexcept;
    VOLMIRA_RUN_STAGE void applyBoost (float* left, float* right, Run& run) noexcept;
    void publishMeters (const Run& run) noexcept;
    void mixWithDry (float* const* channels, int numChannels, int start, const Run& run, float outputGain, bool bypassed) noexcept;
    float nextBypassMix (bool bypassed) noexcept;

    /** A one-pole smoothing coefficient c, with 1 - c worked out once rather than in every
        step, where it would lengthen the recurrence. */
    struct Smoothing
    {
        double coeff, complement;

        /** c x from + (1 - c) x to. */
        double step (double from, double to) const noexcept { return coeff * from + complement * to; }
    };

    struct BoostSmoothing
    {
        Smoothing attack, release, midRelease, fastRelease;
    };

    static float readInputSample (const float* channel, int index) noexcept;
    static float softClip (float x) noexcept;
    static float holdPeak (float peak, float level) noexcept;
    static void peaksToDecibels (const float* peaks, float* decibels, int count) noexcept;
    static Smoothing smoothingFor (double coeff) noexcept;
    static float highPass (float& previousOut, float& previousIn, float x, double coeff) noexcept;
    static float followEnvelope (float envelopeNow, float detectorInput, Smoothing attack, Smoothing release) noexcept;
    double targetBoostDb (double levelDb, double slope) const noexcept;
    static double smoothBoost (double boostNowDb, double targetDb, const BoostSmoothing& smoothing) noexcept;

    // Each delay line holds a power-of-two number of samples, so that its index wraps with a mask;
    // the look-ahead, and with it the reported latency, is at most one sample less.
    static constexpr int delayLineLength = 8192;
    static_assert (juce::isPowerOfTwo (delayLineLength));
    static constexpr int delayIndexMask = delayLineLength - 1;

    // The engine computes in double precision and rounds to single precision where a value is
    // kept as a float anyway: the envelope after each step, so that it follows the same path
    // whatever the compiler keeps in registers; the high-pass output, the gain that multiplies
    // the samples and the meter readings, because audio and readings are floats.
    double sampleRate = 44100.0;
    double delaySize = delayLineLength;
    std::vector<float> delayL, delayR;
    int writePos = 0;

    double lookaheadMs = 10.0;
    double sensitivityValue = 5.0;
    float inputGainDb = 0.0f;

    double lookaheadSamples = 0.0;
    double thresholdDb = 0.0;
    double ratio = 1.0;
    double makeupGain = 1.0;
    double kneeStartDb = 0.0;
    double hpCoeff = 0.0;
    double attackCoeff = 0.0;
    double releaseCoeff = 0.0;
    double releaseMidCoeff = 0.0;
    double releaseFastCoeff = 0.0;

    double envelope = 0.0;
    double boostGain = 1.0;
    double currentBoostDb = 0.0;
    float hpPrevOut[2] = { 0.0f, 0.0f };
    float hpPrevIn[2] = { 0.0f, 0.0f };

public:
    /** Meter readings in dB, written once per sample by the audio thread: the input and output
        peak-hold levels of the louder channel (floor -96) and the boost without make-up. */
    std::atomic<float> boostDb { 0.0f };
    std::atomic<float> inputLevelDb { -96.0f };
    std::atomic<float> outputLevelDb { -96.0f };

private:
    float inputPeak = 0.0f;
    float outputPeak = 0.0f;

    std::atomic<float>* lookaheadParam = nullptr;
    std::atomic<float>* sensitivityParam = nullptr;
    std::atomic<float>* inputGainParam = nullptr;
    std::atomic<float>* outputVolumeParam = nullptr;

    float lastLookahead = 0.0f;
    float lastSensitivity = 0.0f;
    float lastInputGain = 0.0f;

    float outputVolumeDb = 0.0f; // the last finite value of outputVolume

    // The host's bypass crossfades between the processed and the delayed dry audio.
    std::vector<float> dryL, dryR;
    float bypassMix = 0.0f; // 0 = processed, 1 = dry
    float bypassMixStep = 0.0f;

    /** Tells the host about a latency that the audio thread has published. Telling it on the
        audio thread would post a message there, which locks and may allocate. */
    struct LatencyReporter : private juce::Timer
    {
        explicit LatencyReporter (VolmiraProcessor& p);
        ~LatencyReporter() override;
        void timerCallback() override;

        VolmiraProcessor& processor;
        std::atomic<int> latency { 0 };
    };

    // Declared last, so that its timer stops before anything it reads goes.
    LatencyReporter latencyReporter { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolmiraProcessor)
};
