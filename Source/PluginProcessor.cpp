#include "PluginProcessor.h"

#include "PluginEditor.h"

#include <array>
#include <cmath>
#include <cstring>

namespace
{
constexpr int delayMask = 8191;
constexpr double twoPiTimes150Hz = 942.4777960769379;
constexpr float meterFloorDb = -96.0f;
constexpr double levelFloorDb = -140.0;
constexpr double kneeWidthDb = 6.0;

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    auto makeParameter = [] (const char* id, const char* name, float min, float max, float step,
                             float defaultValue, const char* label)
    {
        auto attributes = juce::AudioParameterFloatAttributes();

        if (*label != 0)
            attributes = attributes.withLabel (label);

        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 },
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

double decibelsToGain (double db) noexcept
{
    return std::pow (10.0, db * 0.05);
}

double gainToDecibels (double gain, double floorDb) noexcept
{
    return gain > 1e-7 ? 20.0 * std::log10 (gain) : floorDb;
}
} // namespace

VolmiraProcessor::VolmiraProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "Parameters", createParameterLayout())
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
    makeupGain = decibelsToGain (h * 5.0 + 1.0);
    kneeStartDb = thresholdDb - kneeWidthDb;

    hpCoeff = std::exp (-twoPiTimes150Hz / sampleRate);
    attackCoeff = std::exp (-1.0 / (0.04 * sampleRate));
    releaseCoeff = std::exp (-1.0 / (sampleRate * 0.35));
    releaseMidCoeff = std::exp (-1.0 / (sampleRate * 0.15));
    releaseFastCoeff = std::exp (-1.0 / (sampleRate * 0.03));
}

void VolmiraProcessor::pushParamsToDSP()
{
    const auto lookahead = lookaheadParam->load();
    const auto sensitivity = sensitivityParam->load();
    const auto inputGain = inputGainParam->load();

    if (! sameBits (lookahead, lastLookahead))
    {
        lookaheadMs = (double) lookahead;
        updateCoefficients();
        lastLookahead = lookahead;
    }

    if (! sameBits (sensitivity, lastSensitivity))
    {
        sensitivityValue = (double) sensitivity;
        updateCoefficients();
        lastSensitivity = sensitivity;
    }

    if (! sameBits (inputGain, lastInputGain))
    {
        inputGainDb = inputGain;
        lastInputGain = inputGain;
    }
}

void VolmiraProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    delayL.assign ((size_t) delaySize, 0.0f);
    delayR.assign ((size_t) delaySize, 0.0f);
    writePos = 0;
    inputPeak = outputPeak = 0.0f;
    hpPrevOut[0] = hpPrevOut[1] = 0.0f;
    hpPrevIn[0] = hpPrevIn[1] = 0.0f;

    updateCoefficients();

    // Start as if a signal 12 dB under the threshold were already playing.
    envelope = (double) (float) decibelsToGain (thresholdDb - 12.0);
    const auto startLevelDb = gainToDecibels (envelope, levelFloorDb);
    currentBoostDb = (1.0 - 1.0 / ratio) * (thresholdDb - startLevelDb);
    boostGain = decibelsToGain (currentBoostDb);

    pushParamsToDSP();
    setLatencySamples ((int) lookaheadSamples);
}

//==============================================================================
float VolmiraProcessor::readInputSample (const float* channel, int index, float inputGain) const noexcept
{
    // A NaN or infinity would poison the delay line, filters and envelope for good.
    const auto x = channel[index] * inputGain;
    return std::isfinite (x) ? x : 0.0f;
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
        const auto xL = readInputSample (left, i, inputGain);
        const auto xR = readInputSample (right, i, inputGain);

        inputPeak = holdPeak (inputPeak, std::max (std::abs (xL), std::abs (xR)));

        delayL[(size_t) writePos] = xL;
        delayR[(size_t) writePos] = xR;

        auto readPos = writePos - delayOffset;
        if (readPos < 0)
            readPos += (int) delaySize;

        // The side chain sees the undelayed input, so the gain moves ahead of the audio it acts on.
        const auto yL = highPass (0, xL);
        const auto yR = highPass (1, xR);
        followEnvelope ((double) std::max (std::abs (yL), std::abs (yR)));

        frames[i] = { delayL[(size_t) readPos], delayR[(size_t) readPos], targetBoostDb (slope), peakToDb (inputPeak) };
        writePos = (writePos + 1) & delayMask;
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
        boostGain = decibelsToGain (currentBoostDb);

        const auto gain = (float) (makeupGain * boostGain);
        const auto vL = frames[i].delayedLeft * gain;
        const auto vR = frames[i].delayedRight * gain;
        const auto outL = vL / (std::abs (vL) + 1.0f);
        const auto outR = vR / (std::abs (vR) + 1.0f);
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

void VolmiraProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    pushParamsToDSP();
    setLatencySamples ((int) lookaheadSamples);

    const auto numSamples = buffer.getNumSamples();

    if (buffer.getNumChannels() == 0)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : left;

    if (numSamples > 0)
    {
        const auto inputGain = (float) decibelsToGain ((double) inputGainDb);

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
        }
    }

    buffer.applyGain (std::pow (10.0f, outputVolumeParam->load() / 20.0f));
}

//==============================================================================
void VolmiraProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    destData.reset();

    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void VolmiraProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    auto restored = juce::ValueTree::fromXml (*xml);
    appendMissingParameters (restored);
    apvts.replaceState (restored);
}

void VolmiraProcessor::appendMissingParameters (juce::ValueTree& restored) const
{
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
