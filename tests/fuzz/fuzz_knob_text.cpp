// Typed knob entries: any text a user might type into a knob's value box.

#include "FuzzSupport.h"
#include "editor/OVKnob.h"

#include <memory>

namespace
{
template <typename ComponentType>
ComponentType* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* found = dynamic_cast<ComponentType*> (child))
            return found;

    return nullptr;
}

/** A knob bound to one parameter, with the slider and the value box that the knob builds. */
struct BoundKnob
{
    BoundKnob (VolmiraProcessor& processor, juce::RangedAudioParameter& p)
        : parameter (p)
    {
        knob.init (parameter.getName (64), processor.apvts, parameter.paramID, 2);
        slider = findChild<juce::Slider> (knob);
        fuzzing::require (slider != nullptr, "the knob holds a slider");
        valueBox = findChild<juce::Label> (*slider);
        fuzzing::require (valueBox != nullptr, "the knob's slider has a value box");
    }

    /** What happens when the user types text into the value box and presses return. */
    void typeEntry (const juce::String& text)
    {
        const auto fromText = slider->getValueFromText (text);
        fuzzing::require (std::isfinite (fromText) && fromText >= slider->getMinimum() && fromText <= slider->getMaximum(),
                          "the slider reads typed text as a finite value within its range");

        const auto normalised = parameter.getValueForText (text);
        fuzzing::require (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f,
                          "the parameter reads typed text as a finite value within 0..1");

        valueBox->setText (text, juce::sendNotificationSync);

        const auto value = slider->getValue();
        fuzzing::require (std::isfinite (value) && value >= slider->getMinimum() && value <= slider->getMaximum(),
                          "the slider's value stays finite and within its range");
    }

    juce::RangedAudioParameter& parameter;
    OVKnob knob;
    juce::Slider* slider = nullptr;
    juce::Label* valueBox = nullptr;
};

std::vector<std::unique_ptr<BoundKnob>>& getKnobs()
{
    static auto* knobs = new std::vector<std::unique_ptr<BoundKnob>>();
    return *knobs;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    auto& processor = fuzzing::getSession().processor;

    for (auto* parameter : fuzzing::getRangedParameters (processor))
        getKnobs().push_back (std::make_unique<BoundKnob> (processor, *parameter));

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto* text = reinterpret_cast<const char*> (data);

    // Typed text reaches the value box as canonical UTF-8 without zero bytes: a juce::String is
    // built on that promise, and its own functions overrun the buffer of one that breaks it.
    if (! juce::CharPointer_UTF8::isValidString (text, (int) size))
        return -1;

    const auto typed = juce::String::fromUTF8 (text, (int) size);

    if (typed.getNumBytesAsUTF8() != size)
        return -1;

    for (auto& knob : getKnobs())
        knob->typeEntry (typed);

    fuzzing::requireParametersInRange (fuzzing::getSession().processor);
    return 0;
}
