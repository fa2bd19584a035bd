/*
 * Places children row by row in equal cells, with a fixed or width-derived column count, and
 * returns the height used, padding included.
 */
#include "engine/ui/GridLayoutGroup.h"

#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

int GridLayoutGroup::fitting_columns(float width, float cell, float spacing, const Padding& padding) {
    const float room = width - padding.left - padding.right;
    if (cell <= 0.0f) return 1;
    // n columns need only n - 1 gaps, so one spacing is added to the room: 320 with cells of 100
    // and gaps of 10 gives 330 / 110 = 3. The small term keeps rounding from losing a column.
    return std::max(1, static_cast<int>(std::floor((room + spacing) / (cell + spacing) + 1e-4f)));
}

float GridLayoutGroup::arrange(const std::vector<RectTransform*>& children, float width) {
    const Padding& p = padding();
    const glm::vec2 gap = spacing();
    m_columns_used = m_columns > 0 ? m_columns : fitting_columns(width, m_cell.x, gap.x, p);
    const int columns = m_columns_used;
    float left = p.left;
    if (m_centre) {
        // With fewer children than columns, only the cells in use are centred.
        const int used = std::min<int>(columns, std::max<int>(1, static_cast<int>(children.size())));
        const float block = used * m_cell.x + (used - 1) * gap.x;
        left = p.left + std::max(0.0f, (width - p.left - p.right - block) * 0.5f);
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        const int col = static_cast<int>(i) % columns;
        const int row = static_cast<int>(i) / columns;
        place(*children[i], { left + col * (m_cell.x + gap.x), p.top + row * (m_cell.y + gap.y) }, m_cell);
    }
    // Rounds up: 7 children in 3 columns take 3 rows.
    const int rows = static_cast<int>((children.size() + columns - 1) / columns);
    const float body = rows > 0 ? rows * m_cell.y + (rows - 1) * gap.y : 0.0f;
    return p.top + body + p.bottom;
}

} // namespace engine::ui
