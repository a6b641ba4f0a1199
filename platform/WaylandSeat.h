// Whether the Wayland compositor that SDL would open has an input seat. Private to platform/.
#pragma once

enum class TWaylandSeat {
  NoCompositor,  // none named, none answering, or no libwayland-client
  Seat,
  NoSeat,  // a compositor without keyboard or pointer (weston's headless back end)
};

TWaylandSeat WaylandSeat();
