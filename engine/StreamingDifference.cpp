#include "StreamingDifference.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__) || defined(__clang__)
 #define LUMRA_VECTOR_EXTENSIONS 1
 #define LUMRA_ALWAYS_INLINE inline __attribute__ ((always_inline))
#else
 #define LUMRA_VECTOR_EXTENSIONS 0
 #define LUMRA_ALWAYS_INLINE inline
#endif

#if LUMRA_VECTOR_EXTENSIONS && (defined(__x86_64__) || defined(__i386__))
 #define LUMRA_WIDE_VECTOR_PATHS 1
#else
 #define LUMRA_WIDE_VECTOR_PATHS 0
#endif

namespace
{
// Pushes per group. It divides the hop of 512, so groups never straddle the end of a window.
constexpr int groupSize = 16;

// Lags are taken in blocks of this many vectors. While a group's terms are added, the block's
// sums for several windows at once stay in registers: a term is worked out once and added to
// every window that owns it, and enough independent sums are in flight to hide the adds' latency.
constexpr int vectorsPerBlock = 4;

// The widest vectors have 16 lanes. Rows are padded to whole blocks of them and start on a cache
// line, so every path's sums are aligned and no block runs past its row.
constexpr int maxLanes = 16;
constexpr int rowPaddingLanes = maxLanes * vectorsPerBlock;
constexpr int alignmentBytes = 64;

/*  Lane types: plain loads and stores, a lane ramp, and a mask that keeps a term only in chosen
    lanes. Masked-off lanes add +0, which leaves a sum of squares (never -0) exactly as it was, so
    a masked block adds precisely the terms its window owns.

    Compilers spread a scalar over the lanes of these generic vectors one lane at a time when the
    code is inlined into a function built for wider registers, so the hot loops never do it: the
    samples of a group are laid out once per group as rows of equal lanes and loaded from there.
*/
#if LUMRA_VECTOR_EXTENSIONS
// These helpers are only ever inlined into code built for their register width, so no call
// crosses the ABI that the compiler warns about.
 #if defined(__clang__)
  #pragma clang diagnostic ignored "-Wpsabi"
 #else
  #pragma GCC diagnostic ignored "-Wpsabi"
 #endif
typedef float Float4 __attribute__ ((vector_size (16)));
typedef int Int4 __attribute__ ((vector_size (16)));
typedef float Float8 __attribute__ ((vector_size (32)));
typedef int Int8 __attribute__ ((vector_size (32)));
typedef float Float16 __attribute__ ((vector_size (64)));
typedef int Int16 __attribute__ ((vector_size (64)));

template <typename FloatVector, typename IntVector, int lanes, int sumRegisters>
struct VectorLanes
{
    using Float = FloatVector;
    static constexpr int width = lanes;
    static constexpr int sums = sumRegisters;

    static LUMRA_ALWAYS_INLINE Float load (const float* source) noexcept
    {
        Float v;
        std::memcpy (&v, source, sizeof (v));
        return v;
    }

    static LUMRA_ALWAYS_INLINE void store (float* destination, const Float& v) noexcept
    {
        std::memcpy (destination, &v, sizeof (v));
    }

    static LUMRA_ALWAYS_INLINE Float ramp (float first, float step) noexcept
    {
        Float v {};
        for (int i = 0; i < lanes; ++i)
            v[i] = first + step * (float) i;
        return v;
    }

    static LUMRA_ALWAYS_INLINE Float keepWhereNotPositive (const Float& term, const Float& value) noexcept
    {
        return (Float) ((IntVector) term & (IntVector) (value <= Float {}));
    }
};

// Registers for sums: what is left after the sample, the terms and a load. x86-64 has 16 SSE or
// AVX registers and 32 AVX-512 registers.
using PlainLanes = VectorLanes<Float4, Int4, 4, 12>;
using Avx2Lanes = VectorLanes<Float8, Int8, 8, 12>;
using Avx512Lanes = VectorLanes<Float16, Int16, 16, 24>;
#else
struct PlainLanes
{
    using Float = float;
    static constexpr int width = 1;
    static constexpr int sums = 12;

