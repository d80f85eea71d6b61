#include "dsp/BufProcessor.h"

#include "dsp/SpectrumMath.h"

namespace vk
{
void BufProcessor::processFFT (std::vector<std::complex<float>>* spectrum) noexcept
{
    SpectrumMath::complexToMagn (&magns, *spectrum);
}

void BufProcessor::getMagnsBuffer (std::vector<float>* out) const
{
    *out = magns;
}
} // namespace vk
