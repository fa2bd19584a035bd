#pragma once
// The six textures of one view, carried from the loader to the material builder. A value;
// index k holds what was passed k-th (the viewer passes face0 to face5 in order).

#include "engine/gfx/Texture.h"

#include <array>
#include <memory>

namespace app {

struct SkyboxManifest {
    using TexturePtr = std::shared_ptr<engine::gfx::Texture>;

    SkyboxManifest(TexturePtr front, TexturePtr back, TexturePtr left, TexturePtr right, TexturePtr up, TexturePtr down)
        : textures { std::move(front), std::move(back), std::move(left), std::move(right), std::move(up), std::move(down) } {}

    std::array<TexturePtr, 6> textures;
};

} // namespace app
