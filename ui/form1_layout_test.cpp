// The stored layout, row by row, against the window as designed.
#include "ui/form1_layout.h"

#include <string_view>

#include <QTest>

namespace cecalc {
namespace {

struct ExpectedRow {
  std::string_view name;
  ControlKind kind;
  int left, top, width, height;
  std::string_view caption;
  int tab_order;
};

// Written out from the design, not from the table under test.
constexpr ExpectedRow kExpected[] = {
    {"Form1", ControlKind::kWindow, 224, 174, 696, 480, "碳当量计算公式系列", kNoTabOrder},
    {"Label1", ControlKind::kLabel, 200, 0, 257, 65, "  碳当量计算计算公式合集", kNoTabOrder},
    {"Label2", ControlKind::kLabel, 88, 96, 153, 13, "请输入钢种化学成分%", kNoTabOrder},
    {"Label3", ControlKind::kLabel, 64, 168, 25, 13, "C", kNoTabOrder},
    {"Label4", ControlKind::kLabel, 120, 168, 32, 13, "Mn", kNoTabOrder},
    {"Label5", ControlKind::kLabel, 184, 168, 9, 13, "Si", kNoTabOrder},
    {"Label6", ControlKind::kLabel, 256, 168, 10, 13, "Ni", kNoTabOrder},
    {"Label7", ControlKind::kLabel, 320, 168, 10, 13, "Cr", kNoTabOrder},
    {"Label8", ControlKind::kLabel, 392, 168, 15, 13, "Mo", kNoTabOrder},
    {"Label9", ControlKind::kLabel, 56, 224, 7, 13, "V", kNoTabOrder},
    {"Label10", ControlKind::kLabel, 120, 224, 13, 13, "Cu", kNoTabOrder},
    {"Label11", ControlKind::kLabel, 184, 224, 7, 13, "B", kNoTabOrder},
    {"Label12", ControlKind::kLabel, 256, 224, 14, 13, "Nb", kNoTabOrder},
    {"Label13", ControlKind::kLabel, 328, 224, 7, 13, "P", kNoTabOrder},
    {"Label14", ControlKind::kLabel, 392, 224, 13, 13, "Co", kNoTabOrder},
    {"Edit1", ControlKind::kEdit, 48, 192, 41, 19, "", 0},
    {"Edit2", ControlKind::kEdit, 104, 192, 49, 19, "", 1},
    {"Edit3", ControlKind::kEdit, 176, 192, 49, 19, "", 2},
    {"Edit4", ControlKind::kEdit, 248, 192, 41, 19, "", 3},
    {"Edit5", ControlKind::kEdit, 304, 192, 49, 19, "", 4},
    {"Edit6", ControlKind::kEdit, 376, 192, 57, 19, "", 5},
    {"Edit7", ControlKind::kEdit, 40, 248, 49, 19, "", 6},
    {"Edit8", ControlKind::kEdit, 104, 248, 49, 19, "", 7},
    {"Edit9", ControlKind::kEdit, 176, 248, 49, 19, "", 8},
    {"Edit10", ControlKind::kEdit, 248, 248, 49, 19, "", 9},
    {"Edit11", ControlKind::kEdit, 312, 248, 49, 19, "", 10},
    {"Edit12", ControlKind::kEdit, 376, 248, 57, 19, "", 11},
    {"Button1", ControlKind::kButton, 136, 328, 75, 25, "计算", 12},
    {"Button2", ControlKind::kButton, 472, 328, 75, 25, "退出", 13},
};
static_assert(std::size(kExpected) == kForm1RowCount);

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

bool Overlap(const LayoutRow& a, const LayoutRow& b) {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
         b.top < a.top + a.height;
}

class Form1LayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void Rows_data() {
    QTest::addColumn<int>("row");
    for (int i = 0; i < int(kForm1RowCount); ++i) {
      QTest::newRow(kExpected[i].name.data()) << i;
    }
  }
  void Rows() {
    QFETCH(int, row);
    const ExpectedRow& want = kExpected[row];
    const LayoutRow& got = kForm1Layout[std::size_t(row)];
    QCOMPARE(Q(got.name), Q(want.name));
    QCOMPARE(got.kind, want.kind);
    QCOMPARE(got.left, want.left);
    QCOMPARE(got.top, want.top);
    QCOMPARE(got.width, want.width);
    QCOMPARE(got.height, want.height);
    QCOMPARE(Q(got.caption), Q(want.caption));
    QCOMPARE(got.tab_order, want.tab_order);
  }

