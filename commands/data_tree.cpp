/*
 * Reads the bytes of a certificate, JSON or XML, into one tree whose nodes link to each other by
 * index. ReadDataTree checks size and encoding, chooses the format by the first character after
 * any byte order mark and blanks, and has rapidjson or rapidxml parse the buffer in place, which
 * changes its contents. Both paths end in DataTreeBuilder, which adds the nodes in document order.
 * Unusable input is reported as a DataFileError whose text starts at the verb, as in "is empty".
 */
#include "commands/data_tree.h"

// The 16-byte scan of strings on every x86-64 processor (and on 32-bit x86
// built for SSE2); elsewhere byte by byte.
#if defined(__SSE2__)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <cstring>
#include <memory>
#include <rapidxml/rapidxml.hpp>

namespace cecalc {
namespace {

// Gives two digits for any byte, so 10 becomes 0x0A.
std::string Hex(unsigned char byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("0x") + kDigits[byte >> 4] + kDigits[byte & 15];
}

// "line 3, column 7" of a byte offset, counting columns in bytes.
std::string Place(const char* bytes, std::size_t offset) {
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (bytes[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(offset - line_start + 1);
}

// Checks that the bytes are UTF-8 without NUL: runs of ASCII go eight bytes
// at a time, as a certificate is mostly ASCII (its logo is base64).
void CheckUtf8(const char* bytes, std::size_t size) {
  // Unsigned, so that bytes from 0x80 up compare as such and not as negative numbers.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  std::size_t i = 0;
  // Throws in both branches, so the code after a call to it relies on not being reached.
  const auto fail = [&](std::size_t at) {
    if (p[at] == 0) {
      throw DataFileError("holds a NUL byte (" + Place(bytes, at) + "), so it is not a text file");
    }
    throw DataFileError("is not UTF-8 text: byte " + Hex(p[at]) + " at " + Place(bytes, at) +
                        " begins no UTF-8 character");
  };
  while (i < size) {
    // The last seven bytes or fewer go through the slower path below, so the word never reaches
    // past size.
    if (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      // No byte at or above 0x80, and none zero.
      const bool ascii = (word & 0x8080808080808080ULL) == 0;
      // Taking 1 from each byte sets the top bit of a zero byte; ~word drops bytes that had it set
      // already. A borrow can also mark a 0x01 next to a zero, but only where a zero exists, so
      // the comparison with 0 stays exact.
      const bool no_zero = ((word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL) == 0;
      if (ascii && no_zero) {
        i += 8;
        continue;
      }
    }
    const unsigned char c = p[i];
    if (c == 0) fail(i);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    // These bounds hold for the second byte alone; later bytes may be anything from 0x80 to 0xBF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0x80 to 0xBF only continue a character, and 0xC0 and 0xC1 could only begin overlong forms,
    // so all of them fall through to the failure.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;   // no overlong forms
      if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    } else {
      fail(i);
    }
    // Must come before the loop below, which reads the following bytes without looking at size.
    if (i + length > size) fail(i);
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = p[i + k];
      // The failure names the first byte of the character, not the one that broke it: ED A0 80 is
      // reported at ED, because A0 is above the 0x9F allowed there.
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) fail(i);
    }
    i += length;
  }
}

}  // namespace

// Appends nodes in document order, keeping for each open object or array
// the last child it was given.
class DataTreeBuilder {
 public:
  explicit DataTreeBuilder(DataFormat format) {
    tree_.format_ = format;
    tree_.nodes_.reserve(256);
  }

  // Adds a node under the open one (or as the root) and returns its index.
  std::uint32_t Add(DataKind kind, std::string_view name, std::string_view text = {}) {
    // Nodes are linked by index because a growing vector moves them; a pointer or reference kept
    // across two calls would dangle.
    const auto index = static_cast<std::uint32_t>(tree_.nodes_.size());
    DataNode& node = tree_.nodes_.emplace_back();
    node.kind = kind;
    node.name = name;
    node.text = text;
    // Without an open parent nothing is linked, as for the root. Otherwise the first child is set
    // in its parent and each later one in the sibling before it, so appending takes no walk along
    // the list.
    if (!open_.empty()) {
      Open& parent = open_.back();
      if (parent.last_child == DataNode::kNone) {
        tree_.nodes_[parent.node].first_child = index;
      } else {
        tree_.nodes_[parent.last_child].next = index;
      }
      parent.last_child = index;
    }
    return index;
  }

