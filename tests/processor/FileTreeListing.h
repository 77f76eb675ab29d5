#pragma once

#include <juce_core/juce_core.h>

namespace FileTreeListing
{
/** Every file and folder below the folder, with its size, in a fixed order: two listings compare
    equal only when nothing was written, removed or resized in between. */
inline juce::StringArray everythingUnder (const juce::File& folder)
{
    juce::StringArray paths;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
        paths.add (f.getFullPathName() + " " + juce::String (f.getSize()));
    paths.sort (false);
    return paths;
}
} // namespace FileTreeListing
