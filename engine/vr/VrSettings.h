#pragma once
// The headset's lens values. Defaults fit a typical cardboard-style viewer; the app fills them
// from the configuration's [vr] table.

namespace engine::vr {

struct VrSettings {
    float k1 { 0.441f };                   // radial distortion r' = r (1 + k1 r^2 + k2 r^4)
    float k2 { 0.156f };
    float fov_per_side { 40.0f };          // degrees from each eye's axis to its edges
    float lens_separation_mm { 60.0f };    // between the lens centres (and the eye cameras)
    int mesh_columns { 40 };               // vertices of the distortion mesh per eye
    int mesh_rows { 40 };
};

} // namespace engine::vr
