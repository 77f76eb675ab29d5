#pragma once

#include <vector>

/** The squared-difference function of the pitch detector, summed while the samples arrive.

    For a window of windowSize samples, d(lag) sums (x[j] - x[j + lag])^2 over the window in
    increasing j. Term j of a lag needs nothing later than sample j + lag, so it can be added the
    moment that sample is pushed: each lag still takes its terms one at a time in increasing j,
    with the same single-precision operations, and so ends bit for bit where a loop over the whole
    window would. The work of one analysis is thereby spread evenly over the samples of a hop
    instead of landing in the one push that completes it.

    Windows end on every hopSize-th push, so several overlap: one row of running sums per window
    still open. Samples are taken in small groups, which lets the sums of several windows and lags
    stay in registers while a group's terms are added; the work of a group is done by the push that
    completes it, and a window is always complete when finishWindow() is called.

    After prepare() or reset() the history reads as zeros, as the detector's cleared ring does.
    prepare() allocates; nothing else does.
*/
class StreamingDifference
{
public:
    /** The vector instructions the sums are added with. Every path gives the same bits. */
    enum class VectorPath
    {
        plain, // the build's baseline vectors (SSE2 on x86-64)
        avx2,
        avx512
    };

    /** Whether this build has the path and the CPU it runs on can execute it. */
    static bool isSupported (VectorPath path) noexcept;

    /** The widest supported path. */
    static VectorPath widestSupported() noexcept;

    /** Sizes the rows and the history for lags 1 ... maxLag, windows of windowSize samples that
        end every hopSize pushes (windowSize >= maxLag + 1), and resets. Allocates. */
    void prepare (int maxLag, int windowSize, int hopSize);

    /** Forgets every sample: the history reads as zeros and the next window ends after hopSize pushes. */
    void reset() noexcept;

    /** Adds the terms of one sample to every open window (deferred until its group is complete). */
    void push (float sample) noexcept;

    /** To be called right after the push that completes a hop: writes d(1) ... d(maxLag) of the
        window that ends with that push to differences[1 ... maxLag], then reuses its row for the
        next window to open. */
    void finishWindow (float* differences) noexcept;

    /** Chooses the path; an unsupported one falls back to plain. Takes effect at the next group. */
    void setVectorPath (VectorPath path) noexcept;
    VectorPath getVectorPath() const noexcept { return vectorPath; }

private:
    void addPendingGroup() noexcept;

    // The shape, from prepare().
    int maxLag = 0;
    int windowSize = 0;
    int hopSize = 1;
    int rowStride = 0;
    int numRows = 0;

    // One row of running sums per open window (index lag - 1), each starting on a cache line, and
    // where each starts in the storage, the oldest window's first.
    std::vector<float> rowStorage;
    std::vector<int> rowOffsets;

    // The latest samples, newest at historyWrite, each stored twice historyCapacity apart so
    // that any run of them can be read without wrapping.
    std::vector<float> history;
    int historyCapacity = 0;
    int historyWrite = 0;

    // Pushes since the last window ended, and how many of them wait for their group to fill.
    int pushesInHop = 0;
    int pending = 0;

    // Scratch for one group: its samples spread over whole vectors, and the rows it adds to whole.
    std::vector<float> spreadStorage;
    int spreadOffset = 0;
    std::vector<float*> wholeRowScratch;

    VectorPath vectorPath = widestSupported();
};
