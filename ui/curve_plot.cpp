#include "ui/curve_plot.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>

namespace cecalc {
namespace {

struct Band {
  double from = 0;
  double to = 0;
};

struct Marker {
  double at = 0;
  QString label;
};

// What a curve draws, in the curve's own units.
struct PlotFrame {
  QString title;
  QString x_label;
  QString y_label;
  std::vector<CurvePoint> points;
  bool by_flow = false;  // the line's colour tells 2-D from 3-D
  double x_min = 0, x_max = 1, y_min = 0, y_max = 1;
  std::vector<Band> x_bands;    // shaded across the plot (the heat-input window)
  std::optional<Band> y_band;   // shaded along it (the target t8/5)
  std::vector<Marker> x_lines;  // dashed verticals
  double mark_x = 0, mark_y = 0;
  QString mark_label;
  // Where the curve leaves room: the preheat rises from the bottom left, so
  // its verticals are labelled at the bottom and its point at the top left.
  bool labels_low = false;
};

QString Number(double value, char decimal_separator) {
  QString text = QString::number(value, 'g', 6);
  if (decimal_separator != '.') text.replace(QLatin1Char('.'), QLatin1Char(decimal_separator));
  return text;
}

// A step of 1, 2 or 5 times a power of ten that cuts range into about count.
double TickStep(double range, int count) {
  const double raw = range / count;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    if (factor * power >= raw) return factor * power;
  }
  return 10 * power;
}

PlotFrame PreheatFrame(const PreheatCurve& curve, char separator) {
  PlotFrame frame;
  frame.title = CurveTitle(CurveKind::kPreheat);
  frame.x_label = QStringLiteral("plate thickness d (mm)");
  frame.y_label = QStringLiteral("preheat Tp (°C)");
  frame.points = curve.points;
  frame.x_min = curve.points.empty() ? 0 : std::min(0.0, curve.points.front().x);
  // A little beyond the last point, so that the method's limit shows.
  frame.x_max = curve.points.empty() ? 1 : curve.points.back().x * 1.05;
  frame.labels_low = true;
  double lo = curve.marked_preheat_c;
  double hi = curve.marked_preheat_c;
  for (const CurvePoint& point : curve.points) {
    lo = std::min(lo, point.y);
    hi = std::max(hi, point.y);
  }
  const double pad = std::max(10.0, (hi - lo) * 0.1);
  frame.y_min = std::floor((lo - pad) / 10) * 10;
  frame.y_max = std::ceil((hi + pad) / 10) * 10;
  frame.x_lines = {{curve.method_min_mm, QStringLiteral("method B from 10 mm")},
                   {curve.method_max_mm, QStringLiteral("to 90 mm")}};
  frame.mark_x = curve.marked_thickness_mm;
  frame.mark_y = curve.marked_preheat_c;
  frame.mark_label = QStringLiteral("d = %1 mm: %2 °C")
                         .arg(Number(curve.marked_thickness_mm, separator),
                              Number(curve.marked_preheat_c, separator));
  return frame;
}

PlotFrame CoolingFrame(const CoolingCurve& curve, char separator) {
  PlotFrame frame;
  frame.title = CurveTitle(CurveKind::kCooling);
  frame.x_label = QStringLiteral("heat input Q (kJ/mm)");
  frame.y_label = QStringLiteral("t8/5 (s)");
  frame.points = curve.points;
  frame.by_flow = true;
  frame.x_min = 0;
  frame.x_max = curve.points.empty() ? 1 : curve.points.back().x;
  double hi = curve.marked_t85_s * 1.5;
  if (curve.target) hi = std::max(hi, curve.target->t2_s * 1.6);
  if (!curve.points.empty()) hi = std::max(hi, std::min(curve.points.back().y, 60.0));
  frame.y_min = 0;
  frame.y_max = std::max(hi, 1.0);
  if (curve.target) frame.y_band = Band{curve.target->t1_s, curve.target->t2_s};
  if (curve.window) {
    if (curve.window->gap) {
      frame.x_bands = {{curve.window->q_min, curve.window->gap_after},
                       {curve.window->gap_before, curve.window->q_max}};
    } else {
      frame.x_bands = {{curve.window->q_min, curve.window->q_max}};
    }
  }
  if (curve.transition_kj_mm) {
    frame.x_lines = {{*curve.transition_kj_mm, QStringLiteral("3-D | 2-D")}};
  }
  frame.mark_x = curve.marked_heat_input_kj_mm;
  frame.mark_y = curve.marked_t85_s;
  frame.mark_label = QStringLiteral("Q = %1 kJ/mm: %2 s")
                         .arg(Number(curve.marked_heat_input_kj_mm, separator),
                              Number(curve.marked_t85_s, separator));
  return frame;
}

void Paint(QPainter& painter, const QRectF& rect, const PlotFrame& frame, char separator) {
  const QFontMetricsF metrics(painter.font());
  const double line = metrics.height();
  const double em = metrics.horizontalAdvance(QLatin1Char('M'));
  // Room for the title, the tick labels and the axis titles.
  double tick_width = 0;
  const double y_step = TickStep(frame.y_max - frame.y_min, 6);
  const double x_step = TickStep(frame.x_max - frame.x_min, 7);
  for (double y = std::ceil(frame.y_min / y_step) * y_step; y <= frame.y_max + y_step * 1e-9;
       y += y_step) {
    tick_width = std::max(tick_width, metrics.horizontalAdvance(Number(y, separator)));
  }
  // A title wider than the curve takes two lines.
  const bool two_lines = metrics.horizontalAdvance(frame.title) > rect.width() - em;
  const double title_height = line * (two_lines ? 2.4 : 1.4);
  const QRectF plot(rect.left() + line * 1.4 + tick_width + em,
                    rect.top() + title_height + line * 0.2,
                    rect.width() - (line * 1.4 + tick_width + em) - em * 1.5,
                    rect.height() - title_height - line * 0.2 - line * 2.8);
  if (plot.width() <= 0 || plot.height() <= 0) return;
  const auto px = [&](double x) {
    return plot.left() + (x - frame.x_min) / (frame.x_max - frame.x_min) * plot.width();
  };
  const auto py = [&](double y) {
    return plot.bottom() - (y - frame.y_min) / (frame.y_max - frame.y_min) * plot.height();
  };
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.fillRect(rect, Qt::white);
  painter.setPen(Qt::black);
  painter.drawText(QRectF(rect.left() + em / 2, rect.top(), rect.width() - em, title_height),
                   Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, frame.title);
  // Shading first, under the grid and the curve.
  painter.save();
  painter.setClipRect(plot);
  if (frame.y_band) {
    painter.fillRect(QRectF(QPointF(plot.left(), py(frame.y_band->to)),
                            QPointF(plot.right(), py(frame.y_band->from))),
                     QColor(255, 200, 80, 90));
  }
  for (const Band& band : frame.x_bands) {
    painter.fillRect(
        QRectF(QPointF(px(band.from), plot.top()), QPointF(px(band.to), plot.bottom())),
        QColor(60, 170, 90, 70));
  }
  painter.restore();
  // Grid and ticks.
  QPen grid(QColor(215, 215, 215));
  grid.setWidthF(0);
  painter.setPen(grid);
  for (double y = std::ceil(frame.y_min / y_step) * y_step; y <= frame.y_max + y_step * 1e-9;
       y += y_step) {
    painter.setPen(grid);
    painter.drawLine(QPointF(plot.left(), py(y)), QPointF(plot.right(), py(y)));
    painter.setPen(Qt::black);
    painter.drawText(
        QRectF(plot.left() - tick_width - em, py(y) - line / 2, tick_width + em * 0.6, line),
        Qt::AlignRight | Qt::AlignVCenter, Number(std::abs(y) < y_step * 1e-9 ? 0 : y, separator));
  }
  for (double x = std::ceil(frame.x_min / x_step) * x_step; x <= frame.x_max + x_step * 1e-9;
       x += x_step) {
    painter.setPen(grid);
    painter.drawLine(QPointF(px(x), plot.top()), QPointF(px(x), plot.bottom()));
    painter.setPen(Qt::black);
    painter.drawText(QRectF(px(x) - em * 3, plot.bottom() + line * 0.2, em * 6, line),
                     Qt::AlignHCenter | Qt::AlignTop,
                     Number(std::abs(x) < x_step * 1e-9 ? 0 : x, separator));
  }
  painter.setPen(Qt::black);
  painter.drawRect(plot);
  // Axis titles.
  painter.drawText(QRectF(plot.left(), plot.bottom() + line * 1.3, plot.width(), line * 1.2),
                   Qt::AlignHCenter | Qt::AlignVCenter, frame.x_label);
  painter.save();
  painter.translate(rect.left() + line * 0.1, plot.center().y());
  painter.rotate(-90);
  painter.drawText(QRectF(-plot.height() / 2, 0, plot.height(), line * 1.2),
                   Qt::AlignHCenter | Qt::AlignVCenter, frame.y_label);
  painter.restore();
  painter.save();
  painter.setClipRect(plot);
  // The dashed verticals with their labels.
  QPen dashed(QColor(90, 90, 90));
  dashed.setStyle(Qt::DashLine);
  for (std::size_t i = 0; i < frame.x_lines.size(); ++i) {
    const Marker& marker = frame.x_lines[i];
    painter.setPen(dashed);
    painter.drawLine(QPointF(px(marker.at), plot.top()), QPointF(px(marker.at), plot.bottom()));
    painter.setPen(QColor(60, 60, 60));
    const double width = metrics.horizontalAdvance(marker.label);
    const bool right = px(marker.at) + width + em * 0.5 < plot.right();
    const double at_y = frame.labels_low ? plot.bottom() - line * (1.2 + static_cast<double>(i))
                                         : plot.top() + line * (1.3 + static_cast<double>(i));
    painter.drawText(QRectF(right ? px(marker.at) + em * 0.3 : px(marker.at) - width - em * 0.3,
                            at_y, width + 2, line),
                     Qt::AlignLeft | Qt::AlignVCenter, marker.label);
  }
  // The curve, 3-D blue and 2-D red where the flow is told apart.
  for (std::size_t i = 1; i < frame.points.size(); ++i) {
    const CurvePoint& a = frame.points[i - 1];
    const CurvePoint& b = frame.points[i];
    QPen pen(frame.by_flow && b.two_dimensional ? QColor(200, 40, 40) : QColor(20, 80, 200));
    pen.setWidthF(std::max(1.5, line / 8));
    painter.setPen(pen);
    painter.drawLine(QPointF(px(a.x), py(a.y)), QPointF(px(b.x), py(b.y)));
  }
  // The current point.
  painter.setPen(QPen(Qt::black, std::max(1.0, line / 12)));
  painter.setBrush(QColor(255, 220, 0));
  const double r = std::max(3.0, line / 4);
  painter.drawEllipse(QPointF(px(frame.mark_x), py(frame.mark_y)), r, r);
  painter.restore();
  // The current point's values, under the title.
  painter.setPen(Qt::black);
  if (frame.labels_low) {
    painter.drawText(
        QRectF(plot.left() + em * 0.5, plot.top() + line * 0.2, plot.width() - em, line),
        Qt::AlignLeft | Qt::AlignVCenter, frame.mark_label);
  } else {
    painter.drawText(
        QRectF(plot.left() + em * 0.5, plot.bottom() - line * 1.3, plot.width() - em, line),
        Qt::AlignRight | Qt::AlignVCenter, frame.mark_label);
  }
  if (frame.by_flow) {
    painter.setPen(QColor(20, 80, 200));
    // At the top left, where t8/5 is short.
    painter.drawText(
        QRectF(plot.left() + em * 0.5, plot.top() + line * 0.2, plot.width() - em, line),
        Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("blue 3-D, red 2-D heat flow"));
  }
  painter.restore();
}

}  // namespace

