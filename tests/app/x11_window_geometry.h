// Where the X server has a top-level window now, and the frame that the
// window manager has put around it: what the screen shows, which Qt's own
// figures reach only once the window manager has answered Qt's requests.
#pragma once

#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

namespace vexa::testing_support {

struct X11WindowGeometry {
  QRect client;   // on the screen
  QMargins frame;  // none until a window manager has framed the window

  QRect WholeWindow() const { return client.marginsAdded(frame); }
};

namespace x11_detail {

// Owns a reply of the X server, which xcb allocates with malloc.
template <typename Reply>
using ReplyOwner = std::unique_ptr<Reply, decltype([](Reply* reply) { std::free(reply); })>;

inline xcb_atom_t Atom(xcb_connection_t* connection, std::string_view name) {
  const ReplyOwner<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace x11_detail

// Nothing when the application does not run on X or the window is unknown
// to the server.
inline std::optional<X11WindowGeometry> X11Geometry(const QWidget& window) {
  using namespace x11_detail;
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr) {
    return std::nullopt;
  }
  const auto id = static_cast<xcb_window_t>(window.winId());
  const ReplyOwner<xcb_get_geometry_reply_t> size(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr));
  if (!size) {
    return std::nullopt;
  }
  const ReplyOwner<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(
      connection, xcb_translate_coordinates(connection, id, size->root, 0, 0), nullptr));
  if (!place) {
    return std::nullopt;
  }
  X11WindowGeometry geometry{{place->dst_x, place->dst_y, size->width, size->height}, {}};
  const ReplyOwner<xcb_get_property_reply_t> extents(xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, id, Atom(connection, "_NET_FRAME_EXTENTS"),
                       XCB_ATOM_CARDINAL, 0, 4),
      nullptr));
  if (extents && extents->format == 32 && xcb_get_property_value_length(extents.get()) == 16) {
    // Left, right, top, bottom.
    const auto* value = static_cast<const std::uint32_t*>(xcb_get_property_value(extents.get()));
    geometry.frame = QMargins(static_cast<int>(value[0]), static_cast<int>(value[2]),
                              static_cast<int>(value[1]), static_cast<int>(value[3]));
  }
  return geometry;
}

}  // namespace vexa::testing_support
