#pragma once

#include <optional>

/** While an instance lives, no file that this process writes may grow past the given size: a write
    beyond it first writes up to the limit and then fails, as a full disk does. Unlike file
    permissions this binds root too. It binds every file the process writes, logs included, so keep
    the instance's life as short as the write under test.
*/
class FileWriteLimit
{
public:
    explicit FileWriteLimit (unsigned long long maxFileBytes);
    ~FileWriteLimit();

    /** A limit while `condition` holds, else none: for tables whose cases differ in that alone. */
    static std::optional<FileWriteLimit> onlyIf (bool condition, unsigned long long maxFileBytes);

    FileWriteLimit (const FileWriteLimit&) = delete;
    FileWriteLimit& operator= (const FileWriteLimit&) = delete;

private:
    unsigned long long previousSoftLimit;
    void (*previousHandler) (int);
};
