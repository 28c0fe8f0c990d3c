// Mill certificates read as data: the EN 10168 data groups of a digital
// inspection certificate, in JSON (schema versions 0.4 and 0.5) or in the
// XML form with the same element names, turned into one row per chemical
// analysis, the same way for every front end.
//
// What a row takes from the certificate: the number (A03), the heats or
// batches (B07), the steel designations (B02), the product (B01), the
// thickness (B09) and, per Inspection that holds a ChemicalComposition, its
// name (C00) and the twelve contents in mass percent. The rules the reading
// follows are said in the row's note:
// - an element not reported counts as 0 ("Co not reported");
// - a value below a limit ("<", "<=") counts at the limit ("Mo < 0.002
//   taken as 0.002"), or as 0 with BelowLimit::kZero;
// - a value outside the certificate's own Minimum or Maximum is named
//   ("Mn 1.70 > max 1.60");
// - ppm are converted to percent by moving the decimal point in the text;
// - a decimal comma is read as a point;
// - a declared equivalent (CEV or CE as CE(IIW), CET, PCM, CEN) is compared
//   with the computed one once that is known (CertificateNote).
// A content that is no number, the same element twice, contents that add up
// to more than 100 %, a certificate with no chemical analysis and a file
// that cannot be read give the analysis (or the file) an error instead, and
// the rest of the run goes on.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/carbon_equivalents.h"
#include "calc/report.h"

namespace cecalc {

// How a content given as below a limit is counted.
enum class BelowLimit : unsigned char {
  kLimit,  // at the limit: the conservative reading for an equivalent
  kZero,
};

// The value of --below-limit ("limit" or "zero"), or nothing.
std::optional<BelowLimit> ReadBelowLimit(std::string_view text) noexcept;

struct CertificateOptions {
  BelowLimit below_limit = BelowLimit::kLimit;
};

// An equivalent the mill computed itself.
enum class DeclaredKind : unsigned char { kCeIiw, kCet, kPcm, kCen };

struct DeclaredEquivalent {
  DeclaredKind kind = DeclaredKind::kCeIiw;
  std::string symbol;  // as written: "CEV"
  std::string value;   // as written, with a decimal point
};

// The columns a certificate's row has before the twelve contents.
inline constexpr std::array<std::string_view, 7> kCertificateColumns = {
    "file", "certificate", "heat", "designation", "product", "thickness_mm", "analysis"};

// One chemical analysis of a certificate, or a file that gives none.
struct CertificateAnalysis {
  // In kCertificateColumns order.
  std::array<std::string, kCertificateColumns.size()> columns;
  // Mass percent, with a decimal point, in field order (kFieldSymbols).
  std::array<std::string, kFieldCount> contents;
  // What the reading assumed or found, "; " between the findings.
  std::string note;
  std::vector<DeclaredEquivalent> declared;
  // Why the row cannot be computed, naming the file and the field; empty
  // when it can.
  std::string error;
};

// Reads a certificate file: its bytes[0, size), followed by kDataPadding
// writable bytes (data_tree.h): strings are decoded in place. file_name goes in the rows and
// their errors. Never throws for what the bytes hold: a file that cannot
// be read gives one row with its error.
std::vector<CertificateAnalysis> ReadCertificate(std::string_view file_name, char* bytes,
                                                 std::size_t size,
                                                 const CertificateOptions& options);

// The analysis's whole note, once its contents were computed: its note,
// then each declared equivalent that differs from the computed one at the
// declared number's own digits ("CEV declared 0.327, computed 0.3227", the
// computed value as the output prints it, with decimal_separator).
std::string CertificateNote(const CertificateAnalysis& analysis, const TCarbonEquivalents& results,
                            const ExtraEquivalents& extra, char decimal_separator);

}  // namespace cecalc
