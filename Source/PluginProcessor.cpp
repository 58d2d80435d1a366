#include "PluginProcessor.h"

#include "state/OVBoundedXml.h"
#include "engine/vector/OVVectorMath.h"
#include "PluginEditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr double twoPiTimes150Hz = 942.4777960769379;
constexpr float meterFloorDb = -96.0f;
constexpr double levelFloorDb = -140.0;
constexpr double kneeWidthDb = 6.0;
constexpr double bypassFadeSeconds = 0.01;
constexpr int latencyReportIntervalMs = 20;

const juce::Identifier stateType { "Parameters" };
constexpr juce::uint32 stateBlobMagic = 0x21324356;
constexpr int stateBlobHeaderBytes = 8;

/** A float parameter whose text entry ignores text that reads as NaN, such as "nan": the
    parameter keeps its value, and a knob's value box shows it again. Infinite and out-of-range
    numbers clamp to the range as usual. */
class TextGuardedParameter final : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;

private:
    float getValueForText (const juce::String& text) const override
    {
        const auto typed = (float) ov::readNumber (text);
        return convertTo0to1 (std::isnan (typed) ? get() : typed);
    }
};

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    auto makeParameter = [] (const char* id, const char* name, float min, float max, float step,
                             float defaultValue, const char* label)
    {
        auto attributes = juce::AudioParameterFloatAttributes();

        if (*label != 0)
            attributes = attributes.withLabel (label);

        return std::make_unique<TextGuardedParameter> (juce::ParameterID { id, 0 },
                                                            name,
                                                            juce::NormalisableRange<float> (min, max, step, 1.0f),
                                                            defaultValue,
                                                            attributes);
    };

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
    parameters.push_back (makeParameter ("lookahead", "Lookahead (ms)", 5.0f, 10.0f, 0.5f, 10.0f, " ms"));
    parameters.push_back (makeParameter ("sensitivity", "Sensitivity", 1.0f, 10.0f, 1.0f, 5.0f, ""));
    parameters.push_back (makeParameter ("inputGain", "Input Gain (dB)", -18.0f, 0.0f, 0.5f, 0.0f, " dB"));
    parameters.push_back (makeParameter ("outputVolume", "Output Volume (dB)", -24.0f, 12.0f, 0.1f, 0.0f, " dB"));
    return { parameters.begin(), parameters.end() };
}

bool sameBits (float a, float b) noexcept
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

// Unlike juce::Decibels::gainToDecibels, every gain up to 1e-7 (-140 dB) reads as the floor.
double gainToDecibels (double gain, double floorDb) noexcept
{
    return gain > 1e-7 ? 20.0 * std::log10 (gain) : floorDb;
}
} // namespace

VolmiraProcessor::VolmiraProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, stateType, createParameterLayout())
{
    lookaheadParam = apvts.getRawParameterValue ("lookahead");
    sensitivityParam = apvts.getRawParameterValue ("sensitivity");
    inputGainParam = apvts.getRawParameterValue ("inputGain");
    outputVolumeParam = apvts.getRawParameterValue ("outputVolume");
}

const juce::String VolmiraProcessor::getName() const { return "Volmira"; }

void VolmiraProcessor::releaseResources() {}

double VolmiraProcessor::getTailLengthSeconds() const { return 0.0; }
bool VolmiraProcessor::acceptsMidi() const { return false; }
bool VolmiraProcessor::producesMidi() const { return false; }
bool VolmiraProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* VolmiraProcessor::createEditor() { return new VolmiraEditor (*this); }
bool VolmiraProcessor::hasEditor() const { return true; }

