#pragma once

#include "renderer/RenderOptions.h"

namespace vk
{
// What `vorn-ketra` does with a parsed command line: checks every target against the input
// and each other before any work, renders all outputs in one streaming pass, then moves them
// into place together. Returns the exit code; errors are one line on stderr.
namespace RenderCommand
{
int run (const RenderOptions& options);
} // namespace RenderCommand
} // namespace vk
