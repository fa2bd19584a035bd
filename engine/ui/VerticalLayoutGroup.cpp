/*
 * Keeps one running offset from the top that places each child and ends up as the group's height.
 */
#include "engine/ui/VerticalLayoutGroup.h"

#include "engine/ui/RectTransform.h"

#include <algorithm>

namespace engine::ui {

float VerticalLayoutGroup::arrange(const std::vector<RectTransform*>& children, float width) {
    const Padding& p = padding();
    const float row_width = std::max(0.0f, width - p.left - p.right);
    float y = p.top;
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (i > 0) y += spacing().y;
        const float h = children[i]->size_delta().y;
        place(*children[i], { p.left, y }, { row_width, h });
        y += h;
    }
    // With padding 10 above and below, spacing 5 and heights 20 and 30, the children sit at 10 and
    // 35 and 75 is returned.
    return y + p.bottom;
}

} // namespace engine::ui
