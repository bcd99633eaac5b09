// A check of the test fixture, not of Tarnel: the private cupsd that every
// test against cupsd stands on starts, takes a queue and holds a job on it
// while paused, and the heap peak that the memory bounds read sees every
// allocation. When this fails, those tests fail for the same reason: look
// here first.
#include "Support/HeapUse.h"
#include "Support/PrivateCupsd.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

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

TEST(FixtureSelfCheck, HeapPeakSeesAnAllocationHoweverBriefAndOnAnyThread)
{
    constexpr std::size_t size = 8 * 1024 * 1024;
    const auto allocateAndDrop = [] {
        std::vector<char> block(size);
        // Kept from being optimised away.
        asm volatile("" : : "g"(block.data()) : "memory");
    };
    const HeapPeak here;
    allocateAndDrop();
    EXPECT_GE(here.aboveStart(), size);

    const HeapPeak elsewhere;
    std::thread(allocateAndDrop).join();
    EXPECT_GE(elsewhere.aboveStart(), size);

    // What is released counts too: one block after another is no more than
    // one.
    const HeapPeak inTurn;
    allocateAndDrop();
    allocateAndDrop();
    EXPECT_GE(inTurn.aboveStart(), size);
    EXPECT_LT(inTurn.aboveStart(), 2 * size);
}
