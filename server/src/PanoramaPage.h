#pragma once
// A self-contained HTML page that shows one view as a panorama in any browser: the six faces
// embedded as data URIs, drawn onto a canvas by a small ray caster, turned by dragging or the
// arrow keys. Plain HTML, CSS and JavaScript; the page loads nothing from anywhere.
#include "ViewArchive.h"

#include <string>

[[nodiscard]] std::string panorama_page(const std::string& project_name, const std::string& view_name, const ViewFaces& view);
