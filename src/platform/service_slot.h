#pragma once
// Storage for one of the process-wide services (the `g::` objects). The services are built by
// the entry point, in a fixed order and after it has read its command line, rather than before
// main: the window would connect to the display and the store would read every file before the
// program could say why it cannot start. `g::name` is a reference to the slot's object, so code
// uses a service as a plain object; using one before it is built or after it is torn down is a
// bug.

#include <new>
#include <utility>

template <class T> class ServiceSlot {
public:
    template <class... Args> void build(Args&&... args) { new (bytes) T(std::forward<Args>(args)...); }
    void destroy() { object().~T(); }
    T& object() { return *std::launder(reinterpret_cast<T*>(bytes)); }

private:
    alignas(T) unsigned char bytes[sizeof(T)];
};
