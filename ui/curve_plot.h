// The two curves of the weldability window, drawn with QPainter from the
// samples the shared layer computes (commands/weldability.h): the preheat
// against the plate thickness, and t8/5 against the heat input with the
// target band, the heat-input window and the change of heat flow. One
// drawing serves the screen, the saved SVG and PNG, and the printed record.
#pragma once

#include <optional>

#include <QRectF>
#include <QString>
#include <QWidget>

#include "commands/weldability.h"

class QPainter;

namespace cecalc {

enum class CurveKind { kPreheat, kCooling };

// The texts of a curve, English (the window's language).
QString CurveTitle(CurveKind kind);

// Draws the curve of view into rect in painter's font; a view without the
// curve draws why not (the message) in its place.
void PaintCurve(QPainter& painter, const QRectF& rect, CurveKind kind, const WeldabilityView& view,
                char decimal_separator);

class CurvePlot : public QWidget {
 public:
  explicit CurvePlot(CurveKind kind, QWidget* parent = nullptr);

  void SetView(const WeldabilityView& view, char decimal_separator);
  bool HasCurve() const;
  CurveKind Kind() const { return kind_; }

  // The curve as it is shown, at size (in pixels at the screen's
  // resolution); false with nothing written when it cannot be saved.
  bool SaveSvg(const QString& path, QSize size) const;
  bool SavePng(const QString& path, QSize size) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CurveKind kind_;
  WeldabilityView view_;
  char decimal_separator_ = '.';
};

}  // namespace cecalc
