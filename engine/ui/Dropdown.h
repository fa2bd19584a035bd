#pragma once
// A drop-down list: options, the chosen index, handlers for a change. A tap opens the list
// ("Dropdown List" with one "Item N: text" object per option over a full-screen "Blocker"),
// a tap on an item chooses it, a tap beside the list closes it.

#include "engine/core/Weak.h"
#include "engine/ui/Geometry.h"
#include "engine/ui/PointerHandler.h"

#include <functional>
#include <string>
#include <vector>

namespace engine::ui {

class Text;

class Dropdown : public Component, public PointerHandler {
public:
    std::unique_ptr<Component> clone() const override;
    void remap(const CloneMap& map) override;

    void set_options(std::vector<std::string> options);
    const std::vector<std::string>& options() const { return m_options; }
    int value() const { return m_value; }
    // Clamped to the options; handlers run when it changes.
    void set_value(int index);
    void set_value_without_notify(int index);
    void set_caption_text(Text* caption) { m_caption.reset(caption); }
    Text* caption_text() const { return m_caption.get(); }
    void on_value_changed(std::function<void(int)> f) { m_changed.push_back(std::move(f)); }
    void set_interactable(bool on) { m_interactable = on; }
    bool interactable() const { return m_interactable; }

    void show();
    void hide();
    bool expanded() const { return static_cast<bool>(m_list); }

    void on_click(const PointerEvent&) override { show(); }

protected:
    void start() override { refresh_shown_value(); }
    void on_disable() override { hide(); }
    void on_destroy() override { hide(); }

private:
    void refresh_shown_value();

    std::vector<std::string> m_options;
    int m_value { 0 };
    bool m_interactable { true };
    Weak<Text> m_caption;
    Weak<GameObject> m_list;
    Weak<GameObject> m_blocker;
    std::vector<std::function<void(int)>> m_changed;
};

} // namespace engine::ui