int VolmiraProcessor::getNumPrograms() { return 1; }
int VolmiraProcessor::getCurrentProgram() { return 0; }
void VolmiraProcessor::setCurrentProgram (int) {}
const juce::String VolmiraProcessor::getProgramName (int) { return "Default"; }
void VolmiraProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void VolmiraProcessor::updateCoefficients()
{
    lookaheadSamples = std::max (1.0, std::min (std::floor (lookaheadMs * 0.001 * sampleRate), delaySize - 1.0));

    const auto h = (sensitivityValue - 1.0) / 9.0;
    thresholdDb = h * 12.0 - 24.0;
    ratio = h * 3.0 + 2.0;
    makeupGain = juce::Decibels::decibelsToGain (h * 5.0 + 1.0);
    kneeStartDb = thresholdDb - kneeWidthDb;

    hpCoeff = std::exp (-twoPiTimes150Hz / sampleRate);
    attackCoeff = std::exp (-1.0 / (0.04 * sampleRate));
    releaseCoeff = std::exp (-1.0 / (sampleRate * 0.35));
    releaseMidCoeff = std::exp (-1.0 / (sampleRate * 0.15));
    releaseFastCoeff = std::exp (-1.0 / (sampleRate * 0.03));

    bypassMixStep = (float) (1.0 / (bypassFadeSeconds * sampleRate));
}

void VolmiraProcessor::pushParamsToDSP()
{
    const auto lookahead = lookaheadParam->load();
    const auto sensitivity = sensitivityParam->load();
    const auto inputGain = inputGainParam->load();

    // A value that is not finite is not taken: the engine carries on with the last one.
    if (std::isfinite (lookahead) && ! sameBits (lookahead, lastLookahead))
    {
        lookaheadMs = (double) lookahead;
        updateCoefficients();
        lastLookahead = lookahead;
    }

    if (std::isfinite (sensitivity) && ! sameBits (sensitivity, lastSensitivity))
    {
        sensitivityValue = (double) sensitivity;
        updateCoefficients();
        lastSensitivity = sensitivity;
    }

    if (std::isfinite (inputGain) && ! sameBits (inputGain, lastInputGain))
    {
        inputGainDb = inputGain;
        lastInputGain = inputGain;
    }
}

void VolmiraProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    for (auto* line : { &delayL, &delayR, &dryL, &dryR })
        line->assign ((size_t) delayLineLength, 0.0f);
    writePos = 0;
    inputPeak = outputPeak = 0.0f;
    hpPrevOut[0] = hpPrevOut[1] = 0.0f;
    hpPrevIn[0] = hpPrevIn[1] = 0.0f;

    updateCoefficients();

    // Start as if a signal 12 dB under the threshold were already playing.
    envelope = (double) (float) juce::Decibels::decibelsToGain (thresholdDb - 12.0);
    const auto startLevelDb = gainToDecibels (envelope, levelFloorDb);
    currentBoostDb = (1.0 - 1.0 / ratio) * (thresholdDb - startLevelDb);
    boostGain = juce::Decibels::decibelsToGain (currentBoostDb);

    pushParamsToDSP();

    // Preparing is not real-time work, and a host reads the latency as soon as it returns.
    latencyReporter.latency.store ((int) lookaheadSamples);
    setLatencySamples ((int) lookaheadSamples);
}

VolmiraProcessor::LatencyReporter::LatencyReporter (VolmiraProcessor& p) : processor (p)
{
    startTimer (latencyReportIntervalMs);
}

VolmiraProcessor::LatencyReporter::~LatencyReporter() { stopTimer(); }

void VolmiraProcessor::LatencyReporter::timerCallback()
{
    const auto published = latency.load();

    if (published > 0 && published != processor.getLatencySamples())
        processor.setLatencySamples (published);
}

//==============================================================================
float VolmiraProcessor::readInputSample (const float* channel, int index) noexcept
{
    // A NaN or infinity would poison the delay line, filters and envelope for good.
    const auto x = channel[index];
    return std::isfinite (x) ? x : 0.0f;
}

