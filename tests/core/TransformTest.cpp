// Euler angles (q = Ry * Rx * Rz, degrees, read back in [0, 360)) and rotations.

#include "engine/core/Transform.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

namespace {

using engine::euler_to_quat;
using engine::quat_to_euler;

// Pins the conversions between Euler degrees and quaternions from three sides. The first test
// turns +Z and +Y by each quaternion and compares where they land, which fixes the sign and order
// of the three turns. The second sends angles through both conversions and checks the folded
// result, and the last does the same at a pitch of 90, where only directions can be compared.
void expect_vec(glm::vec3 actual, glm::vec3 expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

struct DirectionCase {
    glm::vec3 euler;
    glm::vec3 forward;  // where +Z ends up
    glm::vec3 up;       // where +Y ends up
};

TEST(Euler, AnglesTurnTheAxesAsALeftHandedYUpWorldExpects) {
    const DirectionCase cases[] = {
        { { 0, 0, 0 }, { 0, 0, 1 }, { 0, 1, 0 } },
        { { 0, 90, 0 }, { 1, 0, 0 }, { 0, 1, 0 } },    // yaw right
        { { 90, 0, 0 }, { 0, -1, 0 }, { 0, 0, 1 } },   // pitch down
        { { 0, 0, 90 }, { 0, 0, 1 }, { -1, 0, 0 } },   // roll
        { { 0, 0, -90 }, { 0, 0, 1 }, { 1, 0, 0 } },
        // roll first, then pitch, then yaw, all in world axes
        { { 90, 90, 0 }, { 0, -1, 0 }, { 1, 0, 0 } },
        { { 0, 90, 90 }, { 1, 0, 0 }, { 0, 0, 1 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.euler.x << "," << c.euler.y << "," << c.euler.z);
        const glm::quat q = euler_to_quat(c.euler);
        expect_vec(q * glm::vec3(0, 0, 1), c.forward);
        expect_vec(q * glm::vec3(0, 1, 0), c.up);
    }
}

TEST(Euler, ReadBackFoldsIntoZeroTo360WithPitchFromMinus90To90) {
    struct Case {
        glm::vec3 in;
        glm::vec3 out;
    };
    // {180, 0, 0} comes back as {0, 180, 180}: pitching by 180 flips both +Z and +Y, and so does a
    // roll of 180 (flips +Y) followed by a yaw of 180 (flips +Z).
    const Case cases[] = {
        { { 0, 0, -90 }, { 0, 0, 270 } },
        { { -30, 10, 20 }, { 330, 10, 20 } },
        { { 10, 370, 0 }, { 10, 10, 0 } },
        { { 180, 0, 0 }, { 0, 180, 180 } },  // the same rotation, with pitch in range
        { { 45, 200, 300 }, { 45, 200, 300 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.x << "," << c.in.y << "," << c.in.z);
        const glm::vec3 e = quat_to_euler(euler_to_quat(c.in));
        expect_vec(e, c.out, 1e-2f);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(e[i], 0.0f);
            // 360 itself is refused, as it must read back as 0.
            EXPECT_LT(e[i], 360.0f);
        }
    }
}

TEST(Euler, StraightDownStillRoundTripsTheRotation) {
    const glm::quat q = euler_to_quat({ 90, 30, 40 });
    const glm::quat back = euler_to_quat(quat_to_euler(q));
    // Looking straight down, yaw and roll turn about the same line and only their difference
    // counts (30 - 40 = -10), so other angles may come back and the axes are compared.
    expect_vec(back * glm::vec3(0, 0, 1), q * glm::vec3(0, 0, 1));
    expect_vec(back * glm::vec3(0, 1, 0), q * glm::vec3(0, 1, 0));
}

} // namespace
