// A check of the test fixture, not of Tarnel: the private cupsd that every
// test against cupsd stands on starts, takes a queue and holds a job on it
// while paused. When this fails, those tests fail for the same reason: look
// here first.
#include "Support/PrivateCupsd.h"

#include <gtest/gtest.h>

using namespace TestSupport;

TEST(FixtureSelfCheck, PrivateCupsdStartsAddsQueuesAndHoldsJobsOnAPausedQueue)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueue("Fixture");
    cupsd.pause("Fixture");
    const int job = cupsd.submitJob("Fixture");
    EXPECT_GT(job, 0);
    const auto list = cupsd.mustRun("/usr/bin/lpstat", { "-o", "Fixture" }).message();
    EXPECT_NE(list.find("Fixture-" + std::to_string(job)), std::string::npos) << list;
}
