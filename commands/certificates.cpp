/*
 * Turns the bytes of one mill certificate, JSON or XML, into rows for the batch. ReadCertificate
 * parses the bytes into a DataTree, reads the columns that the file's analyses share, and hands
 * each chemical composition to ReadComposition, which fills the contents, the mill's declared
 * equivalents, and a note or an error. Contents stay decimal text on the way, so the digits of the
 * certificate reach the calculation; doubles serve for comparisons and the total. Problems with a
 * file come back as a row with its error instead of an exception. Once a row has been computed,
 * CertificateNote adds the declared values that disagree with the results.
 */
#include "commands/certificates.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "calc/number_text.h"
#include "commands/data_tree.h"

namespace cecalc {
namespace {

// The chemical elements, to tell a content from a mill's computed value
// (CEV, PCM, F1 ...), which is not one and adds nothing to the total.
constexpr std::array<std::string_view, 118> kElementSymbols = {
    "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",
    "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn",
    "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh",
    "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd",
    "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re",
    "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th",
    "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr", "Rf", "Db",
    "Sg", "Bh", "Hs", "Mt", "Ds", "Rg", "Cn", "Nh", "Fl", "Mc", "Lv", "Ts", "Og"};

// ASCII only and independent of the locale; bytes of UTF-8 characters pass through unchanged.
char Lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool SameLetters(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

// Returns a view into the caller's text, so it lives no longer than that text. For "  0.2 " the
// first kept index is 2 and the last 4, giving a length of 3.
std::string_view Trim(std::string_view text) noexcept {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
}

// What a Symbol names, ASCII case ignored: "MN" is Mn. "CE" is the mill's
// CE(IIW), but "Ce" as written is cerium.
struct SymbolMeaning {
  // Also empty for a declared equivalent and for a symbol that is not known.
  std::string_view element;  // the element's symbol as written in the table, or empty
  std::optional<DeclaredKind> declared;
};

// The declared names are tested before the table, because ignoring case "CE" would match cerium
// there. Only the exact spelling "Ce" reaches the table; "ce" is taken as CE(IIW). A result with
// both members empty means a symbol to be passed over, such as F1.
SymbolMeaning MeaningOf(std::string_view symbol) noexcept {
  if (SameLetters(symbol, "CEV") || (SameLetters(symbol, "CE") && symbol != "Ce")) {
    return {{}, DeclaredKind::kCeIiw};
  }
  if (SameLetters(symbol, "CET")) return {{}, DeclaredKind::kCet};
  if (SameLetters(symbol, "PCM")) return {{}, DeclaredKind::kPcm};
  if (SameLetters(symbol, "CEN")) return {{}, DeclaredKind::kCen};
  // Columbium, as American certificates still name niobium.
  if (SameLetters(symbol, "Cb")) return {"Nb", std::nullopt};
  // Returns the table's spelling and not the certificate's, since FieldOf and the search in
  // ReadComposition compare exactly. The view points at static text and stays valid.
  for (const std::string_view element : kElementSymbols) {
    if (SameLetters(symbol, element)) return {element, std::nullopt};
  }
  return {};
}

// The index of the element among the calculator's fields, or one past the last where it is none of
// them (S or Al, for example). Callers must test the index before using it.
std::size_t FieldOf(std::string_view element) noexcept {
  const auto* found = std::find(kFieldSymbols.begin(), kFieldSymbols.end(), element);
  return static_cast<std::size_t>(found - kFieldSymbols.begin());
}

// A plain decimal: digits with at most one decimal point (a comma read as
// one), at least one digit. Returned with the point, or nothing.
std::optional<std::string> PlainDecimal(std::string_view text) {
  text = Trim(text);
  std::string out(text);
  bool point = false;
  bool digit = false;
  // "0,16" becomes "0.16", and ".5" and "5." are accepted. A sign, an exponent, an inner blank or
  // a second separator gives nothing, so "1.234,5" is refused rather than read as thousands.
  for (char& c : out) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if ((c == '.' || c == ',') && !point) {
      point = true;
      c = '.';
    } else {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  return out;
}

// Expects a text that PlainDecimal has passed; the outcome of the conversion is not reported to
// the caller.
double DecimalValue(std::string_view decimal) {
  double value = 0;
#if defined(__cpp_lib_to_chars)
  std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
#else
  // The page's C library, which has no other locale, reads '.'; its C++
  // library has no from_chars for doubles.
  value = std::strtod(std::string(decimal).c_str(), nullptr);
#endif
  return value;
}

// value as printf's %.{precision}g (general) or %.{precision}f (fixed)
// write it in the C locale.
std::string DoubleText(double value, bool fixed, int precision) {
  // The largest double has 309 digits before the point in fixed form, which leaves some 90
  // characters for the digits after it.
  char text[400];
#if defined(__cpp_lib_to_chars)
  const auto end =
      std::to_chars(text, text + sizeof text, value,
                    fixed ? std::chars_format::fixed : std::chars_format::general, precision);
  return std::string(text, end.ptr);
#else
  // The page's C library, in the C locale, the only one it has; its C++
  // library has no to_chars for doubles.
  const int length = std::snprintf(text, sizeof text, fixed ? "%.*f" : "%.*g", precision, value);
  // snprintf returns the length the whole text would have, or a negative number on failure; both
  // are brought within what the array holds.
  return std::string(text,
                     std::min(static_cast<std::size_t>(std::max(length, 0)), sizeof text - 1));
#endif
}

// ppm to percent: the decimal point four places to the left, in the text.
std::string PpmToPercent(const std::string& decimal) {
  // Working on the text keeps the digits exact, where dividing a double by 10000 could change the
  // last ones. "12.5" splits into "12" and "5", is padded to "00012" and gives "0.00125"; "25000"
  // gives "2.5000". Without a point, the whole text is the integer part.
  const std::size_t point = std::min(decimal.find('.'), decimal.size());
  std::string whole = decimal.substr(0, point);
  const std::string fraction = point < decimal.size() ? decimal.substr(point + 1) : "";
  // Five digits at least, so that one is left before the point once four have moved behind it.
  if (whole.size() < 5) whole.insert(0, 5 - whole.size(), '0');
  std::string out = whole.substr(0, whole.size() - 4);
  // Drops leading zeros but keeps the last digit: "01" becomes "1", and "0" stays "0" because the
  // count is capped at size - 1.
  out.erase(0, std::min(out.find_first_not_of('0'), out.size() - 1));
  out += '.';
  out += whole.substr(whole.size() - 4);
  out += fraction;
  return out;
}

// How the true content relates to the number written; kAbove and kAtLeast make the number a lower
// bound.
enum class Relation : unsigned char { kEqual, kBelow, kAtMost, kAbove, kAtLeast };

// The ASCII form for notes, whichever way the certificate wrote the operator.
std::string_view RelationText(Relation relation) noexcept {
  switch (relation) {
    case Relation::kBelow:
      return "<";
    case Relation::kAtMost:
      return "<=";
    case Relation::kAbove:
      return ">";
    case Relation::kAtLeast:
      return ">=";
    case Relation::kEqual:
      break;
  }
  return "=";
}

// An operator as the schema writes it; nothing for anything else.
std::optional<Relation> ReadRelation(std::string_view text) noexcept {
  // An empty operator counts as "=", so an Operator entry that is present but blank does not spoil
  // the value.
  text = Trim(text);
  if (text.empty() || text == "=") return Relation::kEqual;
  if (text == "<") return Relation::kBelow;
  if (text == "<=" || text == "\u2264") return Relation::kAtMost;
  if (text == ">") return Relation::kAbove;
  if (text == ">=" || text == "\u2265") return Relation::kAtLeast;
  return std::nullopt;
}

// A value with its operator: 0.5's {"Value": "0.002", "Operator": "<"}, or
// 0.4's "0.002" and "<0.002" (the operator written in the text).
struct Bound {
  std::string decimal;  // with a point, in the certificate's unit
  Relation relation = Relation::kEqual;
};

// Kept as a kind rather than a message, because the caller decides what it means: an error for a
// counted element, nothing for another element or for a missing Minimum.
enum class ValueProblem : unsigned char { kNone, kMissing, kNotNumber, kBadOperator };

// bound may be used only where problem is kNone. For kBadOperator text holds the operator, for
// kNotNumber the value, and for kMissing it is empty.
struct ReadValue {
  ValueProblem problem = ValueProblem::kNone;
  std::string text;  // as written, for a message
  Bound bound;
};

// Accepts a missing node, an object with Value and Operator, or a bare text or number, and reports
// what is wrong in the result instead of throwing.
ReadValue ReadBound(const DataTree& tree, const DataNode* node) {
  ReadValue read;
  if (node == nullptr || node->kind == DataKind::kNull) {
    read.problem = ValueProblem::kMissing;
    return read;
  }
  std::string_view text = node->text;
  std::optional<Relation> relation = Relation::kEqual;
  // In this form the operator comes from its own entry alone: a Value of "<0.002" is not taken
  // apart and ends as kNotNumber. Without an Operator the value is an equality.
  if (node->kind == DataKind::kObject) {
    const DataNode* value = tree.Child(*node, "Value");
    if (value == nullptr || value->kind == DataKind::kNull) {
      read.problem = ValueProblem::kMissing;
      return read;
    }
    text = value->text;
    if (const DataNode* op = tree.Child(*node, "Operator"); op != nullptr) {
      relation = ReadRelation(op->text);
      if (!relation) {
        read.problem = ValueProblem::kBadOperator;
        read.text = op->text;
        return read;
      }
    }
  } else if (node->kind != DataKind::kText && node->kind != DataKind::kNumber) {
    read.problem = ValueProblem::kNotNumber;
    read.text = node->kind == DataKind::kBool ? node->text : "(a list)";
    return read;
  } else {
    // The operator in the text itself.
    text = Trim(text);
    // The two-character operators must come before "<" and ">": otherwise "<=0.002" would match
    // "<" and leave "=0.002", which is no number. Blanks after the operator are trimmed by
    // PlainDecimal.
    for (const std::string_view op : {"<=", ">=", "\u2264", "\u2265", "<", ">", "="}) {
      if (text.starts_with(op)) {
        relation = ReadRelation(op);
        text.remove_prefix(op.size());
        break;
      }
    }
  }
  // Set before the number is checked, so a message can quote the text; an operator in front of it
  // has already been removed.
  read.text = Trim(text);
  std::optional<std::string> decimal = PlainDecimal(text);
  if (!decimal) {
    read.problem = ValueProblem::kNotNumber;
    return read;
  }
  // The relation is present here: it starts as kEqual, and an operator that cannot be read has
  // returned above.
  read.bound = {std::move(*decimal), *relation};
  return read;
}

void AddNote(std::string& note, std::string_view finding) {
  if (!note.empty()) note += "; ";
  note += finding;
}

// Joins the texts of every value of name under node with between.
std::string JoinedTexts(const DataTree& tree, const DataNode* node, std::string_view name,
                        std::string_view between) {
  // A null node gives an empty text, so callers can pass on the result of a lookup unchecked.
  // Blank values leave no separator behind: "H-1", "" and "H-2" joined with a blank give "H-1
  // H-2".
  std::string joined;
  if (node == nullptr) return joined;
  tree.ForEachValue(*node, name, [&](const DataNode& value) {
    if (value.kind != DataKind::kText && value.kind != DataKind::kNumber) return;
    const std::string_view text = Trim(value.text);
    if (text.empty()) return;
    if (!joined.empty()) joined += between;
    joined += text;
  });
  return joined;
}

std::string TextOf(const DataTree& tree, const DataNode* node, std::string_view name) {
  return JoinedTexts(tree, node, name, " ");
}

// The thickness of B09 in mm, or empty with a finding in note.
std::string ThicknessOf(const DataTree& tree, const DataNode* dimensions, std::string& note) {
  // A thickness that cannot be used costs a note and leaves the column empty; it does not fail the
  // analysis, whose equivalents do not all need it.
  if (dimensions == nullptr || dimensions->kind != DataKind::kObject) return {};
  const DataNode* thickness = tree.Child(*dimensions, "Thickness");
  // WallThickness is looked at only where there is no Thickness entry at all; a Thickness of null
  // does not fall back to it.
  if (thickness == nullptr) thickness = tree.Child(*dimensions, "WallThickness");
  if (thickness == nullptr || thickness->kind == DataKind::kNull) return {};
  const std::optional<std::string> decimal =
      thickness->kind == DataKind::kText || thickness->kind == DataKind::kNumber
          ? PlainDecimal(thickness->text)
          : std::nullopt;
  if (!decimal) {
    AddNote(note, "B09 " + std::string(thickness->name) + " '" + std::string(thickness->text) +
                      "' is no number and was not read");
    return {};
  }
  const DataNode* unit = tree.Child(*dimensions, "Unit");
  // No unit, or a blank one, is read as mm. Other units are reported and not converted.
  const std::string_view unit_text = unit == nullptr ? "mm" : Trim(unit->text);
  if (!unit_text.empty() && !SameLetters(unit_text, "mm")) {
    AddNote(note, "B09 " + std::string(thickness->name) + " " + *decimal + " " +
                      std::string(unit_text) + " is not in mm and was not read");
    return {};
  }
  return *decimal;
}

// What has been met of one element; field keeps the name of its first entry for the message about
// a second one.
struct ElementSeen {
  std::string_view field;  // "C71"
  bool seen = false;
};

// One Inspection's ChemicalComposition into analysis.
void ReadComposition(const DataTree& tree, const DataNode& composition, const std::string& where,
                     const CertificateOptions& options, CertificateAnalysis& analysis) {
  // seen goes by the place in kElementSymbols, given by the calculator's field. The two notes are
  // collected apart so that they come after the missing elements, whatever the order of the
  // entries.
  std::array<ElementSeen, kElementSymbols.size()> seen{};
  std::array<bool, kFieldCount> given{};
  double total = 0;
  std::string limits_note;
  std::string range_note;
  // Keeps the first error and drops later ones, as a row has room for one.
  const auto fail = [&](std::string_view field, std::string_view symbol, std::string_view what) {
    if (!analysis.error.empty()) return;
    analysis.error = where + ", " + std::string(field) + " (" + std::string(symbol) + "): ";
    analysis.error += what;
  };
  // A return inside this function skips one entry; the walk goes on with the next, also after an
  // error.
  tree.ForEachChild(composition, [&](const DataNode& entry) {
    if (entry.kind != DataKind::kObject) return;  // C70, the process, among others
    const DataNode* symbol_node = tree.Child(entry, "Symbol");
    if (symbol_node == nullptr) return;  // SupplementaryInformation
    const std::string_view written = Trim(symbol_node->text);
    const SymbolMeaning meaning = MeaningOf(written);
    const std::string_view symbol = meaning.element.empty() ? written : meaning.element;
    const ReadValue actual = ReadBound(tree, tree.Child(entry, "Actual"));
    // Declared equivalents are set aside for CertificateNote. They leave before the duplicate
    // check and the total, so a mill's CEV of 0.43 does not count as 0.43 % of something.
    if (meaning.declared) {
      if (actual.problem == ValueProblem::kNone) {
        analysis.declared.push_back(
            {*meaning.declared, std::string(written), actual.bound.decimal});
      } else {
        AddNote(range_note, std::string(written) + " declared '" + actual.text + "' is no number");
      }
      return;
    }
    if (meaning.element.empty()) return;  // another computed value
    // Found in the table for sure, as MeaningOf returns the table's spellings. Cb has become Nb by
    // now, so an entry of each counts as niobium given twice.
    const std::size_t element_index = static_cast<std::size_t>(
        std::find(kElementSymbols.begin(), kElementSymbols.end(), meaning.element) -
        kElementSymbols.begin());
    const std::size_t field = FieldOf(meaning.element);
    // An element outside the calculator's fields still takes part in the duplicate check, the
    // total and the range check, but its unreadable value or unknown unit is passed over without
    // an error.
    const bool counted = field < kFieldCount;
    if (seen[element_index].seen) {
      if (analysis.error.empty()) {
        analysis.error = where + ": " + std::string(symbol) + " is given twice, in " +
                         std::string(seen[element_index].field) + " and " + std::string(entry.name);
      }
      return;
    }
    // Marked before the value is checked, so an entry without a usable value also makes a second
    // one a duplicate.
    seen[element_index] = {entry.name, true};
    switch (actual.problem) {
      case ValueProblem::kNone:
        break;
      // An entry that names a counted element without a value is an error, whereas an element with
      // no entry at all is taken as 0 and noted below.
      case ValueProblem::kMissing:
        if (counted) fail(entry.name, symbol, "it has no Actual value");
        return;
      case ValueProblem::kNotNumber:
        if (counted) fail(entry.name, symbol, "'" + actual.text + "' is not a number");
        return;
      case ValueProblem::kBadOperator:
        if (counted) fail(entry.name, symbol, "'" + actual.text + "' is no operator");
        return;
    }
    const DataNode* unit_node = tree.Child(entry, "Unit");
    const std::string_view unit =
        unit_node == nullptr || unit_node->kind == DataKind::kNull ? "%" : Trim(unit_node->text);
    // ppm is recognised in any case; a missing, null or blank unit means percent.
    const bool ppm = SameLetters(unit, "ppm");
    if (!ppm && unit != "%" && !unit.empty()) {
      if (counted) fail(entry.name, symbol, "the unit '" + std::string(unit) + "' is not % or ppm");
      return;
    }
    const std::string_view unit_suffix = ppm ? " ppm" : "";
    const auto percent = [&](const std::string& decimal) {
      return ppm ? PpmToPercent(decimal) : decimal;
    };
    // content is in percent for the calculation, while written_value keeps the certificate's
    // number and unit for the notes.
    std::string content = percent(actual.bound.decimal);
    const Relation relation = actual.bound.relation;
    const std::string written_value = actual.bound.decimal + std::string(unit_suffix);
    // With kLimit, boron given as "<0.0005" counts as 0.0005 and is noted as "B < 0.0005 taken as
    // 0.0005"; with kZero it counts as 0. A value above a bound keeps its number under either
    // option and is marked as a lower bound.
    if (relation != Relation::kEqual) {
      const bool below = relation == Relation::kBelow || relation == Relation::kAtMost;
      if (below && options.below_limit == BelowLimit::kZero) content = "0";
      if (counted) {
        AddNote(limits_note, std::string(symbol) + " " + std::string(RelationText(relation)) + " " +
                                 written_value + " taken as " + content +
                                 (below ? "" : ", a lower bound"));
      }
    }
    // Added after any replacement by 0, and for elements outside the calculator too, since the
    // limit of 100 % concerns the whole analysis.
    total += DecimalValue(content);
    // Against the certificate's own range, where the value is one.
    if (relation == Relation::kEqual) {
      // Compared in the certificate's own unit, not in percent, because Minimum and Maximum are
      // read in the unit of the same entry. A limit that is missing or unreadable is not checked.
      const double value = DecimalValue(actual.bound.decimal);
      const ReadValue minimum = ReadBound(tree, tree.Child(entry, "Minimum"));
      if (minimum.problem == ValueProblem::kNone) {
        const double low = DecimalValue(minimum.bound.decimal);
        const bool strict = minimum.bound.relation == Relation::kAbove;
        // A minimum written with ">" excludes its own number: against ">0.10" a content of 0.1 is
        // reported, against a plain 0.10 it is not. Equal decimals give equal doubles, so "0.1"
        // and "0.10" match.
        if (value < low || (strict && value == low)) {
          AddNote(range_note, std::string(symbol) + " " + written_value + " < min " +
                                  minimum.bound.decimal + std::string(unit_suffix));
        }
      }
      const ReadValue maximum = ReadBound(tree, tree.Child(entry, "Maximum"));
      if (maximum.problem == ValueProblem::kNone) {
        const double high = DecimalValue(maximum.bound.decimal);
        // Likewise a maximum written with "<" excludes its own number.
        const bool strict = maximum.bound.relation == Relation::kBelow;
        if (value > high || (strict && value == high)) {
          AddNote(range_note, std::string(symbol) + " " + written_value + " > max " +
                                  maximum.bound.decimal + std::string(unit_suffix));
        }
      }
    }
    // The test also protects the index, as field lies past the end for other elements. content is
    // moved from last, once the total has used it.
    if (counted) {
      analysis.contents[field] = std::move(content);
      given[field] = true;
    }
  });
  // A failed analysis gets neither zeros nor these notes; its error stands for it.
  if (!analysis.error.empty()) return;
  if (total > 100) {
    // Ten significant digits hide the binary tail of the sum, so 100.30000000000001 is shown as
    // 100.3. A total of exactly 100 passes.
    analysis.error =
        where + ": the contents add up to " + DoubleText(total, false, 10) + " %, more than 100 %";
    return;
  }
  std::string missing;
  // Fills each field that had no entry with "0", so the calculation finds a number in every one,
  // and names those fields in the note so that an assumed 0 can be told from a reported one.
  for (std::size_t field = 0; field < kFieldCount; ++field) {
    if (given[field]) continue;
    analysis.contents[field] = "0";
    if (!missing.empty()) missing += ", ";
    missing += kFieldSymbols[field];
  }
  if (!missing.empty()) AddNote(analysis.note, missing + " not reported");
  if (!limits_note.empty()) AddNote(analysis.note, limits_note);
  if (!range_note.empty()) AddNote(analysis.note, range_note);
}

// A file that cannot be read as a certificate still gives one row, holding its name and the error,
// so it does not vanish from the output.
std::vector<CertificateAnalysis> FileError(std::string_view file_name, std::string_view what) {
  std::vector<CertificateAnalysis> rows(1);
  rows[0].columns[0] = file_name;
  rows[0].error = std::string(file_name) + ": " + std::string(what);
  return rows;
}

}  // namespace

// The words must match exactly, in lower case; "Zero" gives nothing.
std::optional<BelowLimit> ReadBelowLimit(std::string_view text) noexcept {
  if (text == "limit") return BelowLimit::kLimit;
  if (text == "zero") return BelowLimit::kZero;
  return std::nullopt;
}

// Returns at least one row, in the order of the Inspections. The bytes are writable because they
// are decoded in place, so they no longer hold the original file afterwards.
std::vector<CertificateAnalysis> ReadCertificate(std::string_view file_name, char* bytes,
                                                 std::size_t size,
                                                 const CertificateOptions& options) {
  DataTree tree;
  try {
    tree = ReadDataTree(bytes, size);
  } catch (const DataFileError& error) {
    return FileError(file_name, error.what());
  }
  const DataNode& root = tree.root();
  const DataNode* certificate = nullptr;
  // In XML the root element may be the Certificate itself; in JSON it is a member of the top
  // object. An XML root of another name is searched for a Certificate child in the same way.
  if (tree.format() == DataFormat::kXml && root.name == "Certificate") {
    certificate = &root;
  } else if (root.kind == DataKind::kObject) {
    certificate = tree.Child(root, "Certificate");
  }
  if (certificate == nullptr || certificate->kind != DataKind::kObject) {
    return FileError(
        file_name,
        "is not a certificate: it holds no Certificate " +
            std::string(tree.format() == DataFormat::kXml ? "element" : "object at the top"));
  }
  // The columns that the file's analyses share. It is copied into each row, and column 6, the
  // analysis, is filled there.
  CertificateAnalysis common;
  common.columns[0] = file_name;
  const DataNode* transaction = tree.Child(*certificate, "CommercialTransaction");
  common.columns[1] = TextOf(tree, transaction, "A03");
  const DataNode* product = tree.Child(*certificate, "ProductDescription");
  common.columns[2] = JoinedTexts(tree, product, "B07", " ");
  const DataNode* designations = product != nullptr ? tree.Child(*product, "B02") : nullptr;
  common.columns[3] = JoinedTexts(tree, designations, "SteelDesignation", ", ");
  common.columns[4] = TextOf(tree, product, "B01");
  // Kept out of common, so that it follows the notes of the composition in each row instead of
  // coming first.
  std::string thickness_note;
  common.columns[5] =
      ThicknessOf(tree, product != nullptr ? tree.Child(*product, "B09") : nullptr, thickness_note);

  std::vector<CertificateAnalysis> rows;
  std::size_t position = 0;
  tree.ForEachValue(*certificate, "Inspection", [&](const DataNode& inspection) {
    // Counted before the checks, so that the number is the Inspection's place in the certificate:
    // if the first has no composition, the second is still called 2.
    ++position;
    if (inspection.kind != DataKind::kObject) return;
    const DataNode* composition = tree.Child(inspection, "ChemicalComposition");
    if (composition == nullptr || composition->kind != DataKind::kObject) return;
    // The reference holds until the next row is added, which is after this call has returned.
    CertificateAnalysis& analysis = rows.emplace_back(common);
    const std::string name = TextOf(tree, &inspection, "C00");
    analysis.columns[6] = name.empty() ? std::to_string(position) : name;
    // An error stays in this row; the other analyses of the file are still read.
    ReadComposition(tree, *composition,
                    std::string(file_name) + ": Inspection " + std::to_string(position), options,
                    analysis);
    if (!thickness_note.empty()) AddNote(analysis.note, thickness_note);
  });
  // A certificate without an analysis still gives a row, with the shared columns filled and the
  // reason as its error.
  if (rows.empty()) {
    rows.push_back(std::move(common));
    rows[0].error = std::string(file_name) + ": the certificate has no chemical analysis (no " +
                    "Inspection holds a ChemicalComposition)";
  }
  return rows;
}

std::string CertificateNote(const CertificateAnalysis& analysis, const TCarbonEquivalents& results,
                            const ExtraEquivalents& extra, char decimal_separator) {
  // Starts from the notes made while reading, so the disagreements come last.
  std::string note = analysis.note;
  for (const DeclaredEquivalent& declared : analysis.declared) {
    double computed = 0;
    switch (declared.kind) {
      case DeclaredKind::kCeIiw:
        computed = results.iiw;
        break;
      case DeclaredKind::kCet:
        computed = extra.cet;
        break;
      case DeclaredKind::kPcm:
        computed = results.pcm;
        break;
      case DeclaredKind::kCen:
        computed = extra.cen;
        break;
    }
    // Both at the declared number's digits after the point.
    const std::size_t point = declared.value.find('.');
    // For "0.43" the point is at index 1 and the size is 4, giving 2 digits; a number without a
    // point is compared as a whole number.
    const int digits =
        point == std::string::npos ? 0 : static_cast<int>(declared.value.size() - point - 1);
    // Both sides are rounded to the declared digits and compared as text. A computed 0.4267 agrees
    // with a declared "0.43", but not with "0.430", against which it is 0.427.
    if (DoubleText(computed, true, digits) ==
        DoubleText(DecimalValue(declared.value), true, digits)) {
      continue;
    }
    // The computed value is shown in full with the output's decimal separator, not rounded as for
    // the comparison; the declared one keeps its digits, with a point.
    AddNote(note, declared.symbol + " declared " + declared.value + ", computed " +
                      FormatNumberText(computed, decimal_separator));
  }
  return note;
}

}  // namespace cecalc