QString CurveTitle(CurveKind kind) {
  return kind == CurveKind::kPreheat
             ? QStringLiteral("Preheat against plate thickness (EN 1011-2 method B)")
             : QStringLiteral("Cooling time t8/5 against heat input (EN 1011-2 Annex D)");
}

void PaintCurve(QPainter& painter, const QRectF& rect, CurveKind kind, const WeldabilityView& view,
                char decimal_separator) {
  if (kind == CurveKind::kPreheat && view.preheat_curve) {
    Paint(painter, rect, PreheatFrame(*view.preheat_curve, decimal_separator), decimal_separator);
    return;
  }
  if (kind == CurveKind::kCooling && view.cooling_curve) {
    Paint(painter, rect, CoolingFrame(*view.cooling_curve, decimal_separator), decimal_separator);
    return;
  }
  painter.save();
  painter.fillRect(rect, QColor(245, 245, 245));
  painter.setPen(QColor(90, 90, 90));
  const QString why = kind == CurveKind::kPreheat
                          ? QStringLiteral(
                                "No curve: it needs the contents, the thickness, the "
                                "hydrogen and the heat input, each without error.")
                          : QStringLiteral(
                                "No curve: it needs the preheat's inputs, the working "
                                "temperature and the joint, each without error.");
  painter.drawText(rect.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                   CurveTitle(kind) + QStringLiteral("\n\n") + why);
  painter.restore();
}

