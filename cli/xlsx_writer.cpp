#include "cli/xlsx_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if CECALC_HAVE_XLSXWRITER
#include <xlsxwriter.h>
#endif

namespace cecalc {
namespace {

// What one worksheet holds (unused where the library is not built in).
[[maybe_unused]] constexpr std::uint32_t kMaxRows = 1048576;
[[maybe_unused]] constexpr std::uint32_t kMaxColumns = 16384;
[[maybe_unused]] constexpr std::size_t kMaxTextLength = 32767;

}  // namespace

#if CECALC_HAVE_XLSXWRITER

XlsxSink::XlsxSink(std::string path) : path_(std::move(path)) {
  // The library writes the file only when it closes the workbook: a path
  // that cannot be written should fail before the rows are computed.
  std::FILE* const probe = std::fopen(path_.c_str(), "wb");
  if (probe == nullptr) Fail(std::string("cannot write: ") + std::strerror(errno));
  std::fclose(probe);
  lxw_workbook_options options{};
  // One row in memory at a time, the rest in a temporary file.
  options.constant_memory = LXW_TRUE;
  options.use_zip64 = LXW_TRUE;
  workbook_ = workbook_new_opt(path_.c_str(), &options);
  if (workbook_ == nullptr) Fail("cannot start the workbook");
  sheet_ = workbook_add_worksheet(workbook_, nullptr);
  if (sheet_ == nullptr) Fail("cannot start the worksheet");
}

XlsxSink::~XlsxSink() {
  // Not closed: the run failed, and what the file holds is not a workbook.
  if (workbook_ != nullptr) {
    workbook_close(workbook_);
    std::remove(path_.c_str());
  }
}

void XlsxSink::Fail(const std::string& what) const { throw BatchError(path_ + ": " + what); }

lxw_format* XlsxSink::FormatFor(std::string_view text) {
  const std::string code = XlsxNumberFormat(text);
  const auto found = formats_.find(code);
  if (found != formats_.end()) return found->second;
  lxw_format* const format = workbook_add_format(workbook_);
  if (format == nullptr) Fail("out of memory for a number format");
  format_set_num_format(format, code.c_str());
  formats_.emplace(code, format);
  return format;
}

void XlsxSink::Write(std::string_view bytes) {
  XlsxCellReader reader(bytes);
  while (!reader.AtEnd()) {
    const XlsxCell cell = reader.Next();
    if (cell.kind == XlsxCell::Kind::kRowEnd) {
      ++row_;
      column_ = 0;
      continue;
    }
    if (row_ >= kMaxRows) {
      Fail("a worksheet holds " + std::to_string(kMaxRows) +
           " rows, header included; split the input");
    }
    if (column_ >= kMaxColumns) {
      Fail("a worksheet holds " + std::to_string(kMaxColumns) + " columns");
    }
    lxw_error result = LXW_NO_ERROR;
    if (cell.kind == XlsxCell::Kind::kText) {
      if (cell.text.size() > kMaxTextLength) {
        Fail("row " + std::to_string(row_ + 1) + ", column " + std::to_string(column_ + 1) +
             ": a cell holds at most " + std::to_string(kMaxTextLength) + " characters, not " +
             std::to_string(cell.text.size()));
      }
      text_.assign(cell.text);
      result = worksheet_write_string(sheet_, row_, static_cast<lxw_col_t>(column_), text_.c_str(),
                                      nullptr);
    } else if (cell.kind == XlsxCell::Kind::kNumber) {
      lxw_format* const format = FormatFor(cell.text);
      result = worksheet_write_number(sheet_, row_, static_cast<lxw_col_t>(column_), cell.number,
                                      format);
    }
    if (result != LXW_NO_ERROR) {
      Fail("row " + std::to_string(row_ + 1) + ", column " + std::to_string(column_ + 1) + ": " +
           lxw_strerror(result));
    }
    ++column_;
  }
}

void XlsxSink::Close() {
  lxw_workbook* const workbook = workbook_;
  workbook_ = nullptr;
  const lxw_error result = workbook_close(workbook);
  if (result != LXW_NO_ERROR) {
    std::remove(path_.c_str());
    Fail(std::string("cannot write the workbook: ") + lxw_strerror(result));
  }
}

#else

XlsxSink::XlsxSink(std::string path) : path_(std::move(path)) {
  Fail("this build writes no .xlsx workbooks");
}
XlsxSink::~XlsxSink() = default;
void XlsxSink::Fail(const std::string& what) const { throw BatchError(path_ + ": " + what); }
lxw_format* XlsxSink::FormatFor(std::string_view) { return nullptr; }
void XlsxSink::Write(std::string_view) {}
void XlsxSink::Close() {}

#endif

}  // namespace cecalc
