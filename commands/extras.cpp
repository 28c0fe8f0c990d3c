/*
 * Turns the twelve texts of one composition into doubles and these into labelled lines of text.
 * ExtrasLines reads the contents and the niobium separately, computes CET and CEN from both, and
 * passes that same CET on to the preheat and its validity note, so the equivalents must come
 * first.
 */
#include "commands/extras.h"

#include "calc/errors.h"
#include "calc/number_text.h"

namespace cecalc {
double ReadNiobium(const FieldTexts& texts, char decimal_separator) {
  constexpr std::size_t kNbField = 9;
  return ParseNumberTextAsDouble(texts[kNbField], decimal_separator);
}

TElementContents ReadContents(const FieldTexts& t, char s) {
  const auto read = [s](std::string_view text) { return ParseNumberTextAsDouble(text, s); };
  TElementContents contents;
  contents.c = read(t[0]);
  contents.mn = read(t[1]);
  contents.si = read(t[2]);
  contents.ni = read(t[3]);
  contents.cr = read(t[4]);
  contents.mo = read(t[5]);
  contents.v = read(t[6]);
  contents.cu = read(t[7]);
  contents.b = read(t[8]);
  // The index jumps from 8 to 10 because text 9 is niobium, which ReadNiobium reads; text 11,
  // cobalt, is read in ExtrasLines.
  contents.p = read(t[10]);
  return contents;
}

std::string ExtrasLines(const FieldTexts& texts, const WeldingConditions* conditions,
                        char decimal_separator) {
  const TElementContents contents = ReadContents(texts, decimal_separator);
  const double nb = ReadNiobium(texts, decimal_separator);
  const ExtraEquivalents extra = CalcExtraEquivalents(contents, nb);
  std::string lines;
  lines += kCetLabel;
  lines += FormatNumberText(extra.cet, decimal_separator);
  lines += '\n';
  lines += kCenLabel;
  lines += FormatNumberText(extra.cen, decimal_separator);
  lines += '\n';
  // Two complete lines stand here already, so the result without conditions also ends in "\n".
  if (conditions == nullptr) return lines;
  const double preheat = CalcPreheat(extra.cet, *conditions);
  lines += kPreheatLabel;
  lines += FormatNumberText(preheat, decimal_separator);
  lines += '\n';
  // Co enters no formula and is never narrowed: a magnitude beyond the
  // double range keeps its sign as an infinity.
  constexpr std::size_t kCoField = 11;
  const auto co = static_cast<double>(ParseNumberText(texts[kCoField], decimal_separator));
  const std::string note =
      PreheatValidityNote(contents, nb, co, extra.cet, *conditions, decimal_separator);
  // An empty note adds nothing, so the validity label does not appear without a text after it.
  if (!note.empty()) {
    lines += kValidityLabel;
    lines += note;
    lines += '\n';
  }
  return lines;
}

}  // namespace cecalc
