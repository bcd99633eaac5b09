// One print job as the jobs table lists it and the job actions read it back.
#pragma once

#include "DudiVed/CupsAccess/IPPTypes.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace DudiVed {

// One print job as listed.
struct JobSummary {
    int id = 0;
    std::string name;
    std::string user;
    // The queue the job is on, from job-printer-uri; empty when unknown.
    std::string queue;
    std::int64_t sizeK = 0;
    // The first positive of job-impressions-completed,
    // job-media-sheets-completed and job-impressions.
    std::optional<std::int64_t> pages;
    int state = 0;
    // job-state-reasons without "none".
    std::vector<std::string> reasons;
    // time-at-creation; absent when missing or below 1.
    std::optional<std::chrono::sys_seconds> submitted;

    JobSummary() = default;
    // Builds the row from a job attribute group; never fails.
    explicit JobSummary(const IPPGroup& group);

    // The state as Format::jobState words it ("held", "processing", ...).
    std::string stateName() const;
    bool isHeld() const { return state == JobState::held; }
    // Pending, held, processing or stopped: not yet finished.
    bool isActive() const { return state >= JobState::pending && state <= JobState::stopped; }

    bool operator==(const JobSummary&) const = default;

    // The attributes every job request asks for.
    static const std::vector<std::string>& requestedAttributes();

    // The percent-decoded last non-empty path piece of a printer URI, as bytes
    // that need not be UTF-8 (the piece unchanged when its escapes are
    // invalid).
    static std::optional<std::string> queueName(const std::optional<std::string>& printerURI);
};

} // namespace DudiVed

template <> struct std::hash<DudiVed::JobSummary> {
    std::size_t operator()(const DudiVed::JobSummary& job) const noexcept { return std::hash<int>()(job.id); }
};