float VolmiraProcessor::softClip (float x) noexcept
{
    // x / (|x| + 1) tends to +-1; an overflowed product would make it inf / inf. Bounded to the
    // largest float first, an infinity gives exactly +-1 and every finite x is left as it is.
    constexpr auto largest = std::numeric_limits<float>::max();
    const auto bounded = juce::jlimit (-largest, largest, x);
    return bounded / (std::abs (bounded) + 1.0f);
}

float VolmiraProcessor::holdPeak (float peak, float level) noexcept
{
    return level > peak ? level : peak * 0.9999f;
}

void VolmiraProcessor::peaksToDecibels (const float* peaks, float* decibels, int count) noexcept
{
    // Peaks at or under the floor take the logarithm of one instead, and the floor afterwards:
    // the vector logarithm is slow on zeros and denormals.
    constexpr auto floorPeak = 1e-7f;

    for (int i = 0; i < count; ++i)
        decibels[i] = peaks[i] > floorPeak ? peaks[i] : 1.0f;

    OVVectorMath::log10 (decibels, decibels, count);

    for (int i = 0; i < count; ++i)
        decibels[i] = peaks[i] > floorPeak ? 20.0f * decibels[i] : meterFloorDb;
}

VolmiraProcessor::Smoothing VolmiraProcessor::smoothingFor (double coeff) noexcept
{
    return { coeff, 1.0 - coeff };
}

float VolmiraProcessor::highPass (float& previousOut, float& previousIn, float x, double coeff) noexcept
{
    auto y = (previousOut + x) - previousIn;
    y = (float) (coeff * (double) y);
    previousOut = y;
    previousIn = x;
    return y;
}

float VolmiraProcessor::followEnvelope (float envelopeNow, float detectorInput, Smoothing attack, Smoothing release) noexcept
{
    // The envelope is held in single precision, so comparing the floats is comparing the doubles.
    // Rising and falling alternate with every wave of the input: the coefficients are chosen
    // without a branch, which would be mispredicted half the time.
    const auto rising = detectorInput > envelopeNow;
    const Smoothing smoothing { rising ? attack.coeff : release.coeff, rising ? attack.complement : release.complement };
    return (float) smoothing.step ((double) envelopeNow, (double) detectorInput);
}

double VolmiraProcessor::targetBoostDb (double levelDb, double slope) const noexcept
{
    // Every branch of the curve is evaluated and one is chosen, so that a run of levels goes
    // through the same vector instructions.
    const auto weight = std::max (0.0, std::min ((levelDb + 50.0) / 20.0, 1.0));
    const auto d = thresholdDb - levelDb;
    const auto inKnee = weight * (slope * d * (d / kneeWidthDb) * (d / kneeWidthDb));
    const auto belowKnee = weight * (d * slope);
    const auto boost = levelDb >= kneeStartDb ? inKnee : belowKnee;
    return levelDb >= thresholdDb ? 0.0 : boost;
}

double VolmiraProcessor::smoothBoost (double boostNowDb, double targetDb, const BoostSmoothing& smoothing) noexcept
{
    if (targetDb > boostNowDb)
        return smoothing.attack.step (boostNowDb, targetDb);

    const auto drop = boostNowDb - targetDb;

    if (drop > 15.0)
        return smoothing.fastRelease.step (boostNowDb, targetDb);

    if (drop > 6.0)
        return smoothing.midRelease.step (boostNowDb, targetDb);

    return smoothing.release.step (boostNowDb, targetDb);
}

