#pragma once

#include <juce_opengl/juce_opengl.h>
#include <nanovg.h>

#include <atomic>
#include <memory>

namespace vk
{
// A component that owns an OpenGL context and draws into it with NanoVG's OpenGL 2 back end.
// The NanoVG context (with the embedded "Roboto-Bold" font) lives on the render thread between
// context creation and closing. Frames are rendered only on request (repaint()), on the
// framework's render thread and without the message-thread lock: the framework's component
// painting into the OpenGL frame is off (the component has nothing of its own to paint, and
// with two windows open, closing one crashed the other's next frame inside Mesa's GLX while
// that painting was on). A subclass guards what it draws with a lock of its own.
// Drawing coordinates are the component's own; frames are rasterised at the physical pixel
// ratio of wherever the component is shown.
class OpenGLNanoVGComponent : public juce::Component,
                              public juce::OpenGLRenderer
{
public:
    OpenGLNanoVGComponent();
    ~OpenGLNanoVGComponent() override;

    // Render thread: what one frame draws between nvgBeginFrame and nvgEndFrame.
    virtual void drawNanoVGGraphics();

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    // Render thread: whether the driver offers OpenGL 2+ and every entry point NanoVG uses.
    bool checkOpenGLVersion();

    // Message thread: ends the frames for good (waiting for one in progress) and frees the
    // NanoVG context. Frames run without the message-thread lock, so a subclass whose frames
    // read its own members calls this first in its destructor, before those members go.
    void stopRendering();

    // Message thread: remembers the size the render thread draws at.
    void resized() override;

    bool isGLSupported() const { return glSupported; }
    juce::OpenGLContext& getOpenGLContext() { return *openGLContext; }

protected:
    NVGcontext* nvgContext = nullptr;

private:
    void deleteNanoVGContext();

    std::unique_ptr<juce::OpenGLContext> openGLContext;
    bool glSupported = true;

    // The component's size for the render thread, which must not read the component itself.
    std::atomic<int> frameWidth { 0 }, frameHeight { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpenGLNanoVGComponent)
};
} // namespace vk
