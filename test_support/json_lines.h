// Reads a JSON Lines file, one object a line, as the reference files are.
// Header-only, for GoogleTest tests: the core's tests natively and in
// WebAssembly read the same files, and the WebAssembly build has no MPFR to
// link calc's test helpers with.
#pragma once

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace cecalc::test {

// Fails the test on a file that cannot be read or a malformed line; an empty
// line is passed over.
inline std::vector<nlohmann::json> ReadJsonLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot open " << path;
  std::vector<nlohmann::json> objects;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    try {
      objects.push_back(nlohmann::json::parse(line));
    } catch (const nlohmann::json::exception& error) {
      ADD_FAILURE() << path << ':' << number << ": " << error.what();
    }
  }
  return objects;
}

// The objects of a reference file by their "name", read once per file.
// Fails the test for a name the file does not hold, and gives an empty
// object then.
inline const nlohmann::json& ReferenceCase(const std::string& path, const std::string& name) {
  static std::map<std::string, std::map<std::string, nlohmann::json>> files;
  auto [file, added] = files.try_emplace(path);
  if (added) {
    for (nlohmann::json& object : ReadJsonLines(path)) {
      std::string key = object.at("name").get<std::string>();
      file->second[std::move(key)] = std::move(object);
    }
  }
  const auto found = file->second.find(name);
  if (found == file->second.end()) {
    ADD_FAILURE() << "no reference case " << name << " in " << path;
    static const nlohmann::json kEmpty = nlohmann::json::object();
    return kEmpty;
  }
  return found->second;
}

}  // namespace cecalc::test
