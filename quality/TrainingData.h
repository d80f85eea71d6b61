#pragma once

#include "quality/Corpus.h"

#include <cstdint>
#include <string>

namespace vk
{
// Rows for training Refined's mask network: for bins of frames of mixtures of the corpus's
// development half (never the held-out half), the features the plug-in computes (MaskFeatures),
// the bin's ideal ratio mask from the two parts as mixed, and its power in the mixture. Each
// development pair is mixed several times, at ratios, levels and noise offsets drawn from a seed.
//
// Written to a folder: one file of float32 rows (bin features, frame features, target, power)
// per mixture, and index.csv naming each file's sources, category and ratio.
namespace TrainingData
{
struct Settings
{
    int mixturesPerPair = 4;
    uint32_t seed = 20261213;
    double keptShare = 0.3; // of the (frame, bin) cells, drawn from the seed
    float lowestHnrDB = -5.0f, highestHnrDB = 15.0f;
    float lowestPeakDBFS = -21.0f, highestPeakDBFS = -1.0f;
};

// False with a message when the folder can't be written.
bool write (const Corpus& corpus, const std::string& folder, const Settings& settings, std::string& error);
} // namespace TrainingData
} // namespace vk