VOLMIRA_RUN_STAGE void VolmiraProcessor::runDetector (const float* left, const float* right, float inputGain, Run& run) noexcept
{
    // The recurrences run on local copies of the state: kept in members, each step would go
    // through memory, as the arrays written here might overlap them.
    const auto delayOffset = (int) lookaheadSamples;
    const auto attack = smoothingFor (attackCoeff);
    const auto release = smoothingFor (releaseCoeff);
    auto position = writePos;
    auto peak = inputPeak;
    auto level = (float) envelope;
    float previousOut[2] = { hpPrevOut[0], hpPrevOut[1] };
    float previousIn[2] = { hpPrevIn[0], hpPrevIn[1] };

    for (int i = 0; i < run.count; ++i)
    {
        const auto dryLeft = readInputSample (left, i);
        const auto dryRight = readInputSample (right, i);
        const auto xL = dryLeft * inputGain;
        const auto xR = dryRight * inputGain;

        peak = holdPeak (peak, std::max (std::abs (xL), std::abs (xR)));

        delayL[(size_t) position] = xL;
        delayR[(size_t) position] = xR;
        dryL[(size_t) position] = dryLeft;
        dryR[(size_t) position] = dryRight;

        auto readPos = position - delayOffset;
        if (readPos < 0)
            readPos += delayLineLength;

        // The side chain sees the undelayed input, so the gain moves ahead of the audio it acts on.
        const auto yL = highPass (previousOut[0], previousIn[0], xL, hpCoeff);
        const auto yR = highPass (previousOut[1], previousIn[1], xR, hpCoeff);
        level = followEnvelope (level, std::max (std::abs (yL), std::abs (yR)), attack, release);

        const auto delayed = (size_t) readPos;
        run.delayedLeft[i] = delayL[delayed];
        run.delayedRight[i] = delayR[delayed];
        run.dryLeft[i] = dryL[delayed];
        run.dryRight[i] = dryR[delayed];
        run.inputPeak[i] = peak;
        run.envelope[i] = level;
        position = (position + 1) & delayIndexMask;

        // Finite samples near the largest float can still overflow the filter's sums, and the
        // envelope follows them to infinity in the same sample. A detector that has run off
        // starts again from silence at the next sample rather than staying stuck there.
        if (! std::isfinite (level))
        {
            level = 0.0f;
            previousOut[0] = previousOut[1] = 0.0f;
            previousIn[0] = previousIn[1] = 0.0f;
        }
    }

    writePos = position;
    inputPeak = peak;
    envelope = level;
    std::copy (previousOut, previousOut + 2, hpPrevOut);
    std::copy (previousIn, previousIn + 2, hpPrevIn);

    peaksToDecibels (run.inputPeak, run.inputLevelDb, run.count);
}

VOLMIRA_RUN_STAGE void VolmiraProcessor::findTargetBoosts (Run& run) const noexcept
{
    // As for the peaks, an envelope at or under the floor takes the logarithm of one.
    constexpr auto floorGain = 1e-7;

    for (int i = 0; i < run.count; ++i)
        run.levelDb[i] = run.envelope[i] > floorGain ? run.envelope[i] : 1.0;

    OVVectorMath::log10 (run.levelDb, run.levelDb, run.count);

    const auto slope = 1.0 - 1.0 / ratio; // of the gain curve below the knee

    for (int i = 0; i < run.count; ++i)
    {
        run.levelDb[i] = run.envelope[i] > floorGain ? 20.0 * run.levelDb[i] : levelFloorDb;
        run.targetBoostDb[i] = targetBoostDb (run.levelDb[i], slope);
    }
}

VOLMIRA_RUN_STAGE void VolmiraProcessor::smoothBoosts (Run& run) noexcept
{
    const BoostSmoothing smoothing { smoothingFor (attackCoeff), smoothingFor (releaseCoeff), smoothingFor (releaseMidCoeff), smoothingFor (releaseFastCoeff) };
    auto boostNow = currentBoostDb;

    for (int i = 0; i < run.count; ++i)
    {
        boostNow = smoothBoost (boostNow, run.targetBoostDb[i], smoothing);
        run.boostDb[i] = boostNow;
    }

    currentBoostDb = boostNow;

    // 20 log10 (10^(b / 20)) is b: the reading is the boost itself, never below 0 dB.
    for (int i = 0; i < run.count; ++i)
        run.boostReading[i] = (float) std::max (run.boostDb[i], 0.0);
}

