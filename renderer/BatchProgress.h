#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vk
{
// The tally of a batch and its one display on stderr. On a terminal: a status line redrawn in
// place (files done out of total, the files being rendered, audio seconds per second, the time
// left), with messages printed above it. Elsewhere: a plain line per finished file. Quiet:
// only warnings, errors and, if anything failed, the summary. Every method may be called from
// any thread.
class BatchProgress
{
public:
    enum class Style
    {
        statusLine,
        lines,
        quiet
    };

    // statusLine when stderr is a terminal, unless quiet.
    static Style styleFor (bool quiet);

    // slots: how many files may be under way at once. bytes: the inputs' total size, the measure
    // of the work for the time left.
    BatchProgress (Style style, int files, int64_t bytes, int slots);

    void skipped (int64_t bytes);
    void failedBeforeStart (const std::string& name, const std::string& reason, int64_t bytes);

    void started (int slot, const std::string& name, int64_t bytes);
    void opened (int slot, double audioSeconds);
    void advanced (int slot, double fraction);
    void rendered (int slot);
    void failed (int slot, const std::string& reason);
    void stopped (int slot);
    void warning (const std::string& name, const std::string& text);

    // Clears the status line and prints "N rendered, N skipped, N failed" with the time taken.
    void finish();

    int getFailed() const;

private:
    struct Running
    {
        std::string name;
        int64_t bytes = 0;
        double audioSeconds = 0.0, fraction = 0.0;
        bool active = false;
    };

    void print (const std::string& line);
    void endFile (int slot);
    void redraw (bool force);
    std::string statusText (int width) const;
    double elapsed() const;

    const Style style;
    const int files;
    const int64_t totalBytes;
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    mutable std::mutex lock;
    std::vector<Running> running;
    int done = 0, renderedCount = 0, skippedCount = 0, failedCount = 0, stoppedCount = 0;
    int64_t skippedBytes = 0, finishedBytes = 0;
    double finishedAudio = 0.0;
    double lastDraw = -1.0;
    bool lineShown = false;
};
} // namespace vk
