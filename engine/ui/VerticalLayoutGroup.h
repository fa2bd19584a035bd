#pragma once
// A vertical list: children one below the other, each as tall as its own height and as wide as
// the group inside its padding, spacing.y apart.

#include "engine/ui/LayoutGroup.h"

namespace engine::ui {

class VerticalLayoutGroup : public LayoutGroup {
public:
    std::unique_ptr<Component> clone() const override { return std::make_unique<VerticalLayoutGroup>(*this); }

protected:
    float arrange(const std::vector<RectTransform*>& children, float width) override;
};

} // namespace engine::ui
