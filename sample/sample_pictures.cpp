#include "sample/sample_pictures.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include <array>
#include <cstdint>

namespace vexa::sample {
namespace {

// The colours of one scenery, from the sky's top to the nearest ridge.
struct Palette {
  QColor skyTop;
  QColor skyHorizon;
  QColor sun;
  std::array<QColor, 3> ridges;  // far to near
  bool sea = false;              // the lower part is water, with the sun's reflection
  bool rain = false;             // slanted streaks over everything
};

Palette PaletteOf(Scenery scenery) {
  switch (scenery) {
    case Scenery::AutumnHills:
      return {QColor(0xF6D7A7),
              QColor(0xFBEEE0),
              QColor(0xE8743B),
              {QColor(0xC98B4F), QColor(0x9E5A24), QColor(0x5C2E0B)}};
    case Scenery::MistyRain:
      return {QColor(0xB7C6CF),
              QColor(0xEEF2F3),
              QColor(0xFAFAFA),
              {QColor(0xA3B8B2), QColor(0x6F918A), QColor(0x3D5A50)},
              false,
              true};
    case Scenery::SeaSunset:
      return {QColor(0x2E1F5E),
              QColor(0xF08A4B),
              QColor(0xFFCF5C),
              {QColor(0x6B3D5E), QColor(0x4A2C4F), QColor(0x2B1D3A)},
              true};
  }
  return {};
}

// A small linear congruential sequence: the same numbers on every system,
// unlike the standard distributions.
class Sequence {
 public:
  explicit Sequence(std::uint32_t seed) : state_(seed * 2654435761U + 1U) {}
  // A number from 0 up to, not including, `bound`.
  int Below(int bound) {
    state_ = state_ * 1664525U + 1013904223U;
    return static_cast<int>((state_ >> 8) % static_cast<std::uint32_t>(bound));
  }

 private:
  std::uint32_t state_;
};

// A ridge line across the picture whose tops lie between `top` and `bottom`,
// closed along the lower edge of the picture or of the land.
QPolygonF Ridge(Sequence& sequence, int width, int landBottom, int top, int bottom) {
  QPolygonF ridge;
  ridge << QPointF(0, landBottom);
  constexpr int kSteps = 8;
  for (int step = 0; step <= kSteps; ++step) {
    ridge << QPointF(width * step / kSteps, top + sequence.Below(bottom - top + 1));
  }
  ridge << QPointF(width, landBottom);
  return ridge;
}

void PaintScene(QPainter& painter, const Palette& palette, int number, int width, int height) {
  const int horizon = palette.sea ? height * 62 / 100 : height;
  QLinearGradient sky(0, 0, 0, horizon);
  sky.setColorAt(0, palette.skyTop);
  sky.setColorAt(1, palette.skyHorizon);
  painter.fillRect(0, 0, width, horizon, sky);

  // The sun walks from left to right through an album's dozen pictures.
  const int radius = height / 9;
  const QPointF sun(radius + (width - 2 * radius) * ((number - 1) % 12) / 11.0,
                    height * (0.22 + 0.02 * (number % 5)));
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette.sun);
  painter.drawEllipse(sun, radius, radius);

  Sequence sequence(static_cast<std::uint32_t>(number));
  for (int layer = 0; layer < 3; ++layer) {
    const int top = horizon * (40 + 12 * layer) / 100;
    painter.setBrush(palette.ridges[static_cast<std::size_t>(layer)]);
    painter.drawPolygon(Ridge(sequence, width, horizon, top, top + horizon / 6));
  }

  if (palette.sea) {
    QLinearGradient water(0, horizon, 0, height);
    water.setColorAt(0, palette.skyHorizon.darker(130));
    water.setColorAt(1, palette.skyTop);
    painter.fillRect(0, horizon, width, height - horizon, water);
    painter.setBrush(palette.sun.lighter(110));
    for (int y = horizon + 4, w = radius * 2; y < height; y += 7, w = w * 4 / 5) {
      painter.drawRect(QRectF(sun.x() - w / 2.0, y, w, 2));
    }
  }
  if (palette.rain) {
    painter.setPen(QPen(QColor(255, 255, 255, 90), 1));
    for (int streak = 0; streak < 60; ++streak) {
      const int x = sequence.Below(width + height / 3);
      const int y = sequence.Below(height);
      painter.drawLine(x, y, x - height / 12, y + height / 6);
    }
  }
}

}  // namespace

std::string PaintPicture(Scenery scenery, int number, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    PaintScene(painter, PaletteOf(scenery), number, width, height);
  }
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(80);
  if (!writer.write(image)) {
    return {};
  }
  return buffer.data().toStdString();
}

}  // namespace vexa::sample
