// The batch output as an .xlsx file: XlsxSink decodes the cells the row
// writers encoded (commands/xlsx_cells.h) and writes the worksheet one row
// after the other, which lets the library hold one row at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "commands/io.h"
#include "commands/xlsx_cells.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace cecalc {

// Writes the encoded rows to a workbook at path, with one worksheet. The
// file is created at once, so that a path that cannot be written fails
// before the run; Close finishes it. Raises BatchError naming path.
class XlsxSink : public ByteSink {
 public:
  explicit XlsxSink(std::string path);
  XlsxSink(const XlsxSink&) = delete;
  XlsxSink& operator=(const XlsxSink&) = delete;
  ~XlsxSink() override;

  void Write(std::string_view bytes) override;
  void Close();

 private:
  lxw_format* FormatFor(std::string_view text);
  [[noreturn]] void Fail(const std::string& what) const;

  // Unused where the program is built without the library.
  std::string path_;
  [[maybe_unused]] lxw_workbook* workbook_ = nullptr;
  [[maybe_unused]] lxw_worksheet* sheet_ = nullptr;
  std::map<std::string, lxw_format*, std::less<>> formats_;
  [[maybe_unused]] std::uint32_t row_ = 0;
  [[maybe_unused]] std::uint32_t column_ = 0;
  std::string text_;  // the current cell's text, ended by a NUL
};

}  // namespace cecalc