    static Float load (const float* source) noexcept { return *source; }
    static void store (float* destination, Float v) noexcept { *destination = v; }
    static Float ramp (float first, float) noexcept { return first; }
    static Float keepWhereNotPositive (Float term, Float value) noexcept { return value <= 0.0f ? term : 0.0f; }
};
#endif

/*  One group of pushes as the kernels see it. Sample i of the group (0 = first) is
    newest[count - 1 - i], and the sample lag pushes before it is newest[count - 1 - i + lag];
    spread holds sample i in every lane of its row i. Rows are listed oldest window first; the
    window of row `age` had firstBefore - age * hopSize of its samples before the group, so term
    (i, lag) belongs to it when lag <= i + that number (the earlier sample lies inside the window).
*/
struct Group
{
    const float* newest;
    int count;
    float* spread;
    float* rowStorage;
    const int* rowOffsets; // from rowStorage to each row, oldest window first
    int numRows;
    int firstBefore;
    int hopSize;
    int maxLag;
    float** wholeRows; // room for numRows pointers
};

// Adds the group's terms for `vectors` vectors of lags from firstLag on to rows whose windows own
// all of them. blocks[r] points at row r's sum for firstLag.
template <typename Lanes, int rows, int vectors>
LUMRA_ALWAYS_INLINE void addToWholeRows (float* const* blocks, const Group& group, int firstLag) noexcept
{
    using Float = typename Lanes::Float;
    Float sums[(size_t) rows][(size_t) vectors];

    for (int r = 0; r < rows; ++r)
        for (int v = 0; v < vectors; ++v)
            sums[r][v] = Lanes::load (blocks[r] + v * Lanes::width);

    for (int i = 0; i < group.count; ++i)
    {
        const float* current = group.newest + (group.count - 1 - i);
        const Float x = Lanes::load (group.spread + i * Lanes::width);

        for (int v = 0; v < vectors; ++v)
        {
            const Float diff = Lanes::load (current + firstLag + v * Lanes::width) - x;
            const Float term = diff * diff;

            for (int r = 0; r < rows; ++r)
                sums[r][v] += term;
        }
    }

    for (int r = 0; r < rows; ++r)
        for (int v = 0; v < vectors; ++v)
            Lanes::store (blocks[r] + v * Lanes::width, sums[r][v]);
}

// The same for any count of rows up to `rows`, which fill at most the sum registers.
template <typename Lanes, int vectors, int rows = Lanes::sums / vectors>
LUMRA_ALWAYS_INLINE void addToWholeRows (float* const* blocks, int count, const Group& group, int firstLag) noexcept
{
    if constexpr (rows > 1)
    {
        if (count < rows)
        {
            addToWholeRows<Lanes, vectors, rows - 1> (blocks, count, group, firstLag);
            return;
        }
    }

    addToWholeRows<Lanes, rows, vectors> (blocks, group, firstLag);
}

// A whole block for any number of rows: few rows take the block at once; more take it in
// halves, as many rows at a time as the registers hold.
template <typename Lanes>
LUMRA_ALWAYS_INLINE void addToWholeRowsOfBlock (float** blocks, int count, const Group& group, int firstLag) noexcept
{
    constexpr int halfWidth = vectorsPerBlock / 2;
    constexpr int rowsPerHalf = Lanes::sums / halfWidth;

    if (count * vectorsPerBlock <= Lanes::sums)
    {
        addToWholeRows<Lanes, vectorsPerBlock> (blocks, count, group, firstLag);
        return;
    }

    for (int half = 0; half < 2; ++half)
    {
        const int offset = half * halfWidth * Lanes::width;

        for (int first = 0; first < count; first += rowsPerHalf)
        {
            const int rows = count - first < rowsPerHalf ? count - first : rowsPerHalf;
            float* halves[(size_t) rowsPerHalf];

            for (int r = 0; r < rows; ++r)
                halves[r] = blocks[first + r] + offset;

            addToWholeRows<Lanes, halfWidth> (halves, rows, group, firstLag + offset);
        }
    }
}

// The same for a row whose window opened so recently that it owns only some of the terms.
template <typename Lanes>
LUMRA_ALWAYS_INLINE void addToPartOfRow (float* block, const Group& group, int firstLag, int before) noexcept
{
    using Float = typename Lanes::Float;
    Float sums[(size_t) vectorsPerBlock];
    Float lagsBeyond[(size_t) vectorsPerBlock]; // per lane: lag - (i + before), owned when <= 0
    const Float one = Lanes::ramp (1.0f, 0.0f);

    for (int v = 0; v < vectorsPerBlock; ++v)
    {
        sums[v] = Lanes::load (block + v * Lanes::width);
        lagsBeyond[v] = Lanes::ramp ((float) (firstLag + v * Lanes::width - before), 1.0f);
    }

    for (int i = 0; i < group.count; ++i)
    {
        const float* current = group.newest + (group.count - 1 - i);
        const Float x = Lanes::load (group.spread + i * Lanes::width);

        for (int v = 0; v < vectorsPerBlock; ++v)
        {
            const Float diff = Lanes::load (current + firstLag + v * Lanes::width) - x;
            sums[v] += Lanes::keepWhereNotPositive (diff * diff, lagsBeyond[v]);
            lagsBeyond[v] -= one;
        }
    }

    for (int v = 0; v < vectorsPerBlock; ++v)
        Lanes::store (block + v * Lanes::width, sums[v]);
}

template <typename Lanes>
LUMRA_ALWAYS_INLINE void addGroup (const Group& group) noexcept
{
    for (int i = 0; i < group.count; ++i)
        for (int lane = 0; lane < Lanes::width; ++lane)
            group.spread[i * Lanes::width + lane] = group.newest[group.count - 1 - i];

    constexpr int blockLanes = Lanes::width * vectorsPerBlock;

    for (int firstLag = 1; firstLag <= group.maxLag; firstLag += blockLanes)
    {
        const int lastLag = firstLag + blockLanes - 1 < group.maxLag ? firstLag + blockLanes - 1 : group.maxLag;
        int numWhole = 0;

        // Older windows own more of the terms; once a window owns none in this block of lags,
        // no younger one does.
        for (int age = 0; age < group.numRows; ++age)
        {
            const int before = group.firstBefore - age * group.hopSize;

            if (before + group.count - 1 < firstLag)
                break;

            float* block = group.rowStorage + group.rowOffsets[age] + (firstLag - 1);

            if (before >= lastLag)
                group.wholeRows[numWhole++] = block;
            else
                addToPartOfRow<Lanes> (block, group, firstLag, before);
        }

        if (numWhole > 0)
            addToWholeRowsOfBlock<Lanes> (group.wholeRows, numWhole, group, firstLag);
    }
}

void addGroupPlain (const Group& group) noexcept { addGroup<PlainLanes> (group); }

#if LUMRA_WIDE_VECTOR_PATHS
// The same code again for wider registers. No fma in the target list, and the build keeps
// contraction off, so these add exactly the products the plain path adds.
__attribute__ ((target ("avx2"))) void addGroupAvx2 (const Group& group) noexcept { addGroup<Avx2Lanes> (group); }

__attribute__ ((target ("avx512f"))) void addGroupAvx512 (const Group& group) noexcept
{
    addGroup<Avx512Lanes> (group);
}
#endif
} // namespace

