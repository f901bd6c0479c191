#pragma once
// Runs each test on the model at its start-up values with a UTC clock that
// the test moves, and gives the model's state back as it was found.
#include "ModelState.h"

#include <gtest/gtest.h>

namespace kvarnel::testing {

class ModelFixture : public ::testing::Test {
protected:
    void SetUp() override { SetUtcClock(&ModelFixture::Clock, this); }

    void SetTime(int h, int m, int s, int ms) { now = {h, m, s, ms}; }

    /// A particle made by AddParticle and then placed where the test wants.
    Particle* MakeParticle(unsigned size, int x, int y)
    {
        AddParticle();
        Particle* p = ParticleCursor;
        p->Size = static_cast<std::uint16_t>(size);
        p->X = static_cast<std::uint16_t>(x);
        p->Y = static_cast<std::uint16_t>(y);
        p->XPos = static_cast<float>(x);
        p->YPos = static_cast<float>(y);
        return p;
    }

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
