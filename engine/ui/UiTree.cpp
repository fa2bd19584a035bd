/*
 * Flattens a scene's canvases into one back-to-front list of graphics, then reads that list
 * forwards to draw and backwards to find what a point hits. Collector does the flattening: a
 * search down from the scene's roots opens a layer at each root canvas, and a walk below it fills
 * that layer or opens further ones for canvases that sort on their own. Drawing and hit testing
 * share the list, so their order agrees. Nothing is cached: each call walks the scene again.
 */
#include "engine/ui/UiTree.h"

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Fonts.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"

#include <imgui.h>

#include <algorithm>

namespace engine::ui {

namespace {

struct Layer {
    int sort_order { 0 };
    std::size_t discovered { 0 };
    std::vector<DrawItem> items;
};

struct Collector {
    std::vector<Layer> layers;

    void start_layer(const GameObject& object, const Canvas& canvas, const Rect& rect) {
        layers.push_back(Layer { canvas.sort_order(), layers.size(), {} });
        // Kept as an index because the walk may open nested layers, and growing the vector would
        // invalidate a reference to this one.
        const std::size_t index = layers.size() - 1;
        walk(object, rect, std::nullopt, index);
    }

    void walk(const GameObject& object, const Rect& rect, std::optional<Rect> clip, std::size_t layer) {
        for (const auto& component : object.components()) {
            auto* graphic = dynamic_cast<Graphic*>(component.get());
            if (graphic && graphic->is_active_and_enabled())
                layers[layer].items.push_back(DrawItem { graphic, rect, clip });
        }
        // Set after the object's own graphics were listed, so a scroll view's background keeps the
        // outer clip and only what lies below it gets the narrower one.
        if (const ScrollRect* scroll = object.get_component<ScrollRect>(); scroll && scroll->is_active_and_enabled())
            clip = clip ? intersect(*clip, rect) : rect;
        const float scale = root_scale(object);
        for (GameObject* child : object.children()) {
            if (!child->active_in_hierarchy()) continue;
            const RectTransform* rt = child->get_component<RectTransform>();
            const Rect child_rect = rt ? layout_rect(rt->layout(), rect, scale) : rect;
            const Canvas* nested = child->get_component<Canvas>();
            if (nested && nested->is_active_and_enabled() && nested->override_sorting()) {
                // The new layer starts with no clip, so scroll views above this canvas do not cut
                // it.
                start_layer(*child, *nested, child_rect);
                continue;
            }
            walk(*child, child_rect, clip, layer);
        }
    }

    static float root_scale(const GameObject& object) {
        const Canvas* root = root_canvas_of(object);
        return root ? root->scale_factor() : 1.0f;
    }
};

void find_root_canvases(const GameObject& object, Collector& collector) {
    if (!object.active_in_hierarchy()) return;
    if (const Canvas* canvas = object.get_component<Canvas>(); canvas && canvas->is_active_and_enabled()) {
        collector.start_layer(object, *canvas, canvas->screen_rect());
        // Canvases further down are reached by the walk from this one; searching on would list
        // their graphics twice.
        return;
    }
    for (GameObject* child : object.children()) find_root_canvases(*child, collector);
}

} // namespace

std::vector<DrawItem> collect_draw_items(const Scene& scene) {
    Collector collector;
    for (GameObject* root : scene.roots()) find_root_canvases(*root, collector);
    // Stable, so equal sort orders keep scene order: layers found with 0, 5, 0 come out as first,
    // third, second.
    std::stable_sort(collector.layers.begin(), collector.layers.end(),
                     [](const Layer& a, const Layer& b) { return a.sort_order < b.sort_order; });
    std::vector<DrawItem> out;
    for (Layer& layer : collector.layers)
        for (DrawItem& item : layer.items) out.push_back(item);
    return out;
}

Graphic* raycast(const Scene& scene, glm::vec2 point) {
    const std::vector<DrawItem> items = collect_draw_items(scene);
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (!it->graphic->raycast_target()) continue;
        if (!it->rect.contains(point)) continue;
        if (it->clip && !it->clip->contains(point)) continue;
        return it->graphic;
    }
    return nullptr;
}

namespace {
// The comparisons are strict: rectangles that only share an edge, such as 0 to 100 and 100 to 200,
// do not overlap.
bool overlaps(const Rect& a, const Rect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}
} // namespace

void draw_scene_ui(const Scene& scene) {
    if (!ImGui::GetCurrentContext()) return;
    DrawContext ctx;
    ctx.list = ImGui::GetBackgroundDrawList();
    ctx.fonts = scene.engine().service<Fonts>();
    ctx.screen_height = float(scene.engine().screen().height());
    for (const DrawItem& item : collect_draw_items(scene)) {
        if (item.clip && !overlaps(*item.clip, item.rect)) continue;  // scrolled out of its view
        if (item.clip) {
            // Dear ImGui counts y downwards, so the upper left corner is made from the smallest x
            // and the largest y.
            const glm::vec2 a = ctx.to_imgui({ item.clip->min.x, item.clip->max.y });
            const glm::vec2 b = ctx.to_imgui({ item.clip->max.x, item.clip->min.y });
            ctx.list->PushClipRect(ImVec2(a.x, a.y), ImVec2(b.x, b.y), true);
        }
        item.graphic->draw(ctx, item.rect);
        if (item.clip) ctx.list->PopClipRect();
    }
}

} // namespace engine::ui
