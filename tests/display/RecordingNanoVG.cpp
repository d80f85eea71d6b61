/*
 * Builds a NanoVG context whose render callbacks store each fill, stroke and triangle batch as a
 * Call in the public calls list, and draw nothing. Every callback reaches the instance through the
 * user pointer. Textures exist only as sizes in a map, so NanoVG can still create and query its
 * font atlas. Clearing happens in beginFrame, so calls holds what was drawn since the last frame
 * began.
 */
#include "RecordingNanoVG.h"

#include "BinaryData.h"

RecordingNanoVG::RecordingNanoVG()
{
    NVGparams params {};
    // The static callbacks cast this pointer back to the instance, so the object must stay at one
    // address for as long as ctx exists.
    params.userPtr = this;
    params.edgeAntiAlias = 0;
    params.renderCreate = renderCreate;
    params.renderCreateTexture = renderCreateTexture;
    params.renderDeleteTexture = renderDeleteTexture;
    params.renderUpdateTexture = renderUpdateTexture;
    params.renderGetTextureSize = renderGetTextureSize;
    params.renderViewport = renderViewport;
    params.renderCancel = renderCancel;
    params.renderFlush = renderFlush;
    params.renderFill = renderFill;
    params.renderStroke = renderStroke;
    params.renderTriangles = renderTriangles;
    params.renderDelete = renderDelete;

    // On failure ctx stays null and get() returns null, which the tests check before drawing.
    ctx = nvgCreateInternal (&params, nullptr);
    // The embedded face is registered under the name that the tests select with nvgFontFace. The
    // final 0 tells NanoVG not to free the static font bytes.
    if (ctx != nullptr)
        nvgCreateFontMem (ctx, "Roboto-Bold",
                          reinterpret_cast<unsigned char*> (const_cast<char*> (BinaryData::RobotoBold_ttf)),
                          BinaryData::RobotoBold_ttfSize, 0);
}

RecordingNanoVG::~RecordingNanoVG()
{
    if (ctx != nullptr)
        nvgDeleteInternal (ctx);
}

void RecordingNanoVG::beginFrame (float width, float height)
{
    calls.clear();
    nvgBeginFrame (ctx, width, height, 1.0f);
}

void RecordingNanoVG::endFrame()
{
    nvgEndFrame (ctx);
}

int RecordingNanoVG::renderCreateTexture (void* user, int, int w, int h, int, const unsigned char*)
{
    auto* self = static_cast<RecordingNanoVG*> (user);
    // Ids start at 1 and only grow, so a deleted id is never handed out again.
    const auto id = self->nextTexture++;
    self->textures[id] = { w, h };
    return id;
}

int RecordingNanoVG::renderDeleteTexture (void* user, int image)
{
    // Returns 1 only for a known id, so deleting the same id twice gives 0.
    return static_cast<RecordingNanoVG*> (user)->textures.erase (image) > 0 ? 1 : 0;
}

int RecordingNanoVG::renderGetTextureSize (void* user, int image, int* w, int* h)
{
    auto* self = static_cast<RecordingNanoVG*> (user);
    const auto it = self->textures.find (image);
    // An unknown id reports failure and leaves w and h untouched.
    if (it == self->textures.end())
        return 0;
    *w = it->second.first;
    *h = it->second.second;
    return 1;
}

void RecordingNanoVG::renderFill (void* user, NVGpaint* paint, NVGcompositeOperationState, NVGscissor*, float,
                                  const float*, const NVGpath* paths, int npaths)
{
    // Only the paint's inner colour is kept, so a gradient is recorded as one colour. Scissor,
    // composite state and fringe are dropped.
    Call call { Call::Kind::fill, paint->innerColor, 0.0f, {}, {} };
    for (int i = 0; i < npaths; ++i)
        call.paths.emplace_back (paths[i].fill, paths[i].fill + paths[i].nfill);
    static_cast<RecordingNanoVG*> (user)->calls.push_back (std::move (call));
}

void RecordingNanoVG::renderStroke (void* user, NVGpaint* paint, NVGcompositeOperationState, NVGscissor*, float,
                                    float strokeWidth, const NVGpath* paths, int npaths)
{
    Call call { Call::Kind::stroke, paint->innerColor, strokeWidth, {}, {} };
    for (int i = 0; i < npaths; ++i)
        call.paths.emplace_back (paths[i].stroke, paths[i].stroke + paths[i].nstroke);
    static_cast<RecordingNanoVG*> (user)->calls.push_back (std::move (call));
}

void RecordingNanoVG::renderTriangles (void* user, NVGpaint* paint, NVGcompositeOperationState, NVGscissor*,
                                       const NVGvertex* verts, int nverts, float)
{
    // Text arrives here as glyph quads, and the whole vertex list is kept for comparison with a
    // reference text.
    Call call { Call::Kind::triangles, paint->innerColor, 0.0f, {}, std::vector<NVGvertex> (verts, verts + nverts) };
    static_cast<RecordingNanoVG*> (user)->calls.push_back (std::move (call));
}
