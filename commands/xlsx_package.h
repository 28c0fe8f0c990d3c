// The batch output as a workbook (.xlsx) without a library, for builds that
// have none (the page): XlsxPackage decodes the cells the row writers
// encoded (commands/xlsx_cells.h) into one worksheet held in memory, and
// Close writes the package to its sink (the worksheet as it is, not copied
// into the archive first): a ZIP archive whose parts are
// stored, not compressed (each with its CRC-32), holding the few
// SpreadsheetML parts a workbook needs. Texts go into the cells themselves
// ("inline strings"), numbers with the number format that shows their
// printed digits, as the command line's workbook writes them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "commands/byte_buffer.h"
#include "commands/io.h"

namespace cecalc {

class XlsxPackage : public ByteSink {
 public:
  explicit XlsxPackage(ByteSink& output) : output_(output) {}

  // Takes encoded cells; raises BatchError for a worksheet's limits (rows,
  // columns, characters of a cell).
  void Write(std::string_view bytes) override;
  // Writes the whole workbook to the output, once.
  void Close();

  // The row and the column, from 1, of the first text that was read as
  // Windows-1252, not being UTF-8; 0 and 0 if there is none.
  std::pair<std::uint32_t, std::uint32_t> FirstWindows1252Cell() const noexcept {
    return first_windows_1252_;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const;
  void OpenRow();
  std::string CellReference() const;
  unsigned FormatFor(std::string_view text);

  ByteSink& output_;
  std::string sheet_;  // the rows written so far, as the worksheet's XML
  std::map<std::string, unsigned, std::less<>> formats_;  // code to style index, from 1
  std::uint32_t row_ = 0;
  std::uint32_t column_ = 0;
  bool row_open_ = false;
  std::string text_;
  std::pair<std::uint32_t, std::uint32_t> first_windows_1252_{0, 0};
};

// The CRC-32 of bytes (the ZIP format's, reflected, polynomial 0xEDB88320).
std::uint32_t Crc32(std::string_view bytes) noexcept;

// Writes a ZIP archive of stored parts, each a name and its bytes, in that
// order, to out; each part's bytes go out as they are.
void WriteStoredZip(ByteSink& out, const std::pair<std::string_view, std::string_view>* parts,
                    std::size_t count);

}  // namespace cecalc
