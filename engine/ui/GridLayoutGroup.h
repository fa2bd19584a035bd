#pragma once
// A grid of fixed-size cells, row by row from the top-left, spacing apart. The number of columns
// is fixed, or (0) as many as fit in the group's width; the rows are centred horizontally when
// centre_columns is set.

#include "engine/ui/LayoutGroup.h"

namespace engine::ui {

class GridLayoutGroup : public LayoutGroup {
public:
    std::unique_ptr<Component> clone() const override { return std::make_unique<GridLayoutGroup>(*this); }

    void set_cell_size(glm::vec2 size) { m_cell = size; layout_now_later(); }
    glm::vec2 cell_size() const { return m_cell; }
    void set_columns(int columns) { m_columns = columns; layout_now_later(); }
    void set_centre_columns(bool on) { m_centre = on; layout_now_later(); }
    // Columns at the last layout.
    int columns_used() const { return m_columns_used; }
    // How many columns fit in `width` for these cells, padding and spacing (at least 1).
    static int fitting_columns(float width, float cell, float spacing, const Padding& padding);

protected:
    float arrange(const std::vector<RectTransform*>& children, float width) override;

private:
    void layout_now_later() { set_padding(padding()); }  // marks the layout stale

    glm::vec2 m_cell { 100.0f };
    int m_columns { 0 };
    bool m_centre { false };
    int m_columns_used { 1 };
};

} // namespace engine::ui
