/*
 * Checks the two macros that pass a failure on to the caller. Small steps that succeed or fail on
 * request are called from functions with other value types; the tests then look at the returned
 * value or error, at how often the step ran, and at whether the code after the macro was reached.
 */
#include "framework/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace fw = framework;

namespace {

// A step that fails when asked to, counting how often it ran.
struct Step {
    // Shows whether a macro evaluates its expression more than once.
    int runs = 0;
    fw::Result<int> number(bool ok, int value) {
        ++runs;
        if (!ok) return fw::fail("step failed: " + std::to_string(value));
        return value;
    }
    fw::Result<void> check(bool ok) {
        ++runs;
        if (!ok) return fw::fail("check failed");
        return {};
    }
};

// Callers whose own value type differs from the step's, as in the loaders.
fw::Result<std::string> assign_and_go_on(Step& step, bool ok, bool& went_on) {
    // On failure this returns from the function, so went_on stays false and the int result's error
    // travels in a string result.
    FRAMEWORK_TRY_ASSIGN(const int value, step.number(ok, 7));
    went_on = true;
    return std::to_string(value * 2);
}

fw::Result<std::string> try_and_go_on(Step& step, bool ok, bool& went_on) {
    FRAMEWORK_TRY(step.check(ok));
    went_on = true;
    return std::string("done");
}

fw::Result<double> try_named(Step& step, bool ok, bool& went_on) {
    auto kept = step.number(ok, 3);
    FRAMEWORK_TRY(kept);
    went_on = true;
    return *kept + 0.5;  // a named result keeps its value when it passes
}

TEST(ResultTry, PassesTheValueOnOrReturnsTheErrorUnchanged) {
    struct Case {
        const char* name;
        fw::Result<std::string> (*call)(Step&, bool, bool&);
        bool ok;
        // Compared with the value when ok is true, otherwise with the error; 7 * 2 gives "14".
        const char* value_or_error;
    };
    const Case cases[] = {
        {"assign, passing", assign_and_go_on, true, "14"},
        {"assign, failing", assign_and_go_on, false, "step failed: 7"},
        {"try, passing", try_and_go_on, true, "done"},
        {"try, failing", try_and_go_on, false, "check failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Step step;
        bool went_on = false;
        const auto got = c.call(step, c.ok, went_on);
        EXPECT_EQ(step.runs, 1);  // the expression is evaluated once, passing or failing
        EXPECT_EQ(went_on, c.ok);
        ASSERT_EQ(got.has_value(), c.ok);
        EXPECT_EQ(c.ok ? *got : got.error(), c.value_or_error);
    }
}

TEST(ResultTry, ANamedResultKeepsItsValueAndPassesItsError) {
    Step step;
    bool went_on = false;
    const auto passed = try_named(step, true, went_on);
    ASSERT_TRUE(passed.has_value());
    EXPECT_TRUE(went_on);
    EXPECT_EQ(*passed, 3.5);

    went_on = false;
    const auto failed = try_named(step, false, went_on);
    ASSERT_FALSE(failed.has_value());
    EXPECT_FALSE(went_on);
    EXPECT_EQ(failed.error(), "step failed: 3");
    // Both calls share this step, one run each.
    EXPECT_EQ(step.runs, 2);
}

fw::Result<std::unique_ptr<int>> boxed(int value) {
    // The pointer is moved into the result by its converting constructor.
    return std::make_unique<int>(value);
}

// Only a value that can be moved, and expressions with commas outside parentheses.
fw::Result<int> unbox_twice() {
    FRAMEWORK_TRY_ASSIGN(std::unique_ptr<int> first, boxed(20));
    // A second hidden variable in the same scope is fine because its name comes from a different
    // line.
    FRAMEWORK_TRY_ASSIGN(auto second, fw::Result<std::unique_ptr<int>>{std::make_unique<int>(2)});
    // Braces and angle brackets do not shield commas from the preprocessor; the variadic parameter
    // puts the pieces back together.
    FRAMEWORK_TRY(fw::Expected<std::pair<int, int>, std::string>{std::pair{1, 2}});
    return *first + *second;
}

TEST(ResultTry, MovesAValueThatCannotBeCopied) {
    const auto got = unbox_twice();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, 22);
}

}  // namespace
