// The batch mode over mill certificates: one row per chemical analysis of
// each file (commands/certificates.h), in file order, written as the CSV
// batch writes its rows (CSV, JSON Lines or workbook cells, the same
// columns after the input columns), with CERT_NOTE before error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/batch.h"
#include "commands/byte_buffer.h"
#include "commands/certificates.h"

namespace cecalc {

// A file of a run: its name as the rows show it and its bytes, or why it
// could not be read.
struct CertificateFile {
  std::string name;
  // The file, and kDataPadding bytes of room beyond it (data_tree.h).
  ByteBuffer bytes;
  std::string error;  // where not empty, bytes are not looked at
  // Whether bytes (or error) are there yet: a file may be named first and
  // read later, on the thread that computes its rows (CertificateFiles).
  bool loaded = true;
  // The size it is expected to have, while not loaded.
  std::uint64_t expected_bytes = 0;

  // Takes a copy of the file's bytes, with the room beyond them.
  void SetBytes(std::string_view file);
};

// The files of a run, in row order.
class CertificateFiles {
 public:
  virtual ~CertificateFiles() = default;
  // Fills file with the next one and returns true, or returns false at the
  // end. Raises BatchError for what ends the run. The file may come without
  // its bytes (not loaded), to be read by Load.
  virtual bool Next(CertificateFile& file) = 0;
  // Reads a file that Next left unloaded; called on any of the run's
  // threads, for different files at once.
  virtual void Load(CertificateFile& file) const { file.loaded = true; }
};

// The files of the paths given: a file is itself, a directory gives its
// files whose names end in .json or .xml (any case), in name order, and
// nothing below it. A path that cannot be read, or a file too large to be
// a certificate, is a file with its error. The directories are listed when
// they are reached; Next names each file with its size, and Load reads it.
class CertificatePaths : public CertificateFiles {
 public:
  explicit CertificatePaths(std::vector<std::string> paths);
  bool Next(CertificateFile& file) override;
  void Load(CertificateFile& file) const override;
  // The sum of the sizes of the files, for a progress bar: directories are
  // listed for it.
  std::uint64_t TotalBytes();

 private:
  std::vector<std::string> paths_;
  std::size_t next_path_ = 0;
  std::vector<std::string> listed_;  // of the directory being read
  std::size_t next_listed_ = 0;
};

// A run that is handed its files one by one (as the page reads them): the
// header is written when it is made, each file's rows when it is added.
class CertificateRun {
 public:
  // Raises BatchError where the output cannot be written.
  CertificateRun(ByteSink& output, const BatchOptions& options,
                 const CertificateOptions& certificate);
  CertificateRun(const CertificateRun&) = delete;
  CertificateRun& operator=(const CertificateRun&) = delete;
  ~CertificateRun();

  // Reads, computes and writes the rows of one file (decoding its bytes in
  // place).
  void Add(CertificateFile& file);
  const RowTally& tally() const noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Reads every file and writes their rows, in file order and, for any number
// of jobs, byte for byte the same. Returns the tally; the run goes on past
// files and analyses that fail. Raises BatchError for what ends it (the
// output, threads that cannot be started) and RunInterrupted once
// options.stop is set. The memory it holds is bounded whatever the number
// of files: at most kMaxDataFileBytes beyond a few MiB of blocks.
RowTally RunCertificates(CertificateFiles& files, ByteSink& output, const BatchOptions& options,
                         const CertificateOptions& certificate);

}  // namespace cecalc
