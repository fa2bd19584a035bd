#pragma once
// Weak handles: a Weak<T> tells when the object it names is gone, instead of dangling.
// Every GameObject and Component carries a Lifetime; destroying the object clears it.

#include <memory>

namespace engine {

class Lifetime {
public:
    Lifetime() : m_alive(std::make_shared<bool>(true)) {}
    ~Lifetime() { *m_alive = false; }
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    std::shared_ptr<const bool> token() const { return m_alive; }
    void end() { *m_alive = false; }

private:
    std::shared_ptr<bool> m_alive;
};

template <class T>
class Weak {
public:
    Weak() = default;
    Weak(T* object) { reset(object); }

    void reset(T* object) {
        m_object = object;
        m_alive = object ? object->lifetime().token() : nullptr;
    }
    // The object, or nullptr once it has been destroyed (or was never set).
    T* get() const { return (m_alive && *m_alive) ? m_object : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Weak& other) const { return get() == other.get(); }

private:
    T* m_object { nullptr };
    std::shared_ptr<const bool> m_alive;
};

} // namespace engine
