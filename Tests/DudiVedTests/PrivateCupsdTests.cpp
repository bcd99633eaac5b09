/*
 * Checks the shared private cupsd fixture: a paused queue keeps a submitted job, and lpstat lists
 * it as queue-jobid.
 */
#include "Support/PrivateCupsd.h"

#include <gtest/gtest.h>

using namespace TestSupport;

TEST(PrivateCupsd, StartsAddsQueuesAndHoldsJobsOnAPausedQueue)
{
    auto& cupsd = PrivateCupsd::shared();
    cupsd.addQueue("Fixture");
    cupsd.pause("Fixture");
    const int job = cupsd.submitJob("Fixture");
    EXPECT_GT(job, 0);
    const auto list = cupsd.mustRun("/usr/bin/lpstat", { "-o", "Fixture" }).message();
    EXPECT_NE(list.find("Fixture-" + std::to_string(job)), std::string::npos) << list;
}
