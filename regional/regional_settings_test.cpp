#include "regional/regional_settings.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "test_support/scoped_environment.h"

namespace cecalc {
namespace {

using test::ScopedEnvironment;

TEST(DecimalSeparatorFromRadix, OnlyASingleByteCounts) {
  EXPECT_EQ(DecimalSeparatorFromRadix("."), '.');
  EXPECT_EQ(DecimalSeparatorFromRadix(","), ',');
  EXPECT_EQ(DecimalSeparatorFromRadix(""), '.');
  EXPECT_EQ(DecimalSeparatorFromRadix(nullptr), '.');
  EXPECT_EQ(DecimalSeparatorFromRadix("\xD9\xAB"), '.');  // ARABIC DECIMAL SEPARATOR
}

class ReadRegionalSettingsTest : public ::testing::Test {
 protected:
  void TearDown() override { SetDecimalSeparator('.'); }

  // Compiles a German locale (radix ",") into a private directory, so the
  // test needs nothing installed but localedef and the locale sources.
  static std::string CompileGermanLocale() {
    const auto dir =
        std::filesystem::temp_directory_path() / ("cecalc-locale-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return dir.string();
  }

  // Every test starts from a user who has set none of them.
  ScopedEnvironment lc_all_{"LC_ALL", std::nullopt};
  ScopedEnvironment lc_numeric_{"LC_NUMERIC", std::nullopt};
  ScopedEnvironment lang_{"LANG", std::nullopt};
  ScopedEnvironment locpath_{"LOCPATH", std::nullopt};
};

TEST_F(ReadRegionalSettingsTest, UnknownLocaleGivesPeriod) {
  SetDecimalSeparator(',');
  setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
  ReadRegionalSettings();
  EXPECT_EQ(DecimalSeparator(), '.');
  setenv("LC_ALL", "C", 1);
  SetDecimalSeparator(',');
  ReadRegionalSettings();
  EXPECT_EQ(DecimalSeparator(), '.');
}

TEST_F(ReadRegionalSettingsTest, FollowsLcAllThenLcNumericThenLang) {
  const std::string locales = CompileGermanLocale();
  if (locales.empty()) GTEST_SKIP() << "localedef or the de_DE locale source is missing";
  setenv("LOCPATH", locales.c_str(), 1);

  setenv("LANG", "de_DE.UTF-8", 1);
  ReadRegionalSettings();
  EXPECT_EQ(DecimalSeparator(), ',');

  setenv("LC_NUMERIC", "C", 1);
  ReadRegionalSettings();
  EXPECT_EQ(DecimalSeparator(), '.');

  setenv("LC_ALL", "de_DE.UTF-8", 1);
  ReadRegionalSettings();
  EXPECT_EQ(DecimalSeparator(), ',');
  std::filesystem::remove_all(locales);
}

}  // namespace
}  // namespace cecalc
