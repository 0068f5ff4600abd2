// An environment variable set (or, with null, unset) for a scope and put back as it was after it.
// The platform layer reads the user's locale, UI language and screen settings from the environment
// at every call, so a test changes them this way.
#ifndef PVW_TESTS_SUPPORT_ENVIRONMENT_H
#define PVW_TESTS_SUPPORT_ENVIRONMENT_H

#include <cstdlib>
#include <optional>
#include <string>

namespace test_support {

class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name); old != nullptr) old_ = old;
        Set(value);
    }
    ~ScopedEnvironment() { Set(old_ ? old_->c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // A new value (or, with null, none) for the rest of the scope.
    void Set(const char* value) {
#ifdef _WIN32
        // An empty value removes the variable on Windows.
        _putenv_s(name_.c_str(), value != nullptr ? value : "");
#else
        if (value != nullptr) {
            setenv(name_.c_str(), value, 1);
        } else {
            unsetenv(name_.c_str());
        }
#endif
    }

  private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace test_support

#endif  // PVW_TESTS_SUPPORT_ENVIRONMENT_H
