#include "dsp/BufProcessor.h"

#include "dsp/Utils.h"

void BufProcessor::processFFT (std::vector<std::complex<float>>* spectrum)
{
    Utils::complexToMagn (&magns, *spectrum);
}

void BufProcessor::getMagnsBuffer (std::vector<float>* out) const
{
    *out = magns;
}
