// The batch output as an .xlsx file: XlsxSink decodes the cells the row
// writers encoded (commands/xlsx_cells.h) and writes the worksheet one row
// after the other, which lets the library hold one row at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "commands/io.h"
#include "commands/xlsx_cells.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace cecalc {

// Writes the encoded rows to a workbook that takes the place of the file at
// path once Close has written it. Until then the workbook is a temporary
// file beside that one, in a folder of the run's own that no one else can
// write to: a run that fails leaves the file as it was, and nothing of its
// own behind. path names a regular file, a link to one (whose file is
// replaced, and the link kept) or nothing yet, in a folder that exists;
// anything else is refused at once, as is a file that cannot be written.
// A stop asked for (XlsxStopHooks) before the workbook took the file's
// place leaves the file as it was, and removes the temporary file too.
// Raises BatchError naming path.
//
// It stands apart from the front ends, in a library of its own on
// libxlsxwriter (which neither the page nor a cross build has): cecalc-cli
// hands it its signal handling, the window its Cancel button.
struct XlsxStopHooks {
  // Set once the run is to stop: Close then raises RunInterrupted and
  // replaces nothing.
  const std::atomic<bool>* stop = nullptr;
  // Told the temporary file and its folder (nullptr, nullptr once there
  // are none), for a program that may end at once to remove them first.
  void (*remove_on_stop)(const char* file, const char* folder) noexcept = nullptr;
  // Told while the workbook is compressed, which cannot stop part way.
  void (*cannot_stop)(bool on) noexcept = nullptr;
};

class XlsxSink : public ByteSink {
 public:
  explicit XlsxSink(std::string path, XlsxStopHooks hooks = {});
  XlsxSink(const XlsxSink&) = delete;
  XlsxSink& operator=(const XlsxSink&) = delete;
  ~XlsxSink() override;

  void Write(std::string_view bytes) override;
  // Writes the workbook and puts it in the file's place; raises
  // RunInterrupted, and replaces nothing, once the stop was asked for.
  void Close();

  // The row and the column, from 1, of the first text that was read as
  // Windows-1252, not being UTF-8; 0 and 0 if there is none.
  std::pair<std::uint32_t, std::uint32_t> FirstWindows1252Cell() const noexcept {
    return first_windows_1252_;
  }

 private:
  lxw_format* FormatFor(std::string_view text);
  [[noreturn]] void Fail(const std::string& what) const;
  // Finds the file to replace and makes the folder for its temporary.
  void PrepareTarget();
  // Removes the temporary file and its folder, if there are any.
  void Discard() noexcept;
  bool Stopped() const noexcept { return hooks_.stop != nullptr && hooks_.stop->load(); }
  void RemoveOnStop(const char* file, const char* folder) const noexcept {
    if (hooks_.remove_on_stop != nullptr) hooks_.remove_on_stop(file, folder);
  }
  void CannotStop(bool on) const noexcept {
    if (hooks_.cannot_stop != nullptr) hooks_.cannot_stop(on);
  }

  XlsxStopHooks hooks_;

  // Unused where the program is built without the library.
  std::string path_;
  [[maybe_unused]] std::string target_;       // the file replaced: path, its links followed
  [[maybe_unused]] std::string temp_folder_;  // beside target_, the run's own
  [[maybe_unused]] std::string temp_file_;    // in temp_folder_, the workbook until Close
  // The mode and owner of the file replaced, which the workbook keeps.
  [[maybe_unused]] bool replaces_ = false;
  [[maybe_unused]] unsigned mode_ = 0;
  [[maybe_unused]] unsigned owner_ = 0;
  [[maybe_unused]] unsigned group_ = 0;
  [[maybe_unused]] lxw_workbook* workbook_ = nullptr;
  [[maybe_unused]] lxw_worksheet* sheet_ = nullptr;
  std::map<std::string, lxw_format*, std::less<>> formats_;
  [[maybe_unused]] std::uint32_t row_ = 0;
  [[maybe_unused]] std::uint32_t column_ = 0;
  std::string text_;  // the current cell's text as the XML holds it, ended by a NUL
  std::pair<std::uint32_t, std::uint32_t> first_windows_1252_{0, 0};
};

}  // namespace cecalc
