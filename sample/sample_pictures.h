// The pictures of the sample site: small landscapes painted from a few
// numbers, so that every build makes the same bytes without shipping any.
#pragma once

#include <string>

namespace vexa::sample {

// The scenes' colours and features; one per album.
enum class Scenery { AutumnHills, MistyRain, SeaSunset };

// JPEG bytes of picture `number` (from 1) of `scenery`, `width` x `height`
// pixels; empty when the image could not be encoded.
std::string PaintPicture(Scenery scenery, int number, int width, int height);

}  // namespace vexa::sample
