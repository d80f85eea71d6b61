#include "quality/TrainingData.h"

#include "dsp/OverlapAdd.h"
#include "engine/VornKetraEngine.h"
#include "quality/SeededRandom.h"
#include "separation/MaskFeatures.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace vk
{
namespace
{
constexpr int numColumns = MaskFeatures::numFeatures + 2;

// The spectra the plug-in's frame processor sees of a signal, frame by frame.
std::vector<std::vector<std::complex<float>>> spectraOf (const std::vector<float>& signal, int fftSize)
{
    struct Capture : OverlapAddProcessor
    {
        std::vector<std::vector<std::complex<float>>> frames;
        void processFFT (std::vector<std::complex<float>>* spectrum) noexcept override { frames.push_back (*spectrum); }
    } capture;
    OverlapAdd analysis (false);
    analysis.addProcessor (&capture);
    analysis.prepare ({ Corpus::sampleRate, fftSize, VornKetraEngine::overlap, fftSize });
    analysis.feed (signal.data(), (int) signal.size());
    return std::move (capture.frames);
}
} // namespace

bool TrainingData::write (const Corpus& corpus, const std::string& folder, const Settings& settings, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories (folder, ec);
    std::ofstream index (fs::path (folder) / "index.csv");
    if (! index)
    {
        error = "cannot write " + (fs::path (folder) / "index.csv").string();
        return false;
    }
    index << "file,harmonic,harmonic_category,noise,noise_category,hnr_db,peak_dbfs,rows,columns\n";

    const int fftSize = VornKetraEngine::fftSizeFor (Corpus::sampleRate);
    SeededRandom random (settings.seed);
    MaskFeatures features;
    int count = 0;
    for (const auto& pair : Corpus::pairs (Corpus::Half::development))
        for (int m = 0; m < settings.mixturesPerPair; ++m)
        {
            const auto hnr = (float) random.uniform (settings.lowestHnrDB, settings.highestHnrDB);
            const auto peak = (float) random.uniform (settings.lowestPeakDBFS, settings.highestPeakDBFS);
            const auto mixture = corpus.mixture (pair, hnr, peak, (uint32_t) random.next());
            const auto mix = spectraOf (mixture.mixture, fftSize);
            const auto harmonic = spectraOf (mixture.harmonic, fftSize);
            const auto noise = spectraOf (mixture.noise, fftSize);

            const ProcessSpec spec { Corpus::sampleRate, fftSize, VornKetraEngine::overlap, fftSize };
            const int bins = spec.numBins();
            features.prepare (spec);
            std::vector<float> magns ((size_t) bins);
            std::vector<float> rows;
            for (size_t t = 0; t < mix.size(); ++t)
            {
                for (int k = 0; k < bins; ++k)
                    magns[(size_t) k] = std::abs (mix[t][(size_t) k]);
                features.push (mix[t].data(), magns.data(), bins);
                if (t < (size_t) MaskFeatures::lookAheadFrames)
                    continue;
                const size_t centre = t - (size_t) MaskFeatures::lookAheadFrames;
                const float* binFeatures = features.binFeatures();
                const float* frameFeatures = features.frameFeatures();
                for (int k = 0; k < bins; ++k)
                {
                    if (random.uniform() >= settings.keptShare)
                        continue;
                    for (int f = 0; f < MaskFeatures::numBinFeatures; ++f)
                        rows.push_back (binFeatures[(size_t) f * (size_t) features.stride() + (size_t) k]);
                    rows.insert (rows.end(), frameFeatures, frameFeatures + MaskFeatures::numFrameFeatures);
                    const float h = std::norm (harmonic[centre][(size_t) k]);
                    const float n = std::norm (noise[centre][(size_t) k]);
                    rows.push_back (h + n > 0.0f ? h / (h + n) : 0.0f);
                    rows.push_back (std::norm (mix[centre][(size_t) k]));
                }
            }

            char name[64];
            std::snprintf (name, sizeof (name), "mixture-%04d.f32", count++);
            std::ofstream out (fs::path (folder) / name, std::ios::binary);
            out.write (reinterpret_cast<const char*> (rows.data()), (std::streamsize) (rows.size() * sizeof (float)));
            if (! out)
            {
                error = "cannot write " + (fs::path (folder) / name).string();
                return false;
            }
            index << name << ',' << pair.harmonic->id << ',' << Corpus::categoryName (pair.harmonic->category) << ','
                  << pair.noise->id << ',' << Corpus::categoryName (pair.noise->category) << ',' << hnr << ',' << peak
                  << ',' << rows.size() / numColumns << ',' << numColumns << '\n';
        }
    return true;
}
} // namespace vk
