// Sets or removes an environment variable for the length of a scope, and
// puts back what was there before.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace cecalc::test {

class ScopedEnvironment {
 public:
  // No value removes the variable.
  ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(name_, value);
  }
  ~ScopedEnvironment() { Set(name_, old_); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  static void Set(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace cecalc::test
