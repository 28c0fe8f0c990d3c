#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "commands/certificate_batch.h"
#include "commands/data_tree.h"

// The files of a certificate run on a file system: the one part of the
// shared layer that opens files, kept apart so that the page, which is
// handed its files, links none of it.
namespace cecalc {
namespace {

namespace fs = std::filesystem;

bool IsCertificateName(const fs::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  return extension == ".json" || extension == ".xml";
}

// Reads a whole file, up to one byte beyond the limit, into bytes with the
// room beyond them; bytes are not zeroed first, and one open, one status
// and a read to the end do it.
void ReadFile(const std::string& path, CertificateFile& file) {
  file.name = path;
  file.bytes.clear();
  file.error.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    file.error = path + ": cannot be read: " + std::strerror(errno);
    return;
  }
  struct stat status {};
  std::size_t expected = std::size_t{1} << 16;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > kMaxDataFileBytes) {
      ::close(fd);
      file.error = path + ": " + DataFileSizeProblem(size);
      return;
    }
    expected = static_cast<std::size_t>(size) + 1;
  }
  int read_error = 0;
  for (;;) {
    char* room = file.bytes.Reserve(expected + kDataPadding);
    const ssize_t got = ::read(fd, room, expected);
    if (got < 0) {
      if (errno == EINTR) continue;
      read_error = errno;
      break;
    }
    if (got == 0) break;
    file.bytes.Commit(static_cast<std::size_t>(got));
    if (file.bytes.size() > kMaxDataFileBytes) {
      ::close(fd);
      file.error = path + ": " + DataFileSizeProblem(file.bytes.size()) + " or more";
      file.bytes.clear();
      return;
    }
    expected = std::max<std::size_t>(file.bytes.size(), std::size_t{1} << 16);
  }
  ::close(fd);
  if (read_error != 0) {
    // A folder given where a file is asked for reads as EISDIR here.
    file.error = path + ": cannot be read: " + std::strerror(read_error);
    file.bytes.clear();
  }
  file.bytes.Reserve(kDataPadding);
}

// Names a file to be read later, with its size where it has one.
void NameFile(const std::string& path, CertificateFile& file) {
  file.name = path;
  file.bytes.clear();
  file.error.clear();
  file.loaded = false;
  struct stat status {};
  file.expected_bytes =
      ::stat(path.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

}  // namespace

CertificatePaths::CertificatePaths(std::vector<std::string> paths) : paths_(std::move(paths)) {}

void CertificatePaths::Load(CertificateFile& file) const {
  if (file.loaded) return;
  ReadFile(file.name, file);
  file.loaded = true;
}

bool CertificatePaths::Next(CertificateFile& file) {
  for (;;) {
    if (next_listed_ < listed_.size()) {
      NameFile(listed_[next_listed_++], file);
      return true;
    }
    if (next_path_ == paths_.size()) return false;
    const std::string& path = paths_[next_path_++];
    std::error_code code;
    if (!fs::is_directory(path, code)) {
      NameFile(path, file);
      return true;
    }
    listed_.clear();
    next_listed_ = 0;
    for (fs::directory_iterator it(path, code), end; !code && it != end; it.increment(code)) {
      std::error_code type_code;
      if (it->is_directory(type_code) || !IsCertificateName(it->path())) continue;
      listed_.push_back(it->path().string());
    }
    if (code) {
      file.name = path;
      file.bytes.clear();
      file.error = path + ": the directory cannot be read: " + code.message();
      file.loaded = true;
      listed_.clear();
      return true;
    }
    std::sort(listed_.begin(), listed_.end());
  }
}

std::uint64_t CertificatePaths::TotalBytes() {
  std::uint64_t total = 0;
  for (const std::string& path : paths_) {
    std::error_code code;
    if (!fs::is_directory(path, code)) {
      const std::uintmax_t size = fs::file_size(path, code);
      if (!code) total += size;
      continue;
    }
    for (fs::directory_iterator it(path, code), end; !code && it != end; it.increment(code)) {
      std::error_code size_code;
      if (!IsCertificateName(it->path()) || it->is_directory(size_code)) continue;
      const std::uintmax_t size = it->file_size(size_code);
      if (!size_code) total += size;
    }
  }
  return total;
}

}  // namespace cecalc
