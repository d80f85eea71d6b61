#include "clap/ClapEditor.h"

#include <cmath>

namespace vk
{
namespace
{
// The desktop component: clears what the editor doesn't cover and keeps it at the top left.
class Holder final : public juce::Component
{
public:
    Holder() { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};
} // namespace

ClapEditor::ClapEditor (juce::AudioProcessor& processor)
{
    editor.reset (processor.createEditorIfNeeded());
    if (editor == nullptr)
        return;
    logicalWidth = std::max (1, editor->getWidth());
    logicalHeight = std::max (1, editor->getHeight());
    holder = std::make_unique<Holder>();
    holder->addAndMakeVisible (*editor);
    applyScale (1.0);
}

ClapEditor::~ClapEditor()
{
    if (holder != nullptr)
    {
        holder->removeAllChildren();
        if (holder->isOnDesktop())
            holder->removeFromDesktop();
    }
    // The editor's destructor tells the processor it is gone.
    editor.reset();
    holder.reset();
}

void ClapEditor::applyScale (double scale)
{
    currentScale = scale;
    editor->setTopLeftPosition (0, 0);
    editor->setScaleFactor ((float) scale);
    holder->setSize ((int) std::lround (logicalWidth * scale), (int) std::lround (logicalHeight * scale));
}

bool ClapEditor::setScale (double scale)
{
    if (! std::isfinite (scale) || scale < 0.25 || scale > 8.0)
        return false;
    applyScale (scale);
    return true;
}

void ClapEditor::getSize (uint32_t& width, uint32_t& height) const
{
    width = (uint32_t) holder->getWidth();
    height = (uint32_t) holder->getHeight();
}

void ClapEditor::getResizeHints (clap_gui_resize_hints& hints) const
{
    hints.can_resize_horizontally = true;
    hints.can_resize_vertically = true;
    hints.preserve_aspect_ratio = true;
    hints.aspect_ratio_width = (uint32_t) logicalWidth;
    hints.aspect_ratio_height = (uint32_t) logicalHeight;
}

void ClapEditor::adjustSize (uint32_t& width, uint32_t& height) const
{
    // The largest size of the aspect inside the one asked for, and never below a quarter.
    const double scale = std::max (0.25, std::min ((double) width / logicalWidth, (double) height / logicalHeight));
    width = (uint32_t) std::lround (logicalWidth * scale);
    height = (uint32_t) std::lround (logicalHeight * scale);
}

bool ClapEditor::setSize (uint32_t width, uint32_t height)
{
    const double scale = (double) width / logicalWidth;
    if (scale < 0.25 || scale > 8.0 || std::abs (logicalHeight * scale - (double) height) > 1.0)
        return false;
    applyScale (scale);
    return true;
}

bool ClapEditor::setParent (unsigned long x11Window)
{
    if (x11Window == 0)
        return false;
    if (holder->isOnDesktop())
        holder->removeFromDesktop();
    holder->addToDesktop (0, reinterpret_cast<void*> (x11Window));
    holder->setVisible (true);
    return holder->isOnDesktop();
}

bool ClapEditor::show()
{
    holder->setVisible (true);
    return true;
}

bool ClapEditor::hide()
{
    holder->setVisible (false);
    return true;
}
} // namespace vk
