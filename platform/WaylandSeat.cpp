// Whether the Wayland compositor that SDL would open offers an input seat. SDL 2.26's Wayland
// driver crashes on a compositor without one (weston's headless back end), so the program asks
// first, through libwayland-client loaded here: a system without it just has no compositor.
#include "platform/WaylandSeat.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct wl_proxy;
struct wl_display;
struct wl_interface;

struct TRegistryListener {
  void (*Global)(void* Data, wl_proxy* Registry, std::uint32_t Name, const char* Interface,
                 std::uint32_t Version);
  void (*GlobalRemove)(void* Data, wl_proxy* Registry, std::uint32_t Name);
};

// libwayland-client's calls that the asking needs (its header's helpers are inline and would
// tie the program to the library).
struct TWaylandClient {
  void* Library = nullptr;
  wl_display* (*Connect)(const char* Name) = nullptr;
  void (*Disconnect)(wl_display* Display) = nullptr;
  int (*Roundtrip)(wl_display* Display) = nullptr;
  wl_proxy* (*MarshalConstructor)(wl_proxy* Proxy, std::uint32_t Opcode, const wl_interface* Interface, ...) = nullptr;
  int (*AddListener)(wl_proxy* Proxy, void (**Implementation)(void), void* Data) = nullptr;
  void (*Destroy)(wl_proxy* Proxy) = nullptr;
  const wl_interface* RegistryInterface = nullptr;

  bool Load() {
    Library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!Library) return false;
    Connect = reinterpret_cast<decltype(Connect)>(dlsym(Library, "wl_display_connect"));
    Disconnect = reinterpret_cast<decltype(Disconnect)>(dlsym(Library, "wl_display_disconnect"));
    Roundtrip = reinterpret_cast<decltype(Roundtrip)>(dlsym(Library, "wl_display_roundtrip"));
    MarshalConstructor = reinterpret_cast<decltype(MarshalConstructor)>(dlsym(Library, "wl_proxy_marshal_constructor"));
    AddListener = reinterpret_cast<decltype(AddListener)>(dlsym(Library, "wl_proxy_add_listener"));
    Destroy = reinterpret_cast<decltype(Destroy)>(dlsym(Library, "wl_proxy_destroy"));
    RegistryInterface = static_cast<const wl_interface*>(dlsym(Library, "wl_registry_interface"));
    return Connect && Disconnect && Roundtrip && MarshalConstructor && AddListener && Destroy && RegistryInterface;
  }
  ~TWaylandClient() {
    if (Library) dlclose(Library);
  }
};

constexpr std::uint32_t GetRegistryRequest = 1;  // wl_display.get_registry

void NoteGlobal(void* Data, wl_proxy*, std::uint32_t, const char* Interface, std::uint32_t) {
  if (std::strcmp(Interface, "wl_seat") == 0) *static_cast<bool*>(Data) = true;
}
void IgnoreRemoval(void*, wl_proxy*, std::uint32_t) {}
const TRegistryListener RegistryListener{NoteGlobal, IgnoreRemoval};

// libwayland finds its socket this way too; without any of them it only writes an error.
bool CompositorNamed() {
  const char* Name = std::getenv("WAYLAND_DISPLAY");
  const char* RuntimeDir = std::getenv("XDG_RUNTIME_DIR");
  return (Name && Name[0] == '/') || (RuntimeDir && RuntimeDir[0] == '/');
}

}  // namespace

TWaylandSeat WaylandSeat() {
  if (std::getenv("WAYLAND_SOCKET")) return TWaylandSeat::HandedOver;
  if (!CompositorNamed()) return TWaylandSeat::NoCompositor;
  TWaylandClient Wl;
  if (!Wl.Load()) return TWaylandSeat::NoCompositor;
  wl_display* Display = Wl.Connect(nullptr);
  if (!Display) return TWaylandSeat::NoCompositor;
  bool Seat = false;
  wl_proxy* Registry =
      Wl.MarshalConstructor(reinterpret_cast<wl_proxy*>(Display), GetRegistryRequest, Wl.RegistryInterface, nullptr);
  bool Asked = Registry &&
               Wl.AddListener(Registry, reinterpret_cast<void (**)(void)>(const_cast<TRegistryListener*>(&RegistryListener)),
                              &Seat) == 0 &&
               Wl.Roundtrip(Display) >= 0;
  if (Registry) Wl.Destroy(Registry);
  Wl.Disconnect(Display);
  if (!Asked) return TWaylandSeat::NoCompositor;
  return Seat ? TWaylandSeat::Seat : TWaylandSeat::NoSeat;
}