bool StreamingDifference::isSupported (VectorPath path) noexcept
{
    switch (path)
    {
        case VectorPath::plain:
            return true;
#if LUMRA_WIDE_VECTOR_PATHS
        case VectorPath::avx2:
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx2");
        case VectorPath::avx512:
            __builtin_cpu_init();
            return __builtin_cpu_supports ("avx512f");
#else
        case VectorPath::avx2:
        case VectorPath::avx512:
            return false;
#endif
    }

    return false;
}

StreamingDifference::VectorPath StreamingDifference::widestSupported() noexcept
{
    for (const auto path : { VectorPath::avx512, VectorPath::avx2 })
        if (isSupported (path))
            return path;

    return VectorPath::plain;
}

namespace
{
// Floats to skip from the start of an allocation to the first cache-line boundary.
int alignedOffset (const float* data) noexcept
{
    const auto misalignment = reinterpret_cast<std::uintptr_t> (data) % alignmentBytes;
    return (int) ((alignmentBytes - misalignment) % alignmentBytes / sizeof (float));
}
} // namespace

void StreamingDifference::prepare (int newMaxLag, int newWindowSize, int newHopSize)
{
    maxLag = std::max (1, newMaxLag);
    windowSize = std::max (maxLag + 1, newWindowSize);
    hopSize = std::max (1, newHopSize);

    rowStride = (maxLag + rowPaddingLanes - 1) / rowPaddingLanes * rowPaddingLanes;
    numRows = (windowSize + hopSize - 1) / hopSize;
    wholeRowScratch.assign ((size_t) numRows, nullptr);

    rowStorage.assign ((size_t) numRows * (size_t) rowStride + alignmentBytes / sizeof (float), 0.0f);
    rowOffsets.resize ((size_t) numRows);
    spreadStorage.assign ((size_t) (groupSize * maxLanes) + alignmentBytes / sizeof (float), 0.0f);
    spreadOffset = alignedOffset (spreadStorage.data());

    // Newest first and mirrored: the last historyCapacity samples always lie side by side.
    historyCapacity = groupSize + rowStride;
    history.assign (2 * (size_t) historyCapacity, 0.0f);

    reset();
}

