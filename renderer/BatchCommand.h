#pragma once

#include "renderer/RenderOptions.h"

namespace vk
{
// What `vorn-ketra --output-dir DIR INPUT...` does: finds the audio files of the inputs, checks
// every output against every input and every other output before any work, skips the outputs
// that exist (unless --force) and renders the rest (of its shard), a few files at a time, each
// exactly as a single-file render would. A file that fails is reported and the others go on,
// unless --fail-fast. Returns the exit code: non-zero if anything failed.
namespace BatchCommand
{
int run (const RenderOptions& options);
} // namespace BatchCommand
} // namespace vk
