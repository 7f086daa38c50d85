// Instances from the experiment generator for randomised tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "experiment/generator.h"
#include "job.h"

// The instance of point `p` from `seed`, valid for engine times up to
// `maxDelta`; a point that generates nothing fails the test.
inline JobInstance generatedInstance(const Experiment::PointParams& p, std::uint64_t seed, int maxDelta = 3) {
    Experiment::GeneratedInstance g;
    std::string why = Experiment::generateInstance(p, maxDelta, seed, 100, g);
    EXPECT_EQ(why, "") << Experiment::shapeName(p.shape.kind) << " seed " << seed;
    return Experiment::toJobInstance(g);
}

// A light instance of about `jobs` jobs of a shape, half of them HI.
inline JobInstance lightInstance(Experiment::ShapeKind kind, long long jobs, std::uint64_t seed) {
    return generatedInstance(Experiment::lightPoint(Experiment::shapeOfAbout(kind, jobs), 0.5, 3), seed);
}
