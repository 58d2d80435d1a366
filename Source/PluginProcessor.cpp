#include "PluginProcessor.h"

#include "OVBoundedXml.h"
#include "PluginEditor.h"

#include <array>
#include <cmath>
#include <cstring>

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
    // x / (|x| + 1) tends to +-1; an overflowed product would make it inf / inf.
    return std::isinf (x) ? std::copysign (1.0f, x) : x / (std::abs (x) + 1.0f);
}

float VolmiraProcessor::holdPeak (float peak, float level) noexcept
{
    return level > peak ? level : peak * 0.9999f;
}

float VolmiraProcessor::peakToDb (float peak) noexcept
{
    return peak > 1e-7f ? 20.0f * std::log10 (peak) : meterFloorDb;
}

float VolmiraProcessor::highPass (int channel, float x) noexcept
{
    auto y = (hpPrevOut[channel] + x) - hpPrevIn[channel];
    y = (float) (hpCoeff * (double) y);
    hpPrevOut[channel] = y;
    hpPrevIn[channel] = x;
    return y;
}

void VolmiraProcessor::followEnvelope (double detectorInput) noexcept
{
    const auto c = detectorInput > envelope ? attackCoeff : releaseCoeff;
    envelope = (double) (float) (c * envelope + (1.0 - c) * detectorInput);
}

double VolmiraProcessor::targetBoostDb (double slope) const noexcept
{
    const auto levelDb = gainToDecibels (envelope, levelFloorDb);

    if (levelDb >= thresholdDb)
        return 0.0;

    const auto weight = std::max (0.0, std::min ((levelDb + 50.0) / 20.0, 1.0));
    const auto d = thresholdDb - levelDb;

    if (levelDb >= kneeStartDb)
        return weight * (slope * d * (d / kneeWidthDb) * (d / kneeWidthDb));

    return weight * (d * slope);
}

void VolmiraProcessor::smoothBoost (double targetDb) noexcept
{
    double c;

    if (targetDb > currentBoostDb)
    {
        c = attackCoeff;
    }
    else
    {
        const auto drop = currentBoostDb - targetDb;
        c = drop > 15.0 ? releaseFastCoeff : (drop > 6.0 ? releaseMidCoeff : releaseCoeff);
    }

    currentBoostDb = c * currentBoostDb + (1.0 - c) * targetDb;
}

void VolmiraProcessor::runDetector (const float* left, const float* right, int count, float inputGain, DetectorFrame* frames) noexcept
{
    const auto delayOffset = (int) lookaheadSamples;
    const auto slope = 1.0 - 1.0 / ratio; // of the gain curve below the knee

    for (int i = 0; i < count; ++i)
    {
        const auto dryLeft = readInputSample (left, i);
        const auto dryRight = readInputSample (right, i);
        const auto xL = dryLeft * inputGain;
        const auto xR = dryRight * inputGain;

        inputPeak = holdPeak (inputPeak, std::max (std::abs (xL), std::abs (xR)));

        delayL[(size_t) writePos] = xL;
        delayR[(size_t) writePos] = xR;
        dryL[(size_t) writePos] = dryLeft;
        dryR[(size_t) writePos] = dryRight;

        auto readPos = writePos - delayOffset;
        if (readPos < 0)
            readPos += delayLineLength;

        // The side chain sees the undelayed input, so the gain moves ahead of the audio it acts on.
        const auto yL = highPass (0, xL);
        const auto yR = highPass (1, xR);
        followEnvelope ((double) std::max (std::abs (yL), std::abs (yR)));

        const auto delayed = (size_t) readPos;
        frames[i] = { delayL[delayed], delayR[delayed], dryL[delayed], dryR[delayed], targetBoostDb (slope), peakToDb (inputPeak) };
        writePos = (writePos + 1) & delayIndexMask;
    }

    // Finite samples near the largest float can still overflow the filter's sums; a detector
    // that has run off to infinity starts again from silence rather than staying stuck there.
    if (! std::isfinite (envelope + hpPrevOut[0] + hpPrevOut[1]))
    {
        envelope = 0.0;
        hpPrevOut[0] = hpPrevOut[1] = 0.0f;
        hpPrevIn[0] = hpPrevIn[1] = 0.0f;
    }
}

void VolmiraProcessor::applyBoost (float* left, float* right, int count, const DetectorFrame* frames) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        smoothBoost (frames[i].targetBoostDb);
        boostGain = juce::Decibels::decibelsToGain (currentBoostDb);

        const auto gain = (float) (makeupGain * boostGain);
        const auto vL = frames[i].delayedLeft * gain;
        const auto vR = frames[i].delayedRight * gain;
        const auto outL = softClip (vL);
        const auto outR = softClip (vR);
        left[i] = outL;
        right[i] = outR;

        outputPeak = holdPeak (outputPeak, std::max (std::abs (outL), std::abs (outR)));

        // Each store is a full memory barrier: back to back, they wait for pending writes once.
        const auto boostReading = (float) std::max (gainToDecibels (boostGain, levelFloorDb), 0.0);
        const auto outputReading = peakToDb (outputPeak);
        inputLevelDb.store (frames[i].inputLevelDb);
        boostDb.store (boostReading);
        outputLevelDb.store (outputReading);
    }
}

float VolmiraProcessor::nextBypassMix (bool bypassed) noexcept
{
    bypassMix = bypassed ? juce::jmin (1.0f, bypassMix + bypassMixStep) : juce::jmax (0.0f, bypassMix - bypassMixStep);
    return bypassMix;
}

void VolmiraProcessor::mixWithDry (float* const* channels, int numChannels, int start, int count,
                                   const DetectorFrame* frames, float outputGain, bool bypassed) noexcept
{
    auto* left = channels[0] + start;
    auto* right = numChannels > 1 ? channels[1] + start : left;

    for (int i = 0; i < count; ++i)
    {
        const auto dry = nextBypassMix (bypassed);
        const auto wet = (1.0f - dry) * outputGain;
        // Both are read before either is written: a mono buffer's left and right are one channel.
        const auto mixedLeft = left[i] * wet + frames[i].dryLeft * dry;
        const auto mixedRight = right[i] * wet + frames[i].dryRight * dry;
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

        // Each sample runs every stage in order. The detector's results for a short run of samples
        // are gathered before the gain stage uses them, so that the processor can overlap the
        // logarithms and powers of neighbouring samples; the results are exactly the same.
        constexpr int framesPerRun = 64;
        std::array<DetectorFrame, framesPerRun> frames;

        for (int start = 0; start < numSamples; start += framesPerRun)
        {
            const auto count = std::min (framesPerRun, numSamples - start);
            runDetector (left + start, right + start, count, inputGain, frames.data());
            applyBoost (left + start, right + start, count, frames.data());

            if (crossfading)
                mixWithDry (channels, numChannels, start, count, frames.data(), outputGain, bypassed);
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