VOLMIRA_RUN_STAGE void VolmiraProcessor::applyBoost (float* left, float* right, Run& run) noexcept
{
    for (int i = 0; i < run.count; ++i)
        run.boostGain[i] = run.boostDb[i] * 0.05;

    OVVectorMath::exp10 (run.boostGain, run.boostGain, run.count);

    for (int i = 0; i < run.count; ++i)
    {
        const auto gain = (float) (makeupGain * run.boostGain[i]);
        const auto outL = softClip (run.delayedLeft[i] * gain);
        const auto outR = softClip (run.delayedRight[i] * gain);
        left[i] = outL;
        right[i] = outR;
        run.outputPeak[i] = std::max (std::abs (outL), std::abs (outR));
    }

    boostGain = run.boostGain[run.count - 1];

    auto peak = outputPeak;

    for (int i = 0; i < run.count; ++i)
    {
        peak = holdPeak (peak, run.outputPeak[i]);
        run.outputPeak[i] = peak;
    }

    outputPeak = peak;
    peaksToDecibels (run.outputPeak, run.outputLevelDb, run.count);
}

void VolmiraProcessor::publishMeters (const Run& run) noexcept
{
    // Each store is a full memory barrier: back to back, they wait for pending writes once.
    for (int i = 0; i < run.count; ++i)
    {
        inputLevelDb.store (run.inputLevelDb[i]);
        boostDb.store (run.boostReading[i]);
        outputLevelDb.store (run.outputLevelDb[i]);
    }
}

float VolmiraProcessor::nextBypassMix (bool bypassed) noexcept
{
    bypassMix = bypassed ? juce::jmin (1.0f, bypassMix + bypassMixStep) : juce::jmax (0.0f, bypassMix - bypassMixStep);
    return bypassMix;
}

void VolmiraProcessor::mixWithDry (float* const* channels, int numChannels, int start, const Run& run, float outputGain, bool bypassed) noexcept
{
    auto* left = channels[0] + start;
    auto* right = numChannels > 1 ? channels[1] + start : left;

    for (int i = 0; i < run.count; ++i)
    {
        const auto dry = nextBypassMix (bypassed);
        const auto wet = (1.0f - dry) * outputGain;
        // Both are read before either is written: a mono buffer's left and right are one channel.
        const auto mixedLeft = left[i] * wet + run.dryLeft[i] * dry;
        const auto mixedRight = right[i] * wet + run.dryRight[i] * dry;
        left[i] = mixedLeft;
        right[i] = mixedRight;

        // Further channels are not delayed in either state; they only fade their volume.
        for (int channel = 2; channel < numChannels; ++channel)
            channels[channel][start + i] *= wet + dry;
    }
}

void VolmiraProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, false);
}

void VolmiraProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, true);
}

void VolmiraProcessor::process (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    pushParamsToDSP();
    latencyReporter.latency.store ((int) lookaheadSamples, std::memory_order_relaxed);

    if (const auto volume = outputVolumeParam->load(); std::isfinite (volume))
        outputVolumeDb = volume;

    // Before the first prepareToPlay there are no delay lines: the audio passes untouched.
    if (delayL.empty())
        return;

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    if (numChannels == 0)
        return;

    auto* const* channels = buffer.getArrayOfWritePointers();
    auto* left = channels[0];
    auto* right = numChannels > 1 ? channels[1] : left;
    const auto outputGain = std::pow (10.0f, outputVolumeDb / 20.0f);
    const auto crossfading = bypassed || bypassMix > 0.0f;

    if (numSamples > 0)
    {
        const auto inputGain = (float) juce::Decibels::decibelsToGain ((double) inputGainDb);

        // The stages take a run of samples at a time: the recurrences run sample by sample, the
        // logarithms and powers between them over the whole run.
        Run run;

        for (int start = 0; start < numSamples; start += Run::capacity)
        {
            run.count = std::min (Run::capacity, numSamples - start);
            runDetector (left + start, right + start, inputGain, run);
            findTargetBoosts (run);
            smoothBoosts (run);
            applyBoost (left + start, right + start, run);
            publishMeters (run);

            if (crossfading)
                mixWithDry (channels, numChannels, start, run, outputGain, bypassed);
        }
    }

    if (! crossfading)
        buffer.applyGain (outputGain);
}