void StreamingDifference::reset() noexcept
{
    // Windows that opened before the reset have seen only zeros so far, whose terms are all 0:
    // cleared rows are exactly their sums.
    std::fill (rowStorage.begin(), rowStorage.end(), 0.0f);
    std::fill (history.begin(), history.end(), 0.0f);

    const int firstRow = alignedOffset (rowStorage.data());
    for (int age = 0; age < numRows; ++age)
        rowOffsets[(size_t) age] = firstRow + age * rowStride;

    historyWrite = 0;
    pushesInHop = 0;
    pending = 0;
}

void StreamingDifference::push (float sample) noexcept
{
    historyWrite = (historyWrite == 0 ? historyCapacity : historyWrite) - 1;
    history[(size_t) historyWrite] = sample;
    history[(size_t) (historyWrite + historyCapacity)] = sample;
    ++pushesInHop;

    if (++pending == groupSize)
        addPendingGroup();
}

void StreamingDifference::finishWindow (float* differences) noexcept
{
    addPendingGroup();

    // The finished window's row becomes the youngest, for the window that opens last.
    float* const finished = rowStorage.data() + rowOffsets.front();
    std::copy (finished, finished + maxLag, differences + 1);
    std::fill (finished, finished + rowStride, 0.0f);
    std::rotate (rowOffsets.begin(), rowOffsets.begin() + 1, rowOffsets.end());

    pushesInHop = 0;
}

void StreamingDifference::setVectorPath (VectorPath path) noexcept
{
    vectorPath = isSupported (path) ? path : VectorPath::plain;
}

void StreamingDifference::addPendingGroup() noexcept
{
    if (pending == 0)
        return;

    // The oldest open window began hopSize - windowSize pushes into this hop (before it, when negative).
    const int groupStart = pushesInHop - pending;
    const Group group { history.data() + historyWrite,
                        pending,
                        spreadStorage.data() + spreadOffset,
                        rowStorage.data(),
                        rowOffsets.data(),
                        numRows,
                        groupStart - (hopSize - windowSize),
                        hopSize,
                        maxLag,
                        wholeRowScratch.data() };

    switch (vectorPath)
    {
#if LUMRA_WIDE_VECTOR_PATHS
        case VectorPath::avx512:
            addGroupAvx512 (group);
            break;
        case VectorPath::avx2:
            addGroupAvx2 (group);
            break;
#else
        case VectorPath::avx512:
        case VectorPath::avx2:
#endif
        case VectorPath::plain:
            addGroupPlain (group);
            break;
    }

    pending = 0;
}
