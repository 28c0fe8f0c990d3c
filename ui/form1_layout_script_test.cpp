#include "ui/form1_layout_script.h"

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ui/form1_layout.h"

namespace cecalc {
namespace {

TEST(Form1LayoutScript, CommittedFileIsTheTable) {
  std::ifstream file(CECALC_WEB_LAYOUT_SCRIPT, std::ios::binary);
  ASSERT_TRUE(file) << "cannot read " << CECALC_WEB_LAYOUT_SCRIPT;
  const std::string committed{std::istreambuf_iterator<char>(file),
                              std::istreambuf_iterator<char>()};
  const std::string expected = Form1LayoutScript();
  EXPECT_EQ(committed, expected) << "web/form1_layout.js differs from ui/form1_layout.h; "
                                    "its text should be:\n"
                                 << expected;
}

// The page reads the rows as JSON: the text between "= " and the closing
// ";" must parse, and give back every row's place, caption and tab order.
TEST(Form1LayoutScript, RowsParseAsTheTable) {
  const std::string script = Form1LayoutScript();
  const std::size_t begin = script.find("= [");
  const std::size_t end = script.rfind("];");
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const nlohmann::json rows = nlohmann::json::parse(script.substr(begin + 2, end + 1 - begin - 2));
  ASSERT_EQ(rows.size(), kForm1Layout.size());
  for (std::size_t i = 0; i < kForm1Layout.size(); ++i) {
    const LayoutRow& row = kForm1Layout[i];
    SCOPED_TRACE(std::string(row.name));
    EXPECT_EQ(rows[i]["name"], row.name);
    EXPECT_EQ(rows[i]["left"], row.left);
    EXPECT_EQ(rows[i]["top"], row.top);
    EXPECT_EQ(rows[i]["width"], row.width);
    EXPECT_EQ(rows[i]["height"], row.height);
    EXPECT_EQ(rows[i]["caption"], row.caption);
    EXPECT_EQ(rows[i]["tabOrder"], row.tab_order);
    EXPECT_EQ(rows[i]["font"].is_null(), !row.font.has_value());
  }
}

}  // namespace
}  // namespace cecalc