  // Adds an object or array and makes it the open one.
  void Begin(DataKind kind, std::string_view name) {
    // Tested before the node is added. Only objects and arrays count as levels, not the values
    // inside them.
    if (open_.size() >= kMaxDataDepth) {
      throw DataFileError("nests deeper than " + std::to_string(kMaxDataDepth) +
                          " levels, which no certificate does");
    }
    // Add has to run before the push: it links the node to the innermost open one, which must
    // still be the parent.
    const std::uint32_t index = Add(kind, name);
    open_.push_back({index, DataNode::kNone});
  }
  // Needs a matching Begin, since popping an empty vector is undefined.
  void End() { open_.pop_back(); }

  bool at_top() const noexcept { return open_.empty(); }
  std::size_t depth() const noexcept { return open_.size(); }

  // Moves the tree out, so the builder is spent afterwards.
  DataTree Take() { return std::move(tree_); }

 private:
  struct Open {
    std::uint32_t node;
    // kNone until the first child arrives.
    std::uint32_t last_child;
  };
  DataTree tree_;
  std::vector<Open> open_;
};

namespace {

// rapidjson's events into the tree. Keys come before their values.
class JsonHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, JsonHandler> {
 public:
  explicit JsonHandler(DataTreeBuilder& builder) : builder_(builder) {}

  bool Null() { return Scalar(DataKind::kNull, {}); }
  bool Bool(bool value) { return Scalar(DataKind::kBool, value ? "true" : "false"); }
  // rapidjson calls this in place of its typed number events when numbers are parsed as strings,
  // so the text stays as written: 1.50 keeps its last zero.
  bool RawNumber(const char* text, rapidjson::SizeType length, bool /*copy*/) {
    return Scalar(DataKind::kNumber, {text, length});
  }
  bool String(const char* text, rapidjson::SizeType length, bool /*copy*/) {
    return Scalar(DataKind::kText, {text, length});
  }
  // Held until the next value event, which takes it as the name of its node.
  bool Key(const char* text, rapidjson::SizeType length, bool /*copy*/) {
    key_ = {text, length};
    return true;
  }
  bool StartObject() { return Begin(DataKind::kObject); }
  bool EndObject(rapidjson::SizeType /*members*/) {
    builder_.End();
    return true;
  }
  bool StartArray() { return Begin(DataKind::kArray); }
  bool EndArray(rapidjson::SizeType /*elements*/) {
    builder_.End();
    return true;
  }

  // Lets ReadJson tell a stop by this handler from a syntax error, since rapidjson reports both as
  // errors.
  bool too_deep() const noexcept { return too_deep_; }

 private:
  bool Scalar(DataKind kind, std::string_view text) {
    builder_.Add(kind, TakeKey(), text);
    return true;
  }
  // Returning false makes rapidjson stop. As the depth is tested here first, the exception in the
  // builder's Begin is not reached from this path.
  bool Begin(DataKind kind) {
    if (builder_.depth() >= kMaxDataDepth) {
      too_deep_ = true;
      return false;
    }
    builder_.Begin(kind, TakeKey());
    return true;
  }
  // Clears the key as it is read, so that array elements get an empty name: in {"a":[1,2]} the
  // array takes "a", and 1 and 2 find nothing.
  std::string_view TakeKey() {
    const std::string_view key = key_;
    key_ = {};
    return key;
  }

