// vk-train-data: writes the rows Refined's mask network is trained on, from mixtures of the
// quality corpus's development half (quality/train/train_mask_network.py reads them).

#include "quality/TrainingData.h"

#include <cstdlib>
#include <iostream>
#include <string>

using namespace vk;

int main (int argc, char** argv)
{
    if (argc < 2 || std::string (argv[1]) == "--help")
    {
        std::cerr << "usage: vk-train-data FOLDER [MIXTURES_PER_PAIR [SEED [KEPT_SHARE]]]\n"
                     "  Writes FOLDER/index.csv and one file of float32 rows per mixture of the\n"
                     "  development half: the mask features of a bin, its ideal ratio mask, its power.\n";
        return argc < 2 ? 1 : 0;
    }
    TrainingData::Settings settings;
    if (argc > 2)
        settings.mixturesPerPair = std::atoi (argv[2]);
    if (argc > 3)
        settings.seed = (uint32_t) std::strtoul (argv[3], nullptr, 10);
    if (argc > 4)
        settings.keptShare = std::atof (argv[4]);

    Corpus corpus;
    std::string error;
    if (! corpus.load (Corpus::defaultPaths(), error) || ! TrainingData::write (corpus, argv[1], settings, error))
    {
        std::cerr << "vk-train-data: error: " << error << "\n";
        return 1;
    }
    return 0;
}
