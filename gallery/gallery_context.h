// What every query worker works with.
#pragma once

#include <memory>

#include "text/text.h"
#include "window/window_operations.h"

namespace vexa {

struct GalleryContext {
  // The window that the worker reports to, kept as long as a worker may
  // still report.
  std::shared_ptr<WindowOperations> window;
  // A picture's address is this followed by the path its page entry gives.
  Text pictureBaseAddress;
};

}  // namespace vexa
