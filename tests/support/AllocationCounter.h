#pragma once

#include <cstddef>

/** Counts the global operator new calls made on the calling thread while an instance is alive.

    The test binaries replace the global allocation operators, so anything that allocates
    through new (std::vector, juce::String, juce::HeapBlock, ...) is seen.
*/
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter() noexcept;

    std::size_t getCount() const noexcept;

private:
    std::size_t countAtStart;
    bool wasCounting;
};
