#pragma once
// Shows the app's logo (rendered from resources/logo.svg at build time and built into the
// binary) on the Image of its object.

#include "engine/core/Component.h"

namespace app {

class Logo : public engine::Cloneable<Logo> {
protected:
    void start() override;
};

} // namespace app
