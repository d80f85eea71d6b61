#pragma once

namespace vk
{
// Scalar Kalman estimator. A partial's filter smooths the normalised frequency of its track
// and travels with the track from frame to frame (copying a partial copies its filter).
class KalmanFilter
{
public:
    KalmanFilter (float measurementError, float estimateError, float processNoise);

    KalmanFilter (const KalmanFilter&) = default;
    KalmanFilter& operator= (const KalmanFilter&) = default;

    // Sets the estimate the next update starts from.
    void initEstimate (float value);

    // Folds in one measurement and returns the new estimate.
    float updateEstimate (float measurement);

    void setMeasurementError (float error) { measurementError = error; }
    void setEstimateError (float error) { estimateError = error; }
    void setProcessNoise (float noise) { processNoise = noise; }

    float getKalmanGain() const { return kalmanGain; }
    float getEstimateError() const { return estimateError; }

private:
    float measurementError;
    float estimateError;
    float processNoise;
    float currentEstimate = 0.0f;
    float lastEstimate = 0.0f;
    float kalmanGain = 0.0f;
};
} // namespace vk
