#pragma once
// The lens-correction mesh of one eye: a grid over the eye's half of the window whose texture
// coordinates are pushed outwards by the radial model, so the lens's pincushion cancels out.

#include "engine/gfx/StereoView.h"
#include "engine/vr/VrSettings.h"

namespace engine::vr {

// Radius (in tangent-of-angle units) where a screen radius r samples the eye's picture.
float distort_radius(float r, float k1, float k2);

// Grid of settings.mesh_columns x settings.mesh_rows vertices with triangles between them, for
// an eye whose half of the window has the given width / height (its picture has the same shape).
gfx::StereoView build_stereo_view(const VrSettings& settings, float eye_aspect = 1.0f);

} // namespace engine::vr