  void WindowProperties() {
    const LayoutRow& w = kForm1Layout[kWindowRow];
    QVERIFY(w.font.has_value());
    QCOMPARE(Q(w.font->name), QStringLiteral("MS Sans Serif"));
    QCOMPARE(w.font->height, -11);
    QCOMPARE(w.font->bold, false);
    QCOMPARE(w.font->charset, kDefaultCharset);
    QCOMPARE(w.font->color, clWindowText);
    QCOMPARE(w.color, std::optional<NamedColor>(clBtnFace));
    QCOMPARE(w.pixels_per_inch, 96);
    QCOMPARE(w.text_height, 13);
    QVERIFY(w.align_custom);
  }

  void TitleBand() {
    const LayoutRow& l = kForm1Layout[kFirstLabelRow];
    QCOMPARE(Q(l.name), QStringLiteral("Label1"));
    QVERIFY(l.font.has_value());
    QCOMPARE(Q(l.font->name), QStringLiteral("华文仿宋"));
    QCOMPARE(l.font->height, -20);
    QCOMPARE(l.font->bold, true);
    QCOMPARE(l.font->charset, kAnsiCharset);
    QCOMPARE(l.font->color, clWindowFrame);
    QCOMPARE(l.color, std::optional<NamedColor>(clGradientActiveCaption));
    QCOMPARE(l.layout, TextLayout::kCenter);
    QVERIFY(l.force_left_to_right);
    // Two ASCII spaces, not ideographic ones, indent the title.
    QVERIFY(l.caption.starts_with("  ") && l.caption[2] != ' ');
  }

  // Properties that every row of one kind shares, and the ones nobody else
  // may carry.
  void PerKindProperties() {
    for (std::size_t i = 1; i < kForm1RowCount; ++i) {
      const LayoutRow& r = kForm1Layout[i];
      const QByteArray name(r.name.data(), qsizetype(r.name.size()));
      QVERIFY2(!r.align_custom && r.pixels_per_inch == 0 && r.text_height == 0, name);
      if (i != kFirstLabelRow) {
        QVERIFY2(!r.font && !r.color && r.layout == TextLayout::kTop && !r.force_left_to_right,
                 name);
      }
      switch (r.kind) {
        case ControlKind::kLabel:
          QVERIFY2(!r.auto_size && r.ime_name.empty() && r.on_click == ClickHandler::kNone, name);
          break;
        case ControlKind::kEdit:
          QVERIFY2(!r.ctl3d && r.caption.empty() && r.on_click == ClickHandler::kNone, name);
          QCOMPARE(Q(r.ime_name), QStringLiteral("中文 (简体) - 智能 ABC"));
          break;
        case ControlKind::kButton:
          QVERIFY2(r.ctl3d && r.ime_name.empty(), name);
          break;
        case ControlKind::kWindow:
          QFAIL((name + " is a second window row").constData());
      }
    }
    QCOMPARE(kForm1Layout[kFirstButtonRow].on_click, ClickHandler::kButton1Click);
    QCOMPARE(kForm1Layout[kFirstButtonRow + 1].on_click, ClickHandler::kButton2Click);
  }

  void NoControlsOverlap() {
    for (std::size_t i = 1; i < kForm1RowCount; ++i) {
      for (std::size_t j = i + 1; j < kForm1RowCount; ++j) {
        QVERIFY2(!Overlap(kForm1Layout[i], kForm1Layout[j]),
                 QByteArray(kForm1Layout[i].name.data()) + " / " + kForm1Layout[j].name.data());
      }
    }
  }

  // Each element label (Label3..Label14, in field order) stands 24 pixels
  // above its field and starts within the field's span, which is how a user
  // tells which field is which element.
  void ElementLabelsSitOverTheirFields() {
    for (std::size_t k = 0; k < kEditCount; ++k) {
      const LayoutRow& label = kForm1Layout[kFirstLabelRow + 2 + k];
      const LayoutRow& field = kForm1Layout[kFirstEditRow + k];
      const QByteArray name(label.name.data(), qsizetype(label.name.size()));
      QCOMPARE(label.top + 24, field.top);
      QVERIFY2(label.left >= field.left && label.left < field.left + field.width, name);
    }
  }
};

}  // namespace
}  // namespace cecalc

QTEST_GUILESS_MAIN(cecalc::Form1LayoutTest)
#include "form1_layout_test.moc"
