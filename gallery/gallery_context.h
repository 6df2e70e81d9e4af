// What every query worker works with.
#pragma once

#include "text/text.h"
#include "window/window_operations.h"

namespace vexa {

struct GalleryContext {
  // The window that the worker reports to; it outlives every worker.
  WindowOperations* window = nullptr;
  // A picture's address is this followed by the path its page entry gives.
  Text pictureBaseAddress;
};

}  // namespace vexa
