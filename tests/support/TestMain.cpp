#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Every test binary runs with HOME and XDG_CONFIG_HOME in a fresh temporary folder, set before
// JUCE resolves any special location, so no test can touch a real user's settings or presets.
int main (int argc, char** argv)
{
    namespace fs = std::filesystem;
    auto tempTemplate = (fs::temp_directory_path() / "lumra-test-home-XXXXXX").string();
    if (mkdtemp (tempTemplate.data()) == nullptr)
        return 2;

    const auto home = fs::path (tempTemplate);
    fs::create_directories (home / ".config");
    setenv ("HOME", home.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);

    ::testing::InitGoogleTest (&argc, argv);
    const auto result = RUN_ALL_TESTS();

    std::error_code ignored;
    fs::remove_all (home, ignored);
    return result;
}
