#include "DudiVed/Base/Platform.h"

#include "Support/EnvironmentVariable.h"
#include "Support/PrivateCupsd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>

using namespace DudiVed;

// Without a usable XDG_RUNTIME_DIR the program makes a folder of its own under
// TMPDIR; it goes, with what it holds, when the program ends. The program is a
// fresh run of this test binary; the folders it makes all lie in `base`.
TEST(PlatformDeathTest, MadeTemporaryFolderGoesWhenTheProgramEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const TestSupport::TemporaryDirectory base;
    const TestSupport::EnvironmentVariable runtime("XDG_RUNTIME_DIR", std::nullopt);
    const TestSupport::EnvironmentVariable tmp("TMPDIR", base.path());

    EXPECT_EXIT(
        {
            const std::string made = Platform::privateTemporaryDirectory();
            std::ofstream(made + "/left-behind") << "page";
            std::exit(std::filesystem::exists(made + "/left-behind") ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");

    const std::regex madeName("tarnel-[A-Za-z0-9]{6}");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(base.path())) {
        EXPECT_NE(entry.path().filename(), "left-behind") << entry.path();
        EXPECT_FALSE(std::regex_match(entry.path().filename().string(), madeName)) << entry.path();
    }
}
