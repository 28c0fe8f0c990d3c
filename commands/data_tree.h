// A certificate file as a tree of named values, whether it was written as
// JSON or as XML: the rules that turn a certificate into rows read this
// tree, never the text, so both forms are read by the same rules.
//
// JSON objects and XML elements with child elements become objects; JSON
// arrays become arrays, and XML writes an array as repeated elements of one
// name, which Children(node, name) visits alike. Strings, numbers (as
// written), booleans and XML text become texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cecalc {

// Why a file's bytes give no tree: the message says what the bytes are,
// without the file's name.
class DataFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file larger than this is refused before it is read. Certificates embed
// their makers' logos and sometimes PDF copies, so several MiB are normal.
inline constexpr std::size_t kMaxDataFileBytes = std::size_t{64} << 20;
// Deeper nesting than this is refused; a certificate nests about eight
// levels deep.
inline constexpr unsigned kMaxDataDepth = 64;

enum class DataKind : unsigned char { kObject, kArray, kText, kNumber, kBool, kNull };

struct DataNode {
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  DataKind kind = DataKind::kNull;
  std::string_view name;  // the key or element name; empty in an array
  std::string_view text;  // of a text, number or boolean, as written
  std::uint32_t first_child = kNone;
  std::uint32_t next = kNone;
};

enum class DataFormat : unsigned char { kJson, kXml };

class DataTree {
 public:
  DataFormat format() const noexcept { return format_; }
  // The top object: the JSON document's value, or the XML root element.
  const DataNode& root() const noexcept { return nodes_.front(); }

  // The first child of an object with this exact name, or nullptr.
  const DataNode* Child(const DataNode& node, std::string_view name) const noexcept;

  // Calls visit for every value of name in an object: the child's items
  // where the child is an array, the child itself otherwise, and every
  // child of that name where there are several (XML's repeated elements).
  template <typename Visit>
  void ForEachValue(const DataNode& node, std::string_view name, Visit visit) const {
    for (std::uint32_t i = node.first_child; i != DataNode::kNone; i = nodes_[i].next) {
      const DataNode& child = nodes_[i];
      if (child.name != name) continue;
      if (child.kind == DataKind::kArray) {
        ForEachChild(child, visit);
      } else {
        visit(child);
      }
    }
  }

  template <typename Visit>
  void ForEachChild(const DataNode& node, Visit visit) const {
    for (std::uint32_t i = node.first_child; i != DataNode::kNone; i = nodes_[i].next) {
      visit(nodes_[i]);
    }
  }

  std::size_t size() const noexcept { return nodes_.size(); }

 private:
  friend class DataTreeBuilder;
  DataFormat format_ = DataFormat::kJson;
  std::vector<DataNode> nodes_;
};

// What a buffer of a file's bytes must hold beyond them: the terminator the
// parsers stop at, and room for the JSON scanner's 16-byte loads.
inline constexpr std::size_t kDataPadding = 16;

// Reads JSON or XML, told apart by the first byte after a UTF-8 byte order
// mark and white space. bytes[size, size + kDataPadding) must be writable
// (bytes[size] is set to 0);
// strings are decoded in place, so the tree's texts point into bytes and
// live as long as it does. Raises DataFileError for bytes that are not
// UTF-8, hold a NUL, are neither JSON nor XML, are not well formed (cut
// short, among others), nest deeper than kMaxDataDepth or are longer than
// kMaxDataFileBytes.
DataTree ReadDataTree(char* bytes, std::size_t size);

// Where the size of a file is beyond kMaxDataFileBytes, why it is refused.
std::string DataFileSizeProblem(std::uint64_t size);

}  // namespace cecalc
