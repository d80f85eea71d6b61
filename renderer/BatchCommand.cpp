#include "renderer/BatchCommand.h"

#include "renderer/BatchFile.h"
#include "renderer/BatchProgress.h"
#include "renderer/CreatedFolders.h"
#include "renderer/InputCollector.h"
#include "renderer/SignalCleanup.h"

#include <algorithm>
#include <atomic>
#include <iostream>
#include <map>
#include <set>
#include <thread>

namespace vk
{
namespace
{
constexpr int maxJobs = 64;

int fail (const std::string& message)
{
    std::cerr << "vorn-ketra: error: " << message << "\n";
    return 1;
}

std::string named (const std::string& path)
{
    return "'" + path + "'";
}

std::string folderOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? std::string() : path.substr (0, std::max<size_t> (slash, 1));
}

// Every input once, in order, or an error if two of them would write the same file or an
// output would land on an input. The same file reached twice (as a file and through its
// folder) renders once.
std::string checkTargets (std::vector<BatchFile>& files)
{
    std::set<std::string> inputs;
    for (const auto& f : files)
        if (f.getIdentity().exists())
            inputs.insert (f.getIdentity().key());

    std::map<std::string, size_t> writer; // a target's identity -> the file that writes it
    std::vector<BatchFile> kept;
    for (auto& f : files)
    {
        bool again = false;
        std::vector<std::string> keys;
        for (const auto& t : f.getTargets())
        {
            const auto key = FileIdentity::of (t.path).key();
            if (inputs.count (key) > 0)
                return named (t.path) + " is an input of this batch; choose another output folder";
            if (const auto it = writer.find (key); it != writer.end())
            {
                const auto& other = kept[it->second];
                if (other.getIdentity() == f.getIdentity() && f.getIdentity().exists())
                {
                    again = true;
                    break;
                }
                return named (other.getInputPath()) + " and " + named (f.getInputPath()) + " would both be written to "
                       + named (t.path);
            }
            keys.push_back (key);
        }
        if (again)
            continue;
        for (const auto& key : keys)
            writer[key] = kept.size();
        kept.push_back (std::move (f));
    }
    files = std::move (kept);
    return {};
}

// Empty when the file is to be rendered; "skip" when all its outputs exist; else why not.
std::string existingOutputs (const BatchFile& f, bool force)
{
    size_t existing = 0;
    std::string some, missing;
    for (const auto& t : f.getTargets())
    {
        const auto id = FileIdentity::of (t.path);
        if (id.isFolder())
            return named (t.path) + " is a folder";
        if (id.exists())
        {
            ++existing;
            some = t.path;
        }
        else
            missing = t.path;
    }
    if (existing == 0 || force)
        return {};
    if (existing == f.getTargets().size())
        return "skip";
    return named (some) + " exists but " + named (missing) + " does not; --force renders them again";
}
} // namespace

int BatchCommand::run (const RenderOptions& options)
{
    SignalCleanup::install();
    const auto outputFolder = FileIdentity::of (options.outputDir);
    if (outputFolder.exists() && ! outputFolder.isFolder())
        return fail ("--output-dir " + named (options.outputDir) + " is not a folder");

    std::vector<InputCollector::Problem> problems;
    const auto inputs = InputCollector::collect (options.inputPaths, options.recursive, options.outputDir, problems);
    if (inputs.empty() && problems.empty())
        return fail (std::string ("no audio files in the inputs")
                     + (options.recursive ? "" : " (--recursive searches their subfolders too)"));

    std::vector<BatchFile> all;
    all.reserve (inputs.size());
    for (const auto& in : inputs)
        all.emplace_back (in.path, in.relative, in.bytes, options.stemsPerInput, options.outputDir);
    if (auto error = checkTargets (all); ! error.empty())
        return fail (error);

    // This machine's share, the same whichever machine computes it: the inputs are sorted.
    std::vector<const BatchFile*> shard;
    int64_t shardBytes = 0;
    for (size_t i = (size_t) options.shardIndex; i < all.size(); i += (size_t) options.shardCount)
    {
        shard.push_back (&all[i]);
        shardBytes += all[i].getBytes();
    }

    const int cores = (int) std::max (1u, std::thread::hardware_concurrency());
    const int jobs = options.jobs > 0 ? options.jobs : std::min (cores, maxJobs);
    BatchProgress progress (BatchProgress::styleFor (options.quiet), (int) (shard.size() + problems.size()),
                            shardBytes, jobs);
    for (const auto& p : problems)
        progress.failedBeforeStart (p.path, p.reason, 0);

    // Folders are made before any render starts, and kept: another render of this batch, or of
    // another shard writing into the same output folder, may be about to write into one that
    // is empty now. Only Ctrl-C removes those still empty.
    CreatedFolders folders;
    std::vector<const BatchFile*> pending;
    for (const auto* f : shard)
    {
        auto reason = existingOutputs (*f, options.force);
        if (reason == "skip")
        {
            progress.skipped (f->getBytes());
            continue;
        }
        for (const auto& t : f->getTargets())
            if (reason.empty())
                folders.make (folderOf (t.path), reason);
        if (! reason.empty())
            progress.failedBeforeStart (f->getInputPath(), reason, f->getBytes());
        else
            pending.push_back (f);
    }
    folders.keep();

    BatchFile::Settings settings;
    settings.parameters = options.parameters;
    settings.blockSize = options.blockSize;
    settings.randomBlocksSeed = options.randomBlocksSeed;
    settings.allowTruncated = options.allowTruncated;
    // The cores not taken by parallel files go to the channels of each file.
    settings.threads = std::max (1, cores / jobs);

    std::atomic<bool> stop { options.failFast && progress.getFailed() > 0 };
    std::atomic<size_t> next { 0 };
    auto work = [&] (int slot)
    {
        while (! stop)
        {
            const size_t i = next++;
            if (i >= pending.size())
                return;
            const auto& f = *pending[i];
            progress.started (slot, f.getInputPath(), f.getBytes());
            BatchFile::Listener listener { [&] (double seconds) { progress.opened (slot, seconds); },
                                           [&] (double done) { progress.advanced (slot, done); } };
            const auto result = f.render (settings, stop, listener);
            for (const auto& w : result.warnings)
                progress.warning (f.getInputPath(), w);
            if (result.status == BatchFile::Status::rendered)
                progress.rendered (slot);
            else if (result.status == BatchFile::Status::stopped)
                progress.stopped (slot);
            else
            {
                progress.failed (slot, result.error);
                if (options.failFast)
                    stop = true;
            }
        }
    };
    std::vector<std::thread> workers;
    for (int slot = 1; slot < std::min<int> (jobs, (int) pending.size()); ++slot)
        workers.emplace_back (work, slot);
    work (0);
    for (auto& w : workers)
        w.join();

    progress.finish();
    return progress.getFailed() > 0 ? 1 : 0;
}
} // namespace vk
