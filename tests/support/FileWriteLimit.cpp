/*
 * Lowers the process's soft RLIMIT_FSIZE and ignores SIGXFSZ for the life of an instance, so a
 * write past the limit fails with an error. The destructor restores the saved soft limit and
 * signal handler.
 */
#include "FileWriteLimit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

FileWriteLimit::FileWriteLimit (unsigned long long maxFileBytes)
{
    // A write past the limit would otherwise end the process with SIGXFSZ instead of failing.
    previousHandler = std::signal (SIGXFSZ, SIG_IGN);

    rlimit limit {};
    EXPECT_EQ (getrlimit (RLIMIT_FSIZE, &limit), 0);
    previousSoftLimit = limit.rlim_cur;
    // Only the soft limit changes and the hard limit stays as read, so the destructor may raise it
    // back.
    limit.rlim_cur = (rlim_t) maxFileBytes;
    EXPECT_EQ (setrlimit (RLIMIT_FSIZE, &limit), 0);
}

FileWriteLimit::~FileWriteLimit()
{
    rlimit limit {};
    getrlimit (RLIMIT_FSIZE, &limit);
    limit.rlim_cur = (rlim_t) previousSoftLimit;
    setrlimit (RLIMIT_FSIZE, &limit);
    std::signal (SIGXFSZ, previousHandler);
}

std::optional<FileWriteLimit> FileWriteLimit::onlyIf (bool condition, unsigned long long maxFileBytes)
{
    if (!condition)
        return std::nullopt;

    return std::optional<FileWriteLimit> (std::in_place, maxFileBytes);
}
