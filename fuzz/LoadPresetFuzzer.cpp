#include "FuzzEnvironment.h"

#include <cstddef>
#include <cstdint>

// Arbitrary bytes as the contents of a preset file in the preset folder.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzEnvironment::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = FuzzEnvironment::freshProcessor();
    auto& presets = processor.presetManager;

    FuzzEnvironment::check (PresetManager::getPresetFile ("Fuzz").replaceWithData (data, size), "preset file written");

    const auto loaded = presets.loadPreset ("Fuzz");
    FuzzEnvironment::checkParametersValid (processor);
    FuzzEnvironment::check (presets.getCurrentPresetName() == (loaded ? "Fuzz" : "Default"),
                            "preset name follows the load");

    if (!loaded)
        return 0;

    // A loaded tree, written back out, must load again to the same state.
    presets.savePreset ("Fuzz Saved");
    const auto before = FuzzEnvironment::snapshot (processor);
    FuzzEnvironment::check (presets.loadPreset ("Fuzz Saved"), "saved preset loads");
    FuzzEnvironment::checkParametersValid (processor);
    FuzzEnvironment::check (FuzzEnvironment::snapshot (processor) == before, "saved preset restores the same state");
    return 0;
}