  // A reference: the builder must outlive the handler.
  DataTreeBuilder& builder_;
  std::string_view key_;
  bool too_deep_ = false;
};

DataTree ReadJson(char* bytes, std::size_t size, std::size_t start) {
  DataTreeBuilder builder(DataFormat::kJson);
  JsonHandler handler(builder);
  rapidjson::Reader reader;
  // The stream has no length and stops at the NUL that ReadDataTree puts after the last byte.
  rapidjson::InsituStringStream stream(bytes + start);
  // The encoding was checked already. In place, strings and numbers need
  // no stack of the reader's; the parse recurses per level, and the
  // handler ends it past kMaxDataDepth, before the next level is entered.
  constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag;
  const rapidjson::ParseResult result = reader.Parse<kFlags>(stream, handler);
  // Comes before the general error test, which would otherwise report the early stop as invalid
  // JSON.
  if (handler.too_deep()) {
    throw DataFileError("nests deeper than " + std::to_string(kMaxDataDepth) +
                        " levels, which no certificate does");
  }
  if (result.IsError()) {
    // The parser counts from start, while Place counts from the beginning of the file. An offset
    // at or past size means the parser ran into the closing NUL.
    const std::size_t offset = start + result.Offset();
    if (offset >= size) {
      throw DataFileError("is cut short: its JSON ends before the document does");
    }
    throw DataFileError(std::string("is not valid JSON: ") +
                        rapidjson::GetParseError_En(result.Code()) + " (" + Place(bytes, offset) +
                        ")");
  }
  return builder.Take();
}

// rapidxml parses by recursion, so the nesting is measured first: the
// elements open at any point, with comments, CDATA, processing
// instructions, declarations and quoted attribute values passed over.
void CheckXmlDepth(const char* bytes, std::size_t size, std::size_t start) {
  const std::string_view text(bytes, size);
  std::size_t depth = 0;
  std::size_t i = start;
  // Without an end mark i goes to size, which ends the scan; the broken markup is left for the
  // parser to report.
  const auto skip_past = [&](std::string_view end) {
    const std::size_t found = text.find(end, i);
    i = found == std::string_view::npos ? size : found + end.size();
  };
  while (i < size) {
    const std::size_t open = text.find('<', i);
    if (open == std::string_view::npos) return;
    i = open + 1;
    // Here i is just past the '<'. Comments and CDATA have to be tested before the plain '!'
    // below, which they would match too.
    if (text.substr(i, 3) == "!--") {
      skip_past("-->");
    } else if (text.substr(i, 8) == "![CDATA[") {
      skip_past("]]>");
    } else if (i < size && (text[i] == '?')) {
      skip_past("?>");
    } else if (i < size && text[i] == '!') {
      // A DOCTYPE with an internal subset holds '>' inside brackets.
      int brackets = 0;
      for (; i < size; ++i) {
        if (text[i] == '[') ++brackets;
        if (text[i] == ']') --brackets;
        if (text[i] == '>' && brackets <= 0) break;
      }
      ++i;
    } else if (i < size && text[i] == '/') {
      // A stray closing tag must not take the unsigned depth below zero.
      if (depth > 0) --depth;
      skip_past(">");
    } else {
      // Follows the tag to the '>' outside quotes and remembers the character before it. In <a
      // b=">"/> the quoted '>' is passed over and previous ends as '/', so the tag opens no level.
      char quote = 0;
      char previous = 0;
      for (; i < size; ++i) {
        const char c = text[i];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
        previous = c;
      }
      ++i;
      // The depth grows only if the tag does not close itself: <a><b/><c> goes to 1, stays at 1,
      // then goes to 2.
      if (previous != '/' && ++depth > kMaxDataDepth) {
        throw DataFileError("nests deeper than " + std::to_string(kMaxDataDepth) +
                            " levels, which no certificate does");
      }
    }
  }
}

// Drops a namespace prefix, so that x:item and item give the same name.
std::string_view LocalName(const rapidxml::xml_node<>& node) {
  const std::string_view name(node.name(), node.name_size());
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Text of blanks alone gives an empty view. For " 1.5 \n" the first kept index is 1 and the last
// 3, so the length is 3 + 1 - 1 = 3.
std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
}

// An element with at least one child element becomes an object, and text between its children is
// left out; any other becomes a text node. Attributes are not read.
void AddXmlElement(DataTreeBuilder& builder, const rapidxml::xml_node<>& element) {
  const rapidxml::xml_node<>* child = element.first_node();
  while (child != nullptr && child->type() != rapidxml::node_element) {
    child = child->next_sibling();
  }
  if (child == nullptr) {
    // A leaf: its text, from its data and CDATA nodes together.
    std::string_view text;
    for (const rapidxml::xml_node<>* data = element.first_node(); data != nullptr;
         data = data->next_sibling()) {
      if (data->type() == rapidxml::node_data || data->type() == rapidxml::node_cdata) {
        const std::string_view piece = Trimmed({data->value(), data->value_size()});
        if (text.empty()) text = piece;
      }
    }
    builder.Add(DataKind::kText, LocalName(element), text);
    return;
  }
  // Recurses once per level of elements, a depth that CheckXmlDepth has already bounded.
  builder.Begin(DataKind::kObject, LocalName(element));
  for (; child != nullptr; child = child->next_sibling()) {
    if (child->type() == rapidxml::node_element) AddXmlElement(builder, *child);
  }
  builder.End();
}

DataTree ReadXml(char* bytes, std::size_t size, std::size_t start) {
  // Has to run before the parse, whose recursion would otherwise go as deep as the input asks.
  CheckXmlDepth(bytes, size, start);
  // The document holds its node pool in itself: on the heap, not a
  // thread's stack.
  const auto document = std::make_unique<rapidxml::xml_document<>>();
  try {
    // By default rapidxml does not compare the names of closing tags; with this flag <a></b> is an
    // error.
    constexpr int kFlags = rapidxml::parse_validate_closing_tags;
    document->parse<kFlags>(bytes + start);
  } catch (const rapidxml::parse_error& error) {
    // The parser works in this very buffer, so the error's pointer minus its start is an offset
    // into the file.
    const std::size_t offset = static_cast<std::size_t>(error.where<char>() - bytes);
    if (offset >= size) throw DataFileError("is cut short: its XML ends before the document does");
    throw DataFileError(std::string("is not valid XML: ") + error.what() + " (" +
                        Place(bytes, offset) + ")");
  }
  const rapidxml::xml_node<>* root = document->first_node();
  while (root != nullptr && root->type() != rapidxml::node_element) root = root->next_sibling();
  // A declaration or comments alone parse without error but leave no element.
  if (root == nullptr) throw DataFileError("is cut short: its XML has no element");
  DataTreeBuilder builder(DataFormat::kXml);
  // The names and values rapidxml gives point into bytes, not into its node pool, so they stay
  // valid when the document is destroyed on return.
  AddXmlElement(builder, *root);
  return builder.Take();
}

}  // namespace

// Walks the children in document order and returns the first with exactly this name, or nullptr.
// The node must belong to this tree, as its links are indices into nodes_.
const DataNode* DataTree::Child(const DataNode& node, std::string_view name) const noexcept {
  for (std::uint32_t i = node.first_child; i != DataNode::kNone; i = nodes_[i].next) {
    if (nodes_[i].name == name) return &nodes_[i];
  }
  return nullptr;
}

std::string DataFileSizeProblem(std::uint64_t size) {
  // Tenths of a MiB, rounded by adding half of 2^20 before the shift: 5000000 bytes give 50524288
  // >> 20 = 48, written as 4.8.
  const auto tenths = (size * 10 + (std::uint64_t{1} << 19)) >> 20;
  return "is " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
         " MiB; a certificate is read up to " + std::to_string(kMaxDataFileBytes >> 20) + " MiB";
}

// The buffer needs room for size + 1 bytes, since a NUL is written after the last one, and the
// parse overwrites its contents.
DataTree ReadDataTree(char* bytes, std::size_t size) {
  if (size > kMaxDataFileBytes) throw DataFileError(DataFileSizeProblem(size));
  bytes[size] = '\0';
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  // Tested before the UTF-8 check, which would also refuse these bytes but could not name the
  // encoding.
  if (size >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
    throw DataFileError("is UTF-16 text; certificates are read as UTF-8");
  }
  // Covers the whole buffer before either parser changes it; a UTF-8 byte order mark is itself
  // valid and passes.
  CheckUtf8(bytes, size);
  std::size_t start = 0;
  if (size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) start = 3;
  while (start < size && (bytes[start] == ' ' || bytes[start] == '\t' || bytes[start] == '\r' ||
                          bytes[start] == '\n')) {
    ++start;
  }
  // A file of only a byte order mark or blanks counts as empty too.
  if (start == size) throw DataFileError("is empty");
  // Only an object or an array is taken as JSON; a bare value such as 12 ends at the last error
  // below.
  if (bytes[start] == '{' || bytes[start] == '[') return ReadJson(bytes, size, start);
  if (bytes[start] == '<') return ReadXml(bytes, size, start);
  throw DataFileError("is neither JSON nor XML: it does not begin with '{' or '<'");
}

}  // namespace cecalc
