#include "tests/common/InverseTransformCounter.h"

#include <dlfcn.h>
#include <fftw3.h>

std::atomic<long> inverseTransforms { 0 };

namespace
{
// FFTW's own function, looked up at start-up (never inside a counted call): the library comes
// with the plug-in, after the executable, so it is asked for directly.
using InverseFn = void (*) (const fftwf_plan, fftwf_complex*, float*);
const InverseFn realInverse = (InverseFn) dlsym (dlopen ("libfftw3f.so.3", RTLD_NOW), "fftwf_execute_dft_c2r");
} // namespace

extern "C" __attribute__ ((visibility ("default"))) void fftwf_execute_dft_c2r (const fftwf_plan plan, fftwf_complex* in, float* out)
{
    ++inverseTransforms;
    realInverse (plan, in, out);
}
