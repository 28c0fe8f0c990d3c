// Creation arithmetic at the resolutions where its rounding shows.
#include "ui/scaling.h"

#include <QTest>

#include "ui/form1_layout.h"

namespace cecalc {
namespace {

constexpr std::size_t Control(std::size_t row) { return row - 1; }
constexpr std::size_t kLabel1 = Control(kFirstLabelRow);
constexpr std::size_t kButton1 = Control(kFirstButtonRow);
constexpr std::size_t kButton2 = Control(kFirstButtonRow + 1);

// The standard window font at 96 and 120 pixels per inch: cell and "0"
// heights 13 and 16.
constexpr ScreenMetrics kAt96{.pixels_per_inch = 96, .text_height = 13, .field_cell_height = 13};
constexpr ScreenMetrics kAt120{.pixels_per_inch = 120, .text_height = 16, .field_cell_height = 16};

class ScalingTest : public QObject {
  Q_OBJECT

 private slots:
  void MulDivRounds_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("numerator");
    QTest::addColumn<int>("denominator");
    QTest::addColumn<int>("result");
    QTest::newRow("exact") << 65 << 16 << 13 << 80;
    QTest::newRow("below half") << 136 << 16 << 13 << 167;  // 167.38
    QTest::newRow("above half") << 328 << 16 << 13 << 404;  // 403.69
    QTest::newRow("half up") << 3 << 1 << 2 << 2;
    QTest::newRow("negative half away from zero") << -11 << 144 << 96 << -17;  // -16.5
    QTest::newRow("negative below half") << -11 << 120 << 96 << -14;           // -13.75
    QTest::newRow("negative denominator") << 3 << 1 << -2 << -2;
    QTest::newRow("both negative") << -3 << -1 << 2 << 2;
    QTest::newRow("zero") << 0 << 16 << 13 << 0;
    QTest::newRow("product beyond int") << 2'000'000'000 << 3 << 4 << 1'500'000'000;
    QTest::newRow("result beyond int") << 2'000'000'000 << 3 << 2 << -1;
    QTest::newRow("zero denominator") << 5 << 3 << 0 << -1;
  }
  void MulDivRounds() {
    QFETCH(int, number);
    QFETCH(int, numerator);
    QFETCH(int, denominator);
    QFETCH(int, result);
    QCOMPARE(MulDiv(number, numerator, denominator), result);
  }

  void WindowFontHeight_data() {
    QTest::addColumn<int>("ppi");
    QTest::addColumn<int>("height");
    QTest::newRow("96") << 96 << -11;
    QTest::newRow("120") << 120 << -14;
    QTest::newRow("144") << 144 << -17;
    QTest::newRow("72") << 72 << -8;  // -8.25
  }
  void WindowFontHeight() {
    QFETCH(int, ppi);
    QFETCH(int, height);
    QCOMPARE(ScaledWindowFontHeight(-11, 96, ppi), height);
  }

  void PointSizeRoundTrip() {
    QCOMPARE(FontPointSize(-11, 96), 8);  // 8.25
    QCOMPARE(FontPointSize(-20, 96), 15);
    QCOMPARE(FontPointSize(-20, 120), 12);
    QCOMPARE(FontHeightForPointSize(15, 120), -25);
    QCOMPARE(FontHeightForPointSize(8, 96), -11);  // -10.67
  }

  void FieldHeightIsCellPlusSixBorders() {
    QCOMPARE(FieldHeight(13, 1), 19);
    QCOMPARE(FieldHeight(16, 1), 22);
    QCOMPARE(FieldHeight(13, 2), 25);
  }

  // Where "0" still measures 13, the stored layout stands exactly as stored
  // (fields take their font's height, which is the stored 19 again).
  void NothingRescaledAt13() {
    const PlacedControls placed = PlaceControls(kForm1Layout, kAt96);
    for (std::size_t i = 1; i < kForm1RowCount; ++i) {
      const LayoutRow& row = kForm1Layout[i];
      QCOMPARE(placed[Control(i)].rect, (Rect{row.left, row.top, row.width, row.height}));
    }
    QCOMPARE(placed[kLabel1].own_font_height, -20);
    // Even at another resolution, a font that happens to measure 13 leaves
    // every control and the title font alone.
    const PlacedControls at120 = PlaceControls(
        kForm1Layout, {.pixels_per_inch = 120, .text_height = 13, .field_cell_height = 13});
    QCOMPARE(at120[kButton1].rect, (Rect{136, 328, 75, 25}));
    QCOMPARE(at120[kLabel1].own_font_height, -20);
  }

  void At120PixelsPerInch() {
    const PlacedControls placed = PlaceControls(kForm1Layout, kAt120);
    QCOMPARE(placed[kButton1].rect, (Rect{167, 404, 93, 30}));
    // Same stored width as Button1, one pixel narrower: edges are scaled.
    QCOMPARE(placed[kButton2].rect, (Rect{581, 404, 92, 30}));
    QCOMPARE(placed[kLabel1].rect, (Rect{246, 0, 316, 80}));
    QCOMPARE(placed[kLabel1].own_font_height, -25);
    // Edit1: left and right edges 48 and 89 give 59 and 110; the height
    // comes from the 16-pixel cell, not from scaling the stored 19.
    QCOMPARE(placed[Control(kFirstEditRow)].rect, (Rect{59, 236, 51, 22}));
    // Only the title band has a font of its own.
    for (std::size_t i = 0; i < placed.size(); ++i) {
      if (i != kLabel1) QCOMPARE(placed[i].own_font_height, 0);
    }
  }

  void ScrollExtentIsFarthestEdge() {
    std::array<Rect, kForm1RowCount - 1> rects{};
    const PlacedControls at96 = PlaceControls(kForm1Layout, kAt96);
    for (std::size_t i = 0; i < rects.size(); ++i) rects[i] = at96[i].rect;
    QCOMPARE(ScrollExtent(rects), (Extent{547, 353}));

    const PlacedControls at120 = PlaceControls(kForm1Layout, kAt120);
    for (std::size_t i = 0; i < rects.size(); ++i) rects[i] = at120[i].rect;
    QCOMPARE(ScrollExtent(rects), (Extent{673, 434}));

    QCOMPARE(ScrollExtent({}), (Extent{0, 0}));
  }
};

}  // namespace
}  // namespace cecalc

QTEST_GUILESS_MAIN(cecalc::ScalingTest)
#include "scaling_test.moc"
