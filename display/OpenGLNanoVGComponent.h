#pragma once

#include <juce_opengl/juce_opengl.h>
#include <nanovg.h>

#include <memory>

namespace vk
{
// A component that owns an OpenGL context and draws into it with NanoVG's OpenGL 2 back end.
// The NanoVG context (with the embedded "Roboto-Bold" font) lives on the render thread between
// context creation and closing. Frames are rendered only on request (repaint()); with component
// painting enabled (the framework's default) each frame runs while the framework holds the
// message-thread lock, so it never overlaps message-thread updates of what it draws.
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

    bool isGLSupported() const { return glSupported; }
    juce::OpenGLContext& getOpenGLContext() { return *openGLContext; }

protected:
    NVGcontext* nvgContext = nullptr;

private:
    void deleteNanoVGContext();

    std::unique_ptr<juce::OpenGLContext> openGLContext;
    bool glSupported = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpenGLNanoVGComponent)
};
} // namespace vk
