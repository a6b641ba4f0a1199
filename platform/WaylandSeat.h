// Whether the Wayland compositor that SDL would open has an input seat. Private to platform/.
#pragma once

enum class TWaylandSeat {
  NoCompositor,  // none named, none answering, or no libwayland-client
  Seat,
  NoSeat,  // a compositor without keyboard or pointer (weston's headless back end)
  // A socket the compositor handed over (WAYLAND_SOCKET), not asked: it can be taken once,
  // and that is SDL's.
  HandedOver,
};

TWaylandSeat WaylandSeat();
