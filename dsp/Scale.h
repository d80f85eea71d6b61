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
    enum class Type : int
    {
        linear = 0,
        normalized,
        dB,
        log,
        mel,
        melInv,
        dBInv
    };

    // One value per scale that has a filter bank; typeToFilterBankType returns none for
    // the other types.
    enum class FilterBankType : int
    {
        none = -1,
        linear = 0,
        log,
        mel
    };

    static constexpr int numFilterBankTypes = 3;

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

    // The named mappings behind the rows normalized, dB, log and mel of applyScale /
    // applyScaleInv.
    static float valueToNormalized (float x, float lo, float hi);
    static float normalizedToDB (float x, float lo, float hi);
    static float normalizedToLog (float x, float lo, float hi);
    static float normalizedToMel (float x, float lo, float hi);

    static float valueToNormalizedInv (float y, float lo, float hi);
    static float normalizedToDBInv (float y, float lo, float hi);
    static float normalizedToLogInv (float y, float lo, float hi);
    static float normalizedToMelInv (float y, float lo, float hi);

    static void valueToNormalizedForEach (std::vector<float>* values, float lo, float hi);
    static void normalizedToDBForEach (std::vector<float>* values, float lo, float hi);
    static void normalizedToLogForEach (std::vector<float>* values, float lo, float hi);
    static void normalizedToMelForEach (std::vector<float>* values, float lo, float hi);

    static void valueToNormalizedInvForEach (std::vector<float>* values, float lo, float hi);
    static void normalizedToDBInvForEach (std::vector<float>* values, float lo, float hi);
    static void normalizedToLogInvForEach (std::vector<float>* values, float lo, float hi);
    static void normalizedToMelInvForEach (std::vector<float>* values, float lo, float hi);

    // The bank cached for a type, or null before its first use (for tests and inspection).
    const FilterBank* getFilterBank (FilterBankType type) const;

private:
    FilterBank* getOrCreateFilterBank (FilterBankType type);

    std::array<std::unique_ptr<FilterBank>, numFilterBankTypes> filterBanks;
};
} // namespace vk
