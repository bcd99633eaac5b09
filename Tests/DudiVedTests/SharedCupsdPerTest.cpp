// Under ctest each test runs in a process of its own and finds the shared
// cupsd freshly started. Run as one process, the test program gives every test
// the same: what earlier tests left on the shared cupsd is cleared first.
#include "Support/PrivateCupsd.h"

#include <gtest/gtest.h>

namespace {

class ClearSharedCupsd : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override
    {
        if (auto* cupsd = TestSupport::PrivateCupsd::sharedIfStarted()) cupsd->clear();
    }
};

// The listener list owns what is appended to it.
[[maybe_unused]] const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ClearSharedCupsd);
    return true;
}();

} // namespace
