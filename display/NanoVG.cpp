// NanoVG and its OpenGL 2 back end, compiled from Debian's dpf-source as C++ the way its
// upstream framework does it. The C library headers are included first so that their
// include guards keep them out of the extern "C" block below.
#include <assert.h>
#include <limits.h>
#include <math.h>
#include <memory.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// nanovg_gl.h includes no OpenGL headers of its own.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

extern "C"
{
#include <nanovg.c>
}

#define NANOVG_GL2_IMPLEMENTATION 1
#include <nanovg_gl.h>