//==============================================================================
void VolmiraProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData.reset();

    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

VolmiraProcessor::DocumentKind VolmiraProcessor::classifyDocument (const juce::XmlElement& root)
{
    const auto& tag = root.getTagName();

    if (tag == stateType.toString())
        return DocumentKind::parameterList;

    return tag.equalsIgnoreCase (stateType.toString()) ? DocumentKind::wholeState : DocumentKind::foreign;
}

namespace
{
/** The XML inside a state blob (magic, length, text, zero byte), or null for a blob that is
    malformed, too large or too deeply nested. */
std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= stateBlobHeaderBytes || sizeInBytes > ov::maxDocumentBytes)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (juce::ByteOrder::littleEndianInt (bytes) != stateBlobMagic || length <= 0)
        return nullptr;

    const auto* text = bytes + stateBlobHeaderBytes;
    const auto available = (size_t) juce::jmin (sizeInBytes - stateBlobHeaderBytes, length);
    return ov::parseBoundedXml (juce::String::fromUTF8 (text, (int) strnlen (text, available)));
}

/** The tree a document restores, in the form that the next save writes: an attribute that an
    element repeats keeps the one value that the saved XML holds, so that a saved state restores
    exactly what this restore set. */
juce::ValueTree readStateTree (const juce::XmlElement& xml)
{
    const auto asSaved = juce::ValueTree::fromXml (xml).createXml();
    return asSaved != nullptr ? juce::ValueTree::fromXml (*asSaved) : juce::ValueTree();
}

/** True when the tree, saved as a state blob, would be small enough to be read back: the text
    of other elements and attributes grows when it is written again with escaped characters. */
bool fitsInStateBlob (const juce::ValueTree& tree)
{
    const auto xml = tree.createXml();

    if (xml == nullptr)
        return false;

    const auto textBytes = xml->toString (juce::XmlElement::TextFormat().singleLine()).getNumBytesAsUTF8();
    return textBytes + (size_t) stateBlobHeaderBytes + 1 <= (size_t) ov::maxDocumentBytes;
}
} // namespace

void VolmiraProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readStateBlob (data, sizeInBytes);

    if (xml == nullptr || classifyDocument (*xml) == DocumentKind::foreign)
        return;

    auto restored = readStateTree (*xml);
    keepCurrentValuesWhereNotGiven (restored);

    // A state that could not be read back once saved is refused, like one too large to read.
    if (fitsInStateBlob (restored))
        apvts.replaceState (restored);
}

void VolmiraProcessor::keepCurrentValuesWhereNotGiven (juce::ValueTree& restored) const
{
    // A parameter's value text becomes a number here, once. A value that reads as NaN counts as
    // not given, and the parameter keeps its value.
    for (auto child : restored)
    {
        auto* current = apvts.getRawParameterValue (child.getProperty ("id").toString());
        auto* value = child.getPropertyPointer ("value");

        if (current != nullptr && value != nullptr && value->isString())
        {
            const auto number = ov::readNumber (value->toString());
            child.setProperty ("value", std::isnan (number) ? (double) current->load() : number, nullptr);
        }
    }

    // The parameter state would reset a parameter that the restored tree lacks to its default;
    // such a parameter keeps its current value instead, in a child appended in ID order.
    juce::StringArray missingIds;

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (! restored.getChildWithProperty ("id", ranged->paramID).isValid())
                missingIds.add (ranged->paramID);

    missingIds.sort (false);

    for (const auto& id : missingIds)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        child.setProperty ("value", (double) apvts.getRawParameterValue (id)->load(), nullptr);
        restored.appendChild (child, nullptr);
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VolmiraProcessor();
}
