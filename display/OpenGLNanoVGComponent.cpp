#include "display/OpenGLNanoVGComponent.h"

#include "BinaryData.h"

// NanoVG's declarations of its OpenGL 2 back end; GLuint comes from juce_opengl.
#define NANOVG_GL2 1
#include <nanovg_gl.h>

namespace vk
{
namespace
{
constexpr GLenum glMajorVersion = 0x821B;
constexpr GLenum glSamples = 0x80A9;
constexpr GLenum glSampleBuffers = 0x80A8;
} // namespace

OpenGLNanoVGComponent::OpenGLNanoVGComponent()
{
    // NanoVG fills need a stencil buffer; the framework's default pixel format has none.
    juce::OpenGLPixelFormat pixelFormat (8, 8, 16, 8);
    pixelFormat.multisamplingLevel = 4;

    openGLContext = std::make_unique<juce::OpenGLContext>();
    openGLContext->setPixelFormat (pixelFormat);
    openGLContext->setRenderer (this);
    openGLContext->setComponentPaintingEnabled (false);
    openGLContext->attachTo (*this);
}

OpenGLNanoVGComponent::~OpenGLNanoVGComponent()
{
    stopRendering();
    openGLContext.reset();
}

void OpenGLNanoVGComponent::stopRendering()
{
    // Detaching runs openGLContextClosing, which frees the NanoVG context while its OpenGL
    // context is current; a NanoVG context can only outlive that if the closing call never came.
    openGLContext->detach();
    deleteNanoVGContext();
}

void OpenGLNanoVGComponent::drawNanoVGGraphics()
{
    nvgBeginPath (nvgContext);
    nvgRect (nvgContext, 50.0f, 50.0f, 200.0f, 100.0f);
    nvgFillColor (nvgContext, nvgRGBA (255, 0, 0, 255));
    nvgFill (nvgContext);

    nvgFontFace (nvgContext, "Roboto-Bold");
    nvgFontSize (nvgContext, 24.0f);
    nvgTextAlign (nvgContext, NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
    nvgFillColor (nvgContext, nvgRGBA (255, 255, 255, 255));
    nvgText (nvgContext, 150.0f, 100.0f, "NanoVG (GL2)", nullptr);
}

void OpenGLNanoVGComponent::newOpenGLContextCreated()
{
    juce::gl::loadFunctions();
    juce::gl::loadExtensions();

    if (! checkOpenGLVersion())
        return;

    GLint samples = 0;
    GLint sampleBuffers = 0;
    juce::gl::glGetIntegerv (glSamples, &samples);
    juce::gl::glGetIntegerv (glSampleBuffers, &sampleBuffers);

    // With multisampling the driver smooths the edges; NanoVG's own anti-aliasing is for the rest.
    const auto flags = samples <= 3 ? (NVG_ANTIALIAS | NVG_STENCIL_STROKES) : NVG_STENCIL_STROKES;
    nvgContext = nvgCreateGL2 (flags);

    // The font data stays with the resource table: NanoVG must not free it.
    if (nvgContext != nullptr)
        nvgCreateFontMem (nvgContext, "Roboto-Bold",
                          reinterpret_cast<unsigned char*> (const_cast<char*> (BinaryData::RobotoBold_ttf)),
                          BinaryData::RobotoBold_ttfSize, 0);
}

void OpenGLNanoVGComponent::renderOpenGL()
{
    juce::OpenGLHelpers::clear (juce::Colours::black);

    // The framework has set the viewport to the component's area in physical pixels: the
    // display's scale times any transform above the component, such as the one a host's
    // setScaleFactor puts on the editor (which the context's getRenderingScale leaves out on
    // Linux). NanoVG draws in the component's own units and rasterises shapes and glyphs at
    // that ratio, so the picture fills the area and text stays sharp at any scale.
    GLint viewport[4] = {};
    juce::gl::glGetIntegerv (juce::gl::GL_VIEWPORT, viewport);

    const auto w = (float) frameWidth.load();
    const auto h = (float) frameHeight.load();

    if (! glSupported || nvgContext == nullptr || w <= 0.0f || h <= 0.0f || viewport[2] <= 0)
        return;

    nvgBeginFrame (nvgContext, w, h, (float) viewport[2] / w);
    drawNanoVGGraphics();
    nvgEndFrame (nvgContext);
}

void OpenGLNanoVGComponent::resized()
{
    frameWidth = getWidth();
    frameHeight = getHeight();
}

void OpenGLNanoVGComponent::openGLContextClosing()
{
    deleteNanoVGContext();
}

void OpenGLNanoVGComponent::deleteNanoVGContext()
{
    if (glSupported && nvgContext != nullptr)
        nvgDeleteGL2 (nvgContext);
    nvgContext = nullptr;
}

bool OpenGLNanoVGComponent::checkOpenGLVersion()
{
    using namespace juce::gl;

    GLint majorVersion = 0;
    glGetIntegerv (glMajorVersion, &majorVersion);
    glSupported = majorVersion > 1;

    const bool entryPointsPresent =
        glStencilMask != nullptr && glStencilFunc != nullptr && glBlendFuncSeparate != nullptr
        && glGetShaderInfoLog != nullptr && glGetProgramInfoLog != nullptr && glCreateProgram != nullptr
        && glCreateShader != nullptr && glShaderSource != nullptr && glCompileShader != nullptr
        && glGetShaderiv != nullptr && glAttachShader != nullptr && glBindAttribLocation != nullptr
        && glLinkProgram != nullptr && glGetProgramiv != nullptr && glDeleteProgram != nullptr
        && glDeleteShader != nullptr && glGetUniformLocation != nullptr && glGetUniformBlockIndex != nullptr
        && glGenBuffers != nullptr && glUniform4fv != nullptr && glColorMask != nullptr
        && glStencilOpSeparate != nullptr && glDrawArrays != nullptr && glStencilOp != nullptr
        && glUseProgram != nullptr && glActiveTexture != nullptr && glBindBuffer != nullptr
        && glBufferData != nullptr && glEnableVertexAttribArray != nullptr && glVertexAttribPointer != nullptr
        && glUniform1i != nullptr && glUniform2fv != nullptr && glDisableVertexAttribArray != nullptr
        && glDeleteVertexArrays != nullptr && glDeleteBuffers != nullptr;

    if (! entryPointsPresent)
        glSupported = false;

    return glSupported;
}
} // namespace vk
