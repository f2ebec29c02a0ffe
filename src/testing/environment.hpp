#pragma once

// Setting and removing the process's environment variables the same way on every platform, for
// tests and tools that point SDL or the program at something (the dummy video driver, a home
// folder).

namespace testing_support {

// Sets `name` to `value`; with `overwrite` false, a variable that is already set keeps its value.
void set_environment(const char* name, const char* value, bool overwrite = true);
void unset_environment(const char* name);

}  // namespace testing_support
