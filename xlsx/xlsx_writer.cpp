#include "xlsx/xlsx_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#if CECALC_HAVE_XLSXWRITER
#include <dlfcn.h>
#include <xlsxwriter.h>
#endif

namespace cecalc {
namespace {

// What one worksheet holds (unused where the library is not built in).
[[maybe_unused]] constexpr std::uint32_t kMaxRows = 1048576;
[[maybe_unused]] constexpr std::uint32_t kMaxColumns = 16384;

// What a path that is no regular file names.
[[maybe_unused]] std::string KindOfFile(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

[[maybe_unused]] std::string CannotWrite(int error) {
  return std::string("cannot write: ") + std::strerror(error);
}

#if CECALC_HAVE_XLSXWRITER

// The library is opened when the first workbook is started, not with the
// program: loading it and the libcrypto it links costs every run several
// milliseconds, and most runs write no workbook.
struct XlsxLibrary {
  decltype(&::workbook_new_opt) workbook_new_opt = nullptr;
  decltype(&::workbook_set_properties) workbook_set_properties = nullptr;
  decltype(&::workbook_add_worksheet) workbook_add_worksheet = nullptr;
  decltype(&::workbook_add_format) workbook_add_format = nullptr;
  decltype(&::format_set_num_format) format_set_num_format = nullptr;
  decltype(&::worksheet_write_string) worksheet_write_string = nullptr;
  decltype(&::worksheet_write_number) worksheet_write_number = nullptr;
  decltype(&::workbook_close) workbook_close = nullptr;
  decltype(&::lxw_workbook_free) lxw_workbook_free = nullptr;
  decltype(&::lxw_strerror) lxw_strerror = nullptr;
  std::string problem;  // why it could not be opened; empty once it is
};

template <typename Function>
bool Find(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(handle, name));
  return function != nullptr;
}

XlsxLibrary OpenXlsxLibrary() {
  XlsxLibrary library;
  void* const handle = ::dlopen(CECALC_XLSXWRITER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* const error = ::dlerror();
    library.problem = std::string("cannot write workbooks: ") +
                      (error != nullptr ? error : CECALC_XLSXWRITER_LIBRARY " is missing");
    return library;
  }
  // Never closed: the functions are used until the program ends.
  const bool found = Find(handle, "workbook_new_opt", library.workbook_new_opt) &&
                     Find(handle, "workbook_set_properties", library.workbook_set_properties) &&
                     Find(handle, "workbook_add_worksheet", library.workbook_add_worksheet) &&
                     Find(handle, "workbook_add_format", library.workbook_add_format) &&
                     Find(handle, "format_set_num_format", library.format_set_num_format) &&
                     Find(handle, "worksheet_write_string", library.worksheet_write_string) &&
                     Find(handle, "worksheet_write_number", library.worksheet_write_number) &&
                     Find(handle, "workbook_close", library.workbook_close) &&
                     Find(handle, "lxw_workbook_free", library.lxw_workbook_free) &&
                     Find(handle, "lxw_strerror", library.lxw_strerror);
  if (!found) {
    library.problem =
        "cannot write workbooks: " CECALC_XLSXWRITER_LIBRARY " lacks a function it should have";
  }
  return library;
}

// Opened once, by whichever thread starts a workbook first.
const XlsxLibrary& Xlsx() {
  static const XlsxLibrary library = OpenXlsxLibrary();
  return library;
}

#endif

}  // namespace

#if CECALC_HAVE_XLSXWRITER

XlsxSink::XlsxSink(std::string path, XlsxStopHooks hooks) : hooks_(hooks), path_(std::move(path)) {
  if (const std::string& problem = Xlsx().problem; !problem.empty()) Fail(problem);
  PrepareTarget();
  try {
    lxw_workbook_options options{};
    // One row in memory at a time, the rest in a temporary file.
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    workbook_ = Xlsx().workbook_new_opt(temp_file_.c_str(), &options);
    if (workbook_ == nullptr) Fail("cannot start the workbook");
    // The workbook's one stamp of time, its creation in its properties, is
    // SOURCE_DATE_EPOCH where that is set (the reproducible-builds rule),
    // so that two runs give the same bytes; otherwise the library's, now.
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr) {
      char* end = nullptr;
      errno = 0;
      const long long seconds = std::strtoll(epoch, &end, 10);
      if (end != epoch && *end == '\0' && errno == 0 && seconds >= 0) {
        lxw_doc_properties properties{};
        properties.created = static_cast<time_t>(seconds);
        if (Xlsx().workbook_set_properties(workbook_, &properties) != LXW_NO_ERROR) {
          Fail("out of memory for the workbook's properties");
        }
      }
    }
    sheet_ = Xlsx().workbook_add_worksheet(workbook_, nullptr);
    if (sheet_ == nullptr) Fail("cannot start the worksheet");
  } catch (const BatchError&) {
    // No destructor runs for a sink that was not made.
    if (workbook_ != nullptr) Xlsx().lxw_workbook_free(workbook_);
    Discard();
    throw;
  }
}

