#pragma once

#include <atomic>

// The inverse transforms the plug-in makes, counted by interposing FFTW's
// fftwf_execute_dft_c2r: one per channel and frame for the main output, one more for each part
// output it computes. Link InverseTransformCounter.cpp into the test executable.
extern std::atomic<long> inverseTransforms;
