#include "app/frame_extents_watch.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace vexa {
namespace {

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};

// The atom that names the frame extents, or none when the display is not
// X11's. Qt's offscreen platform, too, may answer as X11, without a
// connection.
std::uint32_t FrameExtentsAtom() {
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr) {
    return XCB_ATOM_NONE;
  }
  constexpr std::string_view kName = "_NET_FRAME_EXTENTS";
  const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(kName.size()), kName.data()),
      nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

FrameExtentsWatch::FrameExtentsWatch(QWidget& window, std::function<void()> changed)
    : QObject(&window),
      window_(window),
      changed_(std::move(changed)),
      frameExtentsAtom_(FrameExtentsAtom()) {
  if (frameExtentsAtom_ != XCB_ATOM_NONE) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
}

bool FrameExtentsWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") {
    return false;
  }
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks an event that another client sent.
  if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) {
    return false;
  }
  const auto* notice = static_cast<const xcb_property_notify_event_t*>(message);
  if (notice->atom == frameExtentsAtom_ && notice->window == window_.internalWinId()) {
    // Qt reads the new extents when it handles this event, after the filter.
    QMetaObject::invokeMethod(this, changed_, Qt::QueuedConnection);
  }
  return false;
}

}  // namespace vexa
