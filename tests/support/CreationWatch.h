#pragma once

#include <map>
#include <string>
#include <vector>

/** Records every entry created in, or moved into, the watched folders (not their sub-folders),
    even one renamed away again at once, which a later listing of the folder would miss.
*/
class CreationWatch
{
public:
    explicit CreationWatch (const std::vector<std::string>& folders);
    ~CreationWatch();

    CreationWatch (const CreationWatch&) = delete;
    CreationWatch& operator= (const CreationWatch&) = delete;

    /** The entries created since the watch began or since the last call, as "<folder>/<name>". */
    std::vector<std::string> takeCreated();

private:
    int descriptor;
    std::map<int, std::string> folderOfWatch;
};
