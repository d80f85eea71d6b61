/*
 * Each update moves the last estimate toward the measurement by gain E / (E + M). The error E then
 * shrinks by (1 - gain) and grows by processNoise times the step taken, so a jump raises the next
 * gain. With the defaults of 0.01 and 0.01, the first gain is 0.5.
 */
#include "separation/tracker/KalmanFilter.h"

#include <cmath>

namespace vk
{
KalmanFilter::KalmanFilter (float measurementErr, float estimateErr, float noise)
    : measurementError (measurementErr), estimateError (estimateErr), processNoise (noise)
{
}

void KalmanFilter::initEstimate (float value)
{
    lastEstimate = value;
}

float KalmanFilter::updateEstimate (float measurement)
{
    kalmanGain = estimateError / (estimateError + measurementError);
    currentEstimate = lastEstimate + kalmanGain * (measurement - lastEstimate);
    estimateError = (float) ((double) ((1.0f - kalmanGain) * estimateError)
                             + (double) (std::fabs (lastEstimate - currentEstimate) * processNoise));
    lastEstimate = currentEstimate;
    return currentEstimate;
}
} // namespace vk
