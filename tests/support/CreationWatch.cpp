/*
 * Collects the names of entries that appear in a set of folders by reading a non-blocking inotify
 * descriptor. The constructor adds one watch per folder for creations and moves in, and
 * takeCreated drains every queued event, mapping each watch number back to its folder.
 */
#include "CreationWatch.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

CreationWatch::CreationWatch (const std::vector<std::string>& folders)
    : descriptor (inotify_init1 (IN_NONBLOCK | IN_CLOEXEC))
{
    EXPECT_GE (descriptor, 0);

    for (const auto& folder : folders)
    {
        const auto watch = inotify_add_watch (descriptor, folder.c_str(), IN_CREATE | IN_MOVED_TO);
        EXPECT_GE (watch, 0) << folder;
        // The kernel returns the same watch number for a folder given twice, so its entry is
        // overwritten rather than duplicated.
        folderOfWatch[watch] = folder;
    }
}

CreationWatch::~CreationWatch()
{
    if (descriptor >= 0)
        close (descriptor);
}

std::vector<std::string> CreationWatch::takeCreated()
{
    std::vector<std::string> created;
    alignas (inotify_event) char buffer[16384];

    // The events of calls made before this one are queued already: read until none is left.
    for (;;)
    {
        const auto length = read (descriptor, buffer, sizeof (buffer));

        // With IN_NONBLOCK an empty queue makes read fail at once instead of waiting, which ends
        // the loop.
        if (length <= 0)
            break;

        for (ssize_t offset = 0; offset < length;)
        {
            const auto* event = reinterpret_cast<const inotify_event*> (buffer + offset);
            created.push_back (folderOfWatch[event->wd] + "/" + (event->len > 0 ? event->name : ""));
            // Each record is the fixed header followed by len bytes of padded name.
            offset += (ssize_t) sizeof (inotify_event) + event->len;
        }
    }

    return created;
}
