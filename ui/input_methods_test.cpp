// The field input-method rules over a scripted desktop.
#include "ui/input_methods.h"

#include <memory>

#include <QTest>

namespace cecalc {
namespace {

const QString kAbc = QStringLiteral("中文 (简体) - 智能 ABC");

// What the fake desktop saw.
struct Desktop {
  QString current;
  std::vector<InputMethodEntry> installed;
  int list_calls = 0;
  QStringList activated;
};

class FakeBackend : public InputMethodBackend {
 public:
  explicit FakeBackend(Desktop& desktop) : desktop_(desktop) {}
  QString CurrentLayout() override { return desktop_.current; }
  std::vector<InputMethodEntry> InstalledLayouts() override {
    ++desktop_.list_calls;
    return desktop_.installed;
  }
  void Activate(const QString& id) override {
    desktop_.activated.append(id);
    desktop_.current = id;
  }

 private:
  Desktop& desktop_;
};

InputMethodEntry Layout(const QString& id) { return {id, id + QStringLiteral(" layout"), false}; }
InputMethodEntry Ime(const QString& id, const QString& name) { return {id, name, true}; }

// A desktop with a US layout in force and Intelligent ABC installed.
Desktop ChineseDesktop() {
  Desktop d;
  d.current = QStringLiteral("us");
  d.installed = {Layout(QStringLiteral("us")),
                 Ime(QStringLiteral("pinyin"), QStringLiteral("Pinyin")),
                 Ime(QStringLiteral("abc"), kAbc)};
  return d;
}

class InputMethodsTest : public QObject {
  Q_OBJECT

 private slots:
  void EnteringAFieldSelectsItsInputMethodAndLeavingRestores() {
    Desktop d = ChineseDesktop();
    InputMethodSwitcher s(std::make_unique<FakeBackend>(d));
    QCOMPARE(d.list_calls, 1);
    QVERIFY(d.activated.isEmpty());
    QCOMPARE(s.DefaultImeName(), QString());

    s.FocusEntered(kAbc);  // Edit1
    s.FocusLeft(kAbc);
    s.FocusEntered(kAbc);  // Edit2: back to the default and on again
    s.FocusLeft(kAbc);     // to a button
    QCOMPARE(d.activated, (QStringList{"abc", "us", "abc", "us"}));
    QCOMPARE(d.list_calls, 1);  // read once, never again
  }

  void NamesMatchWithoutRegardToCase() {
    Desktop d = ChineseDesktop();
    d.installed.back().display_name = QStringLiteral("中文 (简体) - 智能 abc");
    InputMethodSwitcher s(std::make_unique<FakeBackend>(d));
    s.FocusEntered(kAbc);
    QCOMPARE(d.activated, QStringList{"abc"});
  }

  void UninstalledNameFallsBackToTheDefault() {
    Desktop d = ChineseDesktop();
    d.installed.pop_back();
    InputMethodSwitcher s(std::make_unique<FakeBackend>(d));
    s.FocusEntered(kAbc);
    s.FocusLeft(kAbc);
    QCOMPARE(d.activated, (QStringList{"us", "us"}));
  }

  // Situations in which nothing may be switched at all.
  void NothingSwitched_data() {
    QTest::addColumn<bool>("has_backend");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("only_layouts");
    QTest::newRow("not a double-byte locale") << false << "us" << false;
    QTest::newRow("no input method installed") << true << "us" << true;
    QTest::newRow("named one is the default") << true << "abc" << false;
  }
  void NothingSwitched() {
    QFETCH(bool, has_backend);
    QFETCH(QString, current);
    QFETCH(bool, only_layouts);
    Desktop d = ChineseDesktop();
    d.current = current;
    if (only_layouts) d.installed = {Layout(QStringLiteral("us")), Layout(QStringLiteral("de"))};
    InputMethodSwitcher s(has_backend ? std::make_unique<FakeBackend>(d) : nullptr);
    s.FocusEntered(kAbc);
    s.FocusLeft(kAbc);
    QCOMPARE(d.activated, QStringList());
    QCOMPARE(d.list_calls, has_backend ? 1 : 0);
  }

  void DefaultNameIsTheDefaultLayoutsIfItIsAnInputMethod() {
    Desktop d = ChineseDesktop();
    d.current = QStringLiteral("pinyin");
    InputMethodSwitcher s(std::make_unique<FakeBackend>(d));
    QCOMPARE(s.DefaultImeName(), QStringLiteral("Pinyin"));
    // A control carrying the default name (a button) never switches; a
    // field naming another one does, and restores Pinyin afterwards.
    s.FocusEntered(QStringLiteral("PINYIN"));
    s.FocusEntered(kAbc);
    s.FocusLeft(kAbc);
    QCOMPARE(d.activated, (QStringList{"abc", "pinyin"}));
  }

  void OnlyTheFirst64LayoutsAreLookedAt() {
    Desktop d = ChineseDesktop();
    std::vector<InputMethodEntry> many;
    for (int i = 0; i < 64; ++i) many.push_back(Layout(QString::number(i)));
    many.push_back(Ime(QStringLiteral("abc"), kAbc));
    d.installed = many;
    InputMethodSwitcher s(std::make_unique<FakeBackend>(d));
    QVERIFY(s.InputMethods().empty());
    s.FocusEntered(kAbc);
    QCOMPARE(d.activated, QStringList());

    many.erase(many.begin());  // now the 64th
    d.installed = many;
    InputMethodSwitcher t(std::make_unique<FakeBackend>(d));
    t.FocusEntered(kAbc);
    QCOMPARE(d.activated, QStringList{"abc"});
  }

  void ListIsSortedWithoutRegardToCaseAndHoldsOnlyInputMethods() {
    Desktop d;
    d.current = QStringLiteral("us");
    d.installed = {Ime(QStringLiteral("b"), QStringLiteral("beta")), Layout(QStringLiteral("us")),
                   Ime(QStringLiteral("a"), QStringLiteral("Alpha")),
                   Ime(QStringLiteral("c"), QStringLiteral("Gamma"))};
    InputMethodSwitcher s(std::make_unique<FakeBackend>(d));
    QStringList names;
    for (const InputMethodEntry& e : s.InputMethods()) names.append(e.display_name);
    QCOMPARE(names, (QStringList{"Alpha", "beta", "Gamma"}));
  }

  void DoubleByteLocales_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("double_byte");
    QTest::newRow("zh_CN") << "zh_CN" << true;
    QTest::newRow("zh_TW") << "zh_TW" << true;
    QTest::newRow("ja_JP") << "ja_JP" << true;
    QTest::newRow("ko_KR") << "ko_KR" << true;
    QTest::newRow("en_US") << "en_US" << false;
    QTest::newRow("de_DE") << "de_DE" << false;
    QTest::newRow("ru_RU") << "ru_RU" << false;
    QTest::newRow("C") << "C" << false;
  }
  void DoubleByteLocales() {
    QFETCH(QString, locale);
    QFETCH(bool, double_byte);
    QCOMPARE(IsDoubleByteLocale(QLocale(locale)), double_byte);
  }
};

}  // namespace
}  // namespace cecalc

QTEST_GUILESS_MAIN(cecalc::InputMethodsTest)
#include "input_methods_test.moc"
