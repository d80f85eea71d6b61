#pragma once

#include <nanovg.h>

#include <map>
#include <vector>

// A NanoVG context whose render back end records what it is asked to draw instead of
// drawing it, so that geometry and colours can be checked without OpenGL. Geometric
// anti-aliasing is off: fill paths arrive as the plain path points.
class RecordingNanoVG
{
public:
    struct Call
    {
        enum class Kind { fill, stroke, triangles } kind;
        NVGcolor color;                          // paint colour, before premultiplication
        float strokeWidth = 0.0f;
        std::vector<std::vector<NVGvertex>> paths; // fill: path points; stroke: triangle strips
        std::vector<NVGvertex> vertices;           // triangles (text quads)
    };

    RecordingNanoVG();
    ~RecordingNanoVG();

    RecordingNanoVG (const RecordingNanoVG&) = delete;
    RecordingNanoVG& operator= (const RecordingNanoVG&) = delete;

    NVGcontext* get() const { return ctx; }

    // Clears the record and begins a frame of the given size (pixel ratio 1).
    void beginFrame (float width, float height);
    void endFrame();

    std::vector<Call> calls;

private:
    static int renderCreate (void*, void*) { return 1; }
    static int renderCreateTexture (void* user, int type, int w, int h, int flags, const unsigned char* data);
    static int renderDeleteTexture (void* user, int image);
    static int renderUpdateTexture (void*, int, int, int, int, int, const unsigned char*) { return 1; }
    static int renderGetTextureSize (void* user, int image, int* w, int* h);
    static void renderViewport (void*, float, float, float) {}
    static void renderCancel (void*) {}
    static void renderFlush (void*) {}
    static void renderFill (void* user, NVGpaint* paint, NVGcompositeOperationState, NVGscissor*, float,
                            const float*, const NVGpath* paths, int npaths);
    static void renderStroke (void* user, NVGpaint* paint, NVGcompositeOperationState, NVGscissor*, float,
                              float strokeWidth, const NVGpath* paths, int npaths);
    static void renderTriangles (void* user, NVGpaint* paint, NVGcompositeOperationState, NVGscissor*,
                                 const NVGvertex* verts, int nverts, float);
    static void renderDelete (void*) {}

    NVGcontext* ctx = nullptr;
    std::map<int, std::pair<int, int>> textures;
    int nextTexture = 1;
};