void XlsxSink::PrepareTarget() {
  struct stat status {};
  if (::stat(path_.c_str(), &status) == 0) {
    // Writing a device or a pipe is no workbook, and a failed run used to
    // delete what it could not write.
    if (!S_ISREG(status.st_mode)) {
      Fail("is " + KindOfFile(status.st_mode) +
           "; a workbook goes to a regular file (or a link to one), which it replaces once it "
           "is written");
    }
    // A file the user may not write stays as it is, although its folder
    // would let the run replace it.
    if (::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0) Fail(CannotWrite(errno));
    char* const resolved = ::realpath(path_.c_str(), nullptr);
    if (resolved == nullptr) Fail(CannotWrite(errno));
    target_ = resolved;
    std::free(resolved);
    replaces_ = true;
    mode_ = status.st_mode & 07777;
    owner_ = status.st_uid;
    group_ = status.st_gid;
  } else if (errno == ENOENT) {
    struct stat link {};
    if (::lstat(path_.c_str(), &link) == 0) {
      Fail("is a link to a file that does not exist; give the path of the file itself");
    }
    target_ = path_;
  } else {
    Fail(CannotWrite(errno));
  }
  const std::filesystem::path target(target_);
  const std::string name = target.filename().string();
  if (name.empty()) Fail(CannotWrite(EISDIR));
  std::string folder = target.parent_path().string();
  if (folder.empty()) folder = ".";
  // A folder of 0700 beside the file: the same file system, so that the
  // workbook is renamed into place, and no one else can swap the temporary
  // file for a link while the library opens it by name.
  std::string pattern = folder + "/.cecalc-xlsx-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    const int error = errno;
    // A file that may be written in a folder that may not: it could be
    // written in place, but not replaced whole.
    if (replaces_ && (error == EACCES || error == EPERM || error == EROFS)) {
      Fail("cannot write the workbook beside it, in " + folder +
           ", to replace it once whole: " + std::strerror(error));
    }
    Fail(CannotWrite(error));
  }
  temp_folder_ = pattern;
  temp_file_ = temp_folder_ + "/" + name;
  RemoveOnStop(temp_file_.c_str(), temp_folder_.c_str());
}

void XlsxSink::Discard() noexcept {
  if (temp_folder_.empty()) return;
  RemoveOnStop(nullptr, nullptr);
  ::unlink(temp_file_.c_str());
  ::rmdir(temp_folder_.c_str());
  temp_folder_.clear();
}

XlsxSink::~XlsxSink() {
  // Not closed: the run failed. Freed without writing it, which would
  // compress every row for nothing.
  if (workbook_ != nullptr) Xlsx().lxw_workbook_free(workbook_);
  Discard();
}

void XlsxSink::Fail(const std::string& what) const { throw BatchError(path_ + ": " + what); }

lxw_format* XlsxSink::FormatFor(std::string_view text) {
  const std::string code = XlsxNumberFormat(text);
  const auto found = formats_.find(code);
  if (found != formats_.end()) return found->second;
  lxw_format* const format = Xlsx().workbook_add_format(workbook_);
  if (format == nullptr) Fail("out of memory for a number format");
  Xlsx().format_set_num_format(format, code.c_str());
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
      if (const std::size_t length = XlsxTextLength(cell.text); length > kXlsxMaxCellCharacters) {
        Fail("row " + std::to_string(row_ + 1) + ", column " + std::to_string(column_ + 1) +
             ": a cell holds at most " + std::to_string(kXlsxMaxCellCharacters) +
             " characters, not " + std::to_string(length));
      }
      if (cell.windows_1252 && first_windows_1252_.first == 0) {
        first_windows_1252_ = {row_ + 1, column_ + 1};
      }
      text_.clear();
      AppendXlsxEscaped(text_, cell.text);
      result = Xlsx().worksheet_write_string(sheet_, row_, static_cast<lxw_col_t>(column_),
                                             text_.c_str(), nullptr);
    } else if (cell.kind == XlsxCell::Kind::kNumber) {
      lxw_format* const format = FormatFor(cell.text);
      result = Xlsx().worksheet_write_number(sheet_, row_, static_cast<lxw_col_t>(column_),
                                             cell.number, format);
    }
    if (result != LXW_NO_ERROR) {
      Fail("row " + std::to_string(row_ + 1) + ", column " + std::to_string(column_ + 1) + ": " +
           Xlsx().lxw_strerror(result));
    }
    ++column_;
  }
}

void XlsxSink::Close() {
  if (Stopped()) throw RunInterrupted();
  lxw_workbook* const workbook = workbook_;
  workbook_ = nullptr;
  // Compressing the rows cannot stop part way, and takes a minute for a
  // million of them: a signal ends the program at once meanwhile.
  CannotStop(true);
  const lxw_error result = Xlsx().workbook_close(workbook);
  CannotStop(false);
  if (Stopped()) {
    Discard();
    throw RunInterrupted();
  }
  if (result != LXW_NO_ERROR) {
    Discard();
    Fail(std::string("cannot write the workbook: ") + Xlsx().lxw_strerror(result));
  }
  if (replaces_) {
    // As the file was, as far as this user may make it so: writing into
    // it in place kept its owner and mode too. The owner first, since a
    // change of owner clears the set-user bits.
    if (::chown(temp_file_.c_str(), owner_, group_) != 0 &&
        ::chown(temp_file_.c_str(), static_cast<uid_t>(-1), group_) != 0) {
      // Neither: the workbook is this user's, in this user's group.
    }
    ::chmod(temp_file_.c_str(), static_cast<mode_t>(mode_));
  }
  if (::rename(temp_file_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    Discard();
    Fail(CannotWrite(error));
  }
  RemoveOnStop(nullptr, nullptr);
  ::rmdir(temp_folder_.c_str());
  temp_folder_.clear();
}

#else

XlsxSink::XlsxSink(std::string path, XlsxStopHooks hooks) : hooks_(hooks), path_(std::move(path)) {
  Fail("this build writes no .xlsx workbooks");
}
XlsxSink::~XlsxSink() = default;
void XlsxSink::Fail(const std::string& what) const { throw BatchError(path_ + ": " + what); }
lxw_format* XlsxSink::FormatFor(std::string_view) { return nullptr; }
void XlsxSink::Write(std::string_view) {}
void XlsxSink::Close() {}

#endif

}  // namespace cecalc
