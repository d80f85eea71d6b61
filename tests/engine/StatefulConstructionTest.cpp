// Every stateful class of the signal path, in one table: constructing it allocates nothing, so
// that only prepare sizes storage (once, at the stream's real sizes) and a class built before
// the host says its rate never holds buffers of a guessed size.

#include "dsp/BiquadRBJ.h"
#include "dsp/BufProcessor.h"
#include "dsp/CircularBuffer.h"
#include "dsp/CrossoverSplitter.h"
#include "dsp/Delay.h"
#include "dsp/FilterBank.h"
#include "dsp/FilterRBJ2X.h"
#include "dsp/OverlapAdd.h"
#include "dsp/ParamSmoother.h"
#include "dsp/RealFft.h"
#include "dsp/Ring.h"
#include "dsp/Scale.h"
#include "engine/ChannelChain.h"
#include "engine/DisplayTap.h"
#include "engine/VornKetraEngine.h"
#include "separation/KetraProcessor.h"
#include "separation/MaskFeatures.h"
#include "separation/MaskNetwork.h"
#include "separation/RefinedMasking.h"
#include "separation/WienerSoftMasking.h"
#include "separation/tracker/PartialAssociation.h"
#include "separation/tracker/PartialDetection.h"
#include "separation/tracker/PartialEnvelopes.h"
#include "separation/tracker/PartialTracker.h"
#include "separation/tracker/TrackIdIndex.h"

#include "tests/common/CountingAllocator.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <memory>
#include <string>
#include <vector>

using namespace vk;

namespace
{
// Constructs (and destroys) one instance in place, in storage allocated outside the count.
template <typename T, typename... Args>
std::function<void (void*)> construct (Args... args)
{
    return [args...] (void* storage)
    {
        auto* instance = new (storage) T (args...);
        instance->~T();
    };
}

struct Case
{
    std::string name;
    size_t size;
    std::function<void (void*)> constructAndDestroy;
};

template <typename T, typename... Args>
Case make (std::string name, Args... args)
{
    return { std::move (name), sizeof (T), construct<T> (args...) };
}
} // namespace

TEST (StatefulConstruction, ConstructorsAllocateNothing)
{
    const Case cases[] = {
        make<OverlapAdd> ("OverlapAdd", true),
        make<OverlapAdd> ("OverlapAdd, analysis only", false),
        make<RealFft> ("RealFft"),
        make<CircularBuffer<float>> ("CircularBuffer"),
        make<Ring<float>> ("Ring"),
        make<Scale> ("Scale"),
        make<FilterBank> ("FilterBank", Scale::Type::linear),
        make<Delay> ("Delay", 2048.0f),
        make<CrossoverSplitter> ("CrossoverSplitter", 700.0f, 44100.0f),
        make<FilterRBJ2X> ("FilterRBJ2X", BiquadRBJ::Type::lowPass, 44100.0f, 700.0f),
        make<ParamSmoother> ("ParamSmoother", 1.0f, 140.0f, 44100.0f),
        make<BufProcessor> ("BufProcessor"),
        make<KetraProcessor> ("KetraProcessor"),
        make<WienerSoftMasking> ("WienerSoftMasking"),
        make<RefinedMasking> ("RefinedMasking"),
        make<MaskFeatures> ("MaskFeatures"),
        make<MaskNetwork> ("MaskNetwork"),
        make<PartialDetection> ("PartialDetection"),
        make<PartialAssociation> ("PartialAssociation"),
        make<PartialEnvelopes> ("PartialEnvelopes"),
        make<TrackIdIndex> ("TrackIdIndex"),
        make<PartialTracker> ("PartialTracker"),
        make<DisplayTap> ("DisplayTap"),
        make<ChannelChain> ("ChannelChain"),
        make<VornKetraEngine> ("VornKetraEngine"),
    };

    for (const auto& c : cases)
    {
        // Room for any alignment the class asks for.
        std::vector<unsigned char> storage (c.size + 256);
        void* aligned = storage.data();
        size_t space = storage.size();
        ASSERT_NE (std::align (256, c.size, aligned, space), nullptr);

        vktest::AllocationScope scope;
        c.constructAndDestroy (aligned);
        scope.stop();
        EXPECT_EQ (scope.allocatorCalls(), 0) << c.name << ": " << scope.describe();
    }
}
