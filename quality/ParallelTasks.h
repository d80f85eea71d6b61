#pragma once

#include <functional>

namespace vk
{
// Runs tasks 0 .. count-1 on a few threads, each task once, and returns when all are done. The
// quality tool's mixtures are independent of each other, and each runs single-threaded.
namespace ParallelTasks
{
// threads <= 0: one per core. Makes FFTW's planner safe to call from several threads first
// (every engine and offline STFT plans its transforms).
void run (int count, int threads, const std::function<void (int)>& task);
} // namespace ParallelTasks
} // namespace vk
