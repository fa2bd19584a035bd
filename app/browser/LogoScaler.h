#pragma once
// Scales the logo in the browser's top bar to the width left beside the hamburger button, with
// a margin equal to its horizontal offset on each side; again whenever the screen's width changes.
// The toolkit lays rects out by size, so the scale is applied to the logo's size as well.

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

#include <optional>

#include <glm/vec2.hpp>

namespace app {

// (canvas width − hamburger width) ÷ (logo width + 2 × logo x); none when the divisor is not
// above zero (a logo without width), so that the logo keeps its size.
std::optional<float> logo_scale(float canvas_width, float hamburger_width, float logo_width, float logo_x);

class LogoScaler : public engine::Component {
public:
    engine::Weak<engine::GameObject> logo;
    engine::Weak<engine::GameObject> canvas;
    engine::Weak<engine::GameObject> hamburger_menu;

    void rescale_logo();

protected:
    void start() override;
    void update() override;

private:
    std::optional<glm::vec2> m_base_size;  // the logo's size at scale 1
    float m_seen_width { -1.0f };
};

} // namespace app
