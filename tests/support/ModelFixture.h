// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs each test on the model at its start-up values with a UTC clock that
// the test moves, and gives the model's state back as it was found.
#include "ModelState.h"
#include "Particles.h"

#include <gtest/gtest.h>

namespace kvarnel::testing {

class ModelFixture : public ::testing::Test {
protected:
    void SetUp() override { SetUtcClock(&ModelFixture::Clock, this); }

    void SetTime(int h, int m, int s, int ms) { now = {h, m, s, ms}; }

    int ListLength() const
    {
        int n = 0;
        for (Particle* p = ParticleHead; p; p = p->Next)
            ++n;
        return n;
    }

    TimeOfDay now{0, 0, 0, 0};

private:
    ModelStateScope model_;
    static TimeOfDay Clock(void* self) { return static_cast<ModelFixture*>(self)->now; }
};

} // namespace kvarnel::testing
