/*
 * Writes the VR layer's device name, stereo flag and centre-eye rotation as one JSON object, or
 * returns nothing when the engine has no such service.
 */
#include "app/cli/VrState.h"

#include "engine/core/Engine.h"
#include "engine/core/Transform.h"
#include "engine/vr/VrLayer.h"

#include <cstdio>

namespace app {

std::optional<std::string> vr_state_json(engine::Engine& engine) {
    const engine::vr::VrLayer* vr = engine.service<engine::vr::VrLayer>();
    if (!vr) return std::nullopt;
    const glm::vec3 e = engine::quat_to_euler(vr->centre_eye_rotation());
    char pose[96];
    std::snprintf(pose, sizeof pose, "[%.6g,%.6g,%.6g]", e.x, e.y, e.z);
    std::string device;
    for (char c : vr->device()) {
        // Without the backslash, a quote in the name would end the JSON string early.
        if (c == '"' || c == '\\') device += '\\';
        device += c;
    }
    return "{\"device\":\"" + device + "\",\"stereo\":" + (vr->stereo() ? "true" : "false") + ",\"centre_eye_euler\":" + pose + "}";
}

} // namespace app
