// What counts as a picture: an answer is saved only when it is one, so that
// a login page, an error text or a redirect never replaces a good file.
#pragma once

#include <span>
#include <string_view>

#include "http/file_download.h"

namespace vexa {

// True when `leadingBytes`, the first bytes of a body, are those of a known
// picture format (JPEG, PNG, GIF, WebP, BMP, TIFF, AVIF/HEIF, ICO), or when
// the answer's media type is "image/..." and the body begins like neither
// markup nor text, as pictures of other formats do.
bool HoldsPicture(std::span<const unsigned char> leadingBytes, std::string_view mediaType);

// A download to save: a whole, final 2xx answer whose body holds a picture.
bool IsPictureAnswer(const DownloadResult& answer);

}  // namespace vexa
