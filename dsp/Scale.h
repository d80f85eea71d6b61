#pragma once

#include <array>
#include <memory>
#include <vector>

namespace vk
{
class FilterBank;

// Maps values between a linear range and a normalised position on a frequency or amplitude
// scale, and resamples whole spectra onto a scale through cached triangular filter banks.
// The mappings are static; an instance is needed only for the bank cache and the index
// resampling, and is not safe for concurrent use.
class Scale
{
public:
    enum Type : int
    {
        LINEAR = 0,
        NORMALIZED,
        DB,
        LOG,
        LOG10,
        LOG_SCALE,
        MEL,
        MEL_FILTER,
        MEL_INV,
        MEL_FILTER_INV,
        DB_INV,
        LOW_ZOOM,
        LOG_NO_NORM,
        LOG_NO_NORM_INV
    };

    // One value per scale that has a filter bank; -1 (no bank) is returned by
    // typeToFilterBankType for the other types.
    enum FilterBankType : int
    {
        FILTER_BANK_LINEAR = 0,
        FILTER_BANK_LOG,
        FILTER_BANK_LOG10,
        FILTER_BANK_LOG_SCALE,
        FILTER_BANK_MEL,
        FILTER_BANK_LOW_ZOOM
    };

    static constexpr int numFilterBankTypes = 6;

    Scale();
    ~Scale();

    Scale (const Scale&) = delete;
    Scale& operator= (const Scale&) = delete;

    // Scalar mappings (the range is not guarded: lo != hi is the caller's business).
    static float applyScale (Type type, float x, float lo, float hi);
    static float applyScaleInv (Type type, float y, float lo, float hi);

    // In-place vector mappings; a collapsed range gives zeros.
    static void applyScaleForEach (Type type, std::vector<float>* values, float lo, float hi);
    static void applyScaleInvForEach (Type type, std::vector<float>* values, float lo, float hi);

    // Resamples a linear-frequency spectrum onto the bank's scale (or back) with numBins
    // output bins. The first call for a bank type, and any change of input length, sample
    // rate or output size, builds a bank (allocates); later calls only apply it.
    void applyScaleFilterBank (FilterBankType type, std::vector<float>* output,
                               const std::vector<float>& input, float sampleRate, int numBins);
    void applyScaleFilterBankInv (FilterBankType type, std::vector<float>* output,
                                  const std::vector<float>& input, float sampleRate, int numBins);

    static FilterBankType typeToFilterBankType (Type type);
    static Type filterBankTypeToType (FilterBankType type);

    // Nearest-index resampling of linearly spread values onto a scale, in place.
    void dataToLogScale (std::vector<float>* values);
    void dataToMel (std::vector<float>* values, float lo, float hi);
    // LOG_SCALE: dataToLogScale; MEL: dataToMel; other types leave the values alone.
    void applyScale (Type type, std::vector<float>* values, float lo, float hi);

    // The named mappings behind the rows NORMALIZED, DB, LOG, LOG10, MEL, LOW_ZOOM,
    // LOG_SCALE and LOG_NO_NORM of applyScale / applyScaleInv.
    static float valueToNormalized (float x, float lo, float hi);
    static float normalizedToDB (float x, float lo, float hi);
    static float normalizedToLog (float x, float lo, float hi);
    static float normalizedToLog10 (float x, float lo, float hi);
    static float normalizedToMel (float x, float lo, float hi);
    static float normalizedToLowZoom (float x, float lo, float hi);
    static float normalizedToLogScale (float x);
    static float toLog (float x);

    static float valueToNormalizedInv (float y, float lo, float hi);
    static float normalizedToDBInv (float y, float lo, float hi);
    static float normalizedToLogInv (float y, float lo, float hi);
    static float normalizedToLog10Inv (float y, float lo, float hi);
    static float normalizedToMelInv (float y, float lo, float hi);
    static float normalizedToLowZoomInv (float y, float lo, float hi);
    static float normalizedToLogScaleInv (float y);
    static float toLogInv (float y);

    static void valueToNormalizedForEach (std::vector<float>* values, float lo, float hi);
    static void normalizedToDBForEach (std::vector<float>* values, float lo, float hi);
    static void normalizedToLogForEach (std::vector<float>* values, float lo, float hi);
    static void normalizedToLog10ForEach (std::vector<float>* values, float lo, float hi);
    static void normalizedToMelForEach (std::vector<float>* values, float lo, float hi);
    static void normalizedToLowZoomForEach (std::vector<float>* values, float lo, float hi);
    static void normalizedToLogScaleForEach (std::vector<float>* values);
    static void toLogForEach (std::vector<float>* values);

    static void valueToNormalizedInvForEach (std::vector<float>* values, float lo, float hi);
    static void normalizedToDBInvForEach (std::vector<float>* values, float lo, float hi);
    static void normalizedToLogInvForEach (std::vector<float>* values, float lo, float hi);
    static void normalizedToLog10InvForEach (std::vector<float>* values, float lo, float hi);
    static void normalizedToMelInvForEach (std::vector<float>* values, float lo, float hi);
    static void normalizedToLowZoomInvForEach (std::vector<float>* values, float lo, float hi);
    static void normalizedToLogScaleInvForEach (std::vector<float>* values);
    static void toLogInvForEach (std::vector<float>* values);

    // The bank cached for a type, or null before its first use (for tests and inspection).
    const FilterBank* getFilterBank (FilterBankType type) const;

private:
    FilterBank* getOrCreateFilterBank (FilterBankType type);

    std::array<std::unique_ptr<FilterBank>, numFilterBankTypes> filterBanks;
    std::vector<float> tmpLogScale;
    std::vector<float> tmpMel;
};
} // namespace vk
