#pragma once

#include <clap/ext/gui.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vk
{
// The processor's editor inside a host's X11 window. The editor keeps its fixed size in logical
// units; a host's scale, or a window size of the same aspect, scales it as a whole through a
// transform, inside a holder that fills the host's window. Message thread only: the adapter calls
// it on the host's main thread holding the framework's message lock.
class ClapEditor
{
public:
    explicit ClapEditor (juce::AudioProcessor& processor);
    ~ClapEditor();

    bool isValid() const noexcept { return editor != nullptr; }

    bool setScale (double scale);
    void getSize (uint32_t& width, uint32_t& height) const;
    void getResizeHints (clap_gui_resize_hints& hints) const;
    // The nearest size of the editor's aspect.
    void adjustSize (uint32_t& width, uint32_t& height) const;
    // Sizes of the editor's aspect (to a pixel) scale it; others are refused.
    bool setSize (uint32_t width, uint32_t height);
    bool setParent (unsigned long x11Window);
    bool show();
    bool hide();

private:
    void applyScale (double scale);

    std::unique_ptr<juce::Component> holder;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    int logicalWidth = 0;
    int logicalHeight = 0;
    double currentScale = 1.0;
};
} // namespace vk
