#include "renderer/BatchProgress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vk
{
namespace
{
constexpr double redrawInterval = 0.1; // seconds

std::string clock (double seconds)
{
    const long s = std::lround (seconds);
    char text[32];
    if (s >= 3600)
        std::snprintf (text, sizeof (text), "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf (text, sizeof (text), "%ld:%02ld", s / 60, s % 60);
    return text;
}

std::string fixed (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.1f", value);
    return text;
}

// "<kind>: <name>: <text>", without the name when the text quotes it already.
std::string message (const char* kind, const std::string& name, const std::string& text)
{
    const bool named = text.find ("'" + name + "'") != std::string::npos;
    return std::string ("vorn-ketra: ") + kind + ": " + (named ? text : name + ": " + text);
}

int terminalWidth()
{
    winsize size {};
    return ioctl (STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}
} // namespace

BatchProgress::Style BatchProgress::styleFor (bool quiet)
{
    return quiet ? Style::quiet : isatty (STDERR_FILENO) ? Style::statusLine : Style::lines;
}

BatchProgress::BatchProgress (Style s, int numFiles, int64_t bytes, int slots)
    : style (s), files (numFiles), totalBytes (bytes), running ((size_t) std::max (1, slots))
{
}

void BatchProgress::skipped (int64_t bytes)
{
    std::lock_guard<std::mutex> l (lock);
    ++done;
    ++skippedCount;
    skippedBytes += bytes;
}

void BatchProgress::failedBeforeStart (const std::string& name, const std::string& reason, int64_t bytes)
{
    std::lock_guard<std::mutex> l (lock);
    ++done;
    ++failedCount;
    finishedBytes += bytes;
    print (message ("error", name, reason));
}

void BatchProgress::started (int slot, const std::string& name, int64_t bytes)
{
    std::lock_guard<std::mutex> l (lock);
    running[(size_t) slot] = { name, bytes, 0.0, 0.0, true };
    redraw (false);
}

void BatchProgress::opened (int slot, double audioSeconds)
{
    std::lock_guard<std::mutex> l (lock);
    running[(size_t) slot].audioSeconds = audioSeconds;
}

void BatchProgress::advanced (int slot, double fraction)
{
    std::lock_guard<std::mutex> l (lock);
    running[(size_t) slot].fraction = fraction;
    redraw (false);
}

void BatchProgress::rendered (int slot)
{
    std::lock_guard<std::mutex> l (lock);
    ++renderedCount;
    finishedAudio += running[(size_t) slot].audioSeconds;
    endFile (slot);
    if (style == Style::lines)
        print ("[" + std::to_string (done) + "/" + std::to_string (files) + "] rendered " + running[(size_t) slot].name);
    redraw (true);
}

void BatchProgress::failed (int slot, const std::string& reason)
{
    std::lock_guard<std::mutex> l (lock);
    ++failedCount;
    endFile (slot);
    print (message ("error", running[(size_t) slot].name, reason));
}

void BatchProgress::stopped (int slot)
{
    std::lock_guard<std::mutex> l (lock);
    ++stoppedCount;
    running[(size_t) slot].active = false;
    redraw (true);
}

void BatchProgress::warning (const std::string& name, const std::string& text)
{
    std::lock_guard<std::mutex> l (lock);
    print (message ("warning", name, text));
}

void BatchProgress::endFile (int slot)
{
    auto& r = running[(size_t) slot];
    ++done;
    finishedBytes += r.bytes;
    r.active = false;
}

int BatchProgress::getFailed() const
{
    std::lock_guard<std::mutex> l (lock);
    return failedCount;
}

double BatchProgress::elapsed() const
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// Warnings and errors show in every style; the status line is drawn again below them.
void BatchProgress::print (const std::string& line)
{
    if (lineShown)
        std::fputs ("\r\033[K", stderr);
    lineShown = false;
    std::fputs ((line + "\n").c_str(), stderr);
    std::fflush (stderr);
    redraw (true);
}

void BatchProgress::redraw (bool force)
{
    if (style != Style::statusLine)
        return;
    const double now = elapsed();
    if (! force && now - lastDraw < redrawInterval)
        return;
    lastDraw = now;
    std::fputs (("\r\033[K" + statusText (terminalWidth() - 1)).c_str(), stderr);
    std::fflush (stderr);
    lineShown = true;
}

std::string BatchProgress::statusText (int width) const
{
    std::string text = std::to_string (done) + "/" + std::to_string (files) + " files";
    double doneBytes = (double) finishedBytes, audio = finishedAudio;
    std::string names;
    for (const auto& r : running)
        if (r.active)
        {
            doneBytes += r.fraction * (double) r.bytes;
            audio += r.fraction * r.audioSeconds;
            names += (names.empty() ? "" : ", ") + r.name;
        }
    const double seconds = elapsed();
    if (seconds > 0.5 && doneBytes > 0.0)
    {
        const double left = std::max (0.0, (double) (totalBytes - skippedBytes) - doneBytes) / (doneBytes / seconds);
        text += "  " + fixed (audio / seconds) + " audio s/s  " + clock (left) + " left";
    }
    if (! names.empty())
        text += "  " + names;
    if ((int) text.size() > width)
        text = text.substr (0, (size_t) std::max (0, width - 3)) + "...";
    return text;
}

void BatchProgress::finish()
{
    std::lock_guard<std::mutex> l (lock);
    if (lineShown)
        std::fputs ("\r\033[K", stderr);
    lineShown = false;
    if (style == Style::quiet && failedCount == 0)
        return;
    const double seconds = elapsed();
    std::string summary = "vorn-ketra: " + std::to_string (renderedCount) + " rendered, " + std::to_string (skippedCount)
                          + " skipped, " + std::to_string (failedCount) + " failed";
    if (const int notRendered = files - done; notRendered > 0)
        summary += ", " + std::to_string (notRendered) + " not rendered (stopped at the first failure)";
    summary += " in " + fixed (seconds) + " s";
    if (finishedAudio > 0.0 && seconds > 0.0)
        summary += " (" + fixed (finishedAudio / seconds) + " audio s/s)";
    if (skippedCount > 0)
        summary += "; skipped files exist already, --force renders them again";
    std::fputs ((summary + "\n").c_str(), stderr);
    std::fflush (stderr);
}
} // namespace vk
