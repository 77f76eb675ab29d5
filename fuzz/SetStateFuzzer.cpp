#include "FuzzEnvironment.h"

#include <cstddef>
#include <cstdint>
#include <limits>

// Arbitrary bytes handed over as a saved state block, as a host or a damaged settings file might.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzEnvironment::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    auto& processor = FuzzEnvironment::freshProcessor();

    processor.setStateInformation (data, (int) size);
    FuzzEnvironment::checkParametersValid (processor);
    FuzzEnvironment::check (processor.presetManager.getCurrentPresetName() == "Default", "preset name kept");

    // Whatever was taken in, the processor's own block of it must restore the same state.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto before = FuzzEnvironment::snapshot (processor);

    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    FuzzEnvironment::checkParametersValid (processor);
    FuzzEnvironment::check (FuzzEnvironment::snapshot (processor) == before, "own block restores the same state");
    return 0;
}
