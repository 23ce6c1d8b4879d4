#include "VeskMurlEditor.h"

#include "../processor/VeskMurlProcessor.h"

namespace veskmurl::plugin {
namespace {

constexpr int kTickMs = 30;
constexpr int kWidth = 640;
constexpr int kHeight = 400;

} // namespace

VeskMurlEditor::VeskMurlEditor(VeskMurlProcessor& owner)
    : juce::AudioProcessorEditor(owner), processor(owner)
{
    setSize(kWidth, kHeight);
    startTimer(kTickMs);
}

VeskMurlEditor::~VeskMurlEditor()
{
    stopTimer();
}

void VeskMurlEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
    g.setColour(juce::Colours::white);
    g.setFont(24.0f);
    g.drawFittedText(processor.getName(), getLocalBounds().reduced(20), juce::Justification::centredTop, 1);
    g.setFont(14.0f);
    g.drawFittedText("snapshot " + juce::String(static_cast<juce::int64>(lastSequence)),
                     getLocalBounds().reduced(20), juce::Justification::centred, 1);
}

void VeskMurlEditor::sendPatchToPage()
{
    ++patchSends;
    repaint();
}

void VeskMurlEditor::timerCallback()
{
    processor.renderWhenHostIdle();
    if (const auto* snapshot = processor.takeSnapshot())
    {
        processor.syncToggleStates(*snapshot);
        lastSequence = snapshot->sequence;
        repaint();
    }
}

} // namespace veskmurl::plugin
