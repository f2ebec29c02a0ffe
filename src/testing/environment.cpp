#include "testing/environment.hpp"

#include <cstdlib>

namespace testing_support {

#ifdef _WIN32
// The C runtime's own form; it also sets the variable in the process's Windows environment,
// which is where SDL reads it.
void set_environment(const char* name, const char* value, bool overwrite) {
    if (!overwrite && std::getenv(name) != nullptr) return;
    _putenv_s(name, value);
}

void unset_environment(const char* name) {
    _putenv_s(name, "");
}
#else
void set_environment(const char* name, const char* value, bool overwrite) {
    ::setenv(name, value, overwrite ? 1 : 0);
}

void unset_environment(const char* name) {
    ::unsetenv(name);
}
#endif

}  // namespace testing_support
