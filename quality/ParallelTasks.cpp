#include "quality/ParallelTasks.h"

#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace vk
{
void ParallelTasks::run (int count, int threads, const std::function<void (int)>& task)
{
    if (threads <= 0)
        threads = (int) std::max (1u, std::thread::hardware_concurrency());
    threads = std::clamp (threads, 1, std::max (1, count));
    if (threads == 1)
    {
        for (int i = 0; i < count; ++i)
            task (i);
        return;
    }
    static const bool plannerMadeSafe = [] {
        fftwf_make_planner_thread_safe();
        return true;
    }();
    (void) plannerMadeSafe;

    std::atomic<int> next { 0 };
    auto work = [&]
    {
        for (int i = next++; i < count; i = next++)
            task (i);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back (work);
    work();
    for (auto& t : pool)
        t.join();
}
} // namespace vk