CurvePlot::CurvePlot(CurveKind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
  setAccessibleName(CurveTitle(kind));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CurvePlot::SetView(const WeldabilityView& view, char decimal_separator) {
  view_.preheat_curve = view.preheat_curve;
  view_.cooling_curve = view.cooling_curve;
  decimal_separator_ = decimal_separator;
  update();
}

bool CurvePlot::HasCurve() const {
  return kind_ == CurveKind::kPreheat ? view_.preheat_curve.has_value()
                                      : view_.cooling_curve.has_value();
}

QSize CurvePlot::sizeHint() const {
  const int line = fontMetrics().height();
  return {line * 30, line * 17};
}

QSize CurvePlot::minimumSizeHint() const {
  const int line = fontMetrics().height();
  return {line * 16, line * 11};
}

void CurvePlot::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setFont(font());
  PaintCurve(painter, QRectF(rect()), kind_, view_, decimal_separator_);
}

bool CurvePlot::SaveSvg(const QString& path, QSize size) const {
  if (!HasCurve()) return false;
  QSvgGenerator svg;
  svg.setFileName(path);
  svg.setSize(size);
  svg.setViewBox(QRect(QPoint(0, 0), size));
  svg.setResolution(logicalDpiX());
  svg.setTitle(CurveTitle(kind_));
  svg.setDescription(QStringLiteral("cecalc"));
  QPainter painter;
  if (!painter.begin(&svg)) return false;
  QFont font = this->font();
  // Points mean the same size in the picture as on the screen.
  painter.setFont(font);
  PaintCurve(painter, QRectF(QPointF(0, 0), QSizeF(size)), kind_, view_, decimal_separator_);
  return painter.end();
}

bool CurvePlot::SavePng(const QString& path, QSize size) const {
  if (!HasCurve()) return false;
  QImage image(size, QImage::Format_ARGB32);
  image.setDotsPerMeterX(static_cast<int>(std::lround(logicalDpiX() / 0.0254)));
  image.setDotsPerMeterY(static_cast<int>(std::lround(logicalDpiY() / 0.0254)));
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font());
  PaintCurve(painter, QRectF(QPointF(0, 0), QSizeF(size)), kind_, view_, decimal_separator_);
  painter.end();
  return image.save(path, "PNG");
}

}  // namespace cecalc
