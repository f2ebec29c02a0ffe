#pragma once
// Fallible steps return a value or an error text. Expected<T, E> is the small subset of the
// standard's expected that the program uses, written here because not every compiler the
// project builds with (the fuzzing one) ships it.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "framework/fatal.hpp"

namespace framework {

template <class E>
class Unexpected {
  public:
    explicit Unexpected(E error) : error_(std::move(error)) {}
    E& error() & { return error_; }
    const E& error() const& { return error_; }
    E&& error() && { return std::move(error_); }

  private:
    E error_;
};
template <class E>
Unexpected(E) -> Unexpected<E>;

template <class T>
struct is_unexpected : std::false_type {};
template <class E>
struct is_unexpected<Unexpected<E>> : std::true_type {};

template <class T, class E>
class [[nodiscard]] Expected {
  public:
    using value_type = T;
    using error_type = E;

    Expected() requires std::is_default_constructible_v<T> : v_(std::in_place_index<0>) {}
    template <class U = T>
    requires(std::is_constructible_v<T, U&&> && !is_unexpected<std::remove_cvref_t<U>>::value &&
             !std::is_same_v<std::remove_cvref_t<U>, Expected>) Expected(U&& value)
        : v_(std::in_place_index<0>, std::forward<U>(value)) {}
    template <class G>
    requires std::is_constructible_v<E, G&&> Expected(Unexpected<G> u)
        : v_(std::in_place_index<1>, E(std::move(u).error())) {}

    bool has_value() const { return v_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& operator*() & { return std::get<0>(v_); }
    const T& operator*() const& { return std::get<0>(v_); }
    T&& operator*() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }

    T& value() & {
        check();
        return std::get<0>(v_);
    }
    const T& value() const& {
        check();
        return std::get<0>(v_);
    }
    T&& value() && {
        check();
        return std::get<0>(std::move(v_));
    }
    template <class U>
    T value_or(U&& fallback) const& {
        return has_value() ? std::get<0>(v_) : static_cast<T>(std::forward<U>(fallback));
    }

    E& error() & { return std::get<1>(v_); }
    const E& error() const& { return std::get<1>(v_); }
    E&& error() && { return std::get<1>(std::move(v_)); }

  private:
    void check() const {
        if (!has_value()) fatal("the value of a failed result was used");
    }
    std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Expected<void, E> {
  public:
    using value_type = void;
    using error_type = E;

    Expected() = default;
    template <class G>
    requires std::is_constructible_v<E, G&&> Expected(Unexpected<G> u)
        : error_(E(std::move(u).error())) {}

    bool has_value() const { return !error_; }
    explicit operator bool() const { return has_value(); }
    void operator*() const {}
    void value() const {
        if (error_) fatal("the value of a failed result was used");
    }

    E& error() & { return *error_; }
    const E& error() const& { return *error_; }
    E&& error() && { return std::move(*error_); }

  private:
    std::optional<E> error_;
};

template <class T = void>
using Result = Expected<T, std::string>;

// Shorthand for returning an error text: `return fail(fmt::format(...));`
inline Unexpected<std::string> fail(std::string text) {
    return Unexpected<std::string>(std::move(text));
}

}  // namespace framework

// Passing a failure on in one line, from a function that returns a `Result` itself.
//
//   FRAMEWORK_TRY(read_header(bytes));            // returns the error of a failed result
//   FRAMEWORK_TRY(named_result);                  // the same for a result kept in a variable
//   FRAMEWORK_TRY_ASSIGN(auto header, read(b));   // `auto header = <the value>`, or returns
//
// The expression is evaluated once and its error text is passed on unchanged, whatever the value
// types of the two results. FRAMEWORK_TRY_ASSIGN moves the value out of the result (out of a named
// one too) and declares a hidden variable named after the line: use it at most once per line.
#define FRAMEWORK_TRY(...)                                                        \
    do {                                                                          \
        if (auto&& framework_try_result_ = (__VA_ARGS__); !framework_try_result_) \
            return ::framework::fail(std::move(framework_try_result_.error()));   \
    } while (false)

#define FRAMEWORK_TRY_CONCAT_(a, b) a##b
#define FRAMEWORK_TRY_NAME_(line) FRAMEWORK_TRY_CONCAT_(framework_try_result_, line)
#define FRAMEWORK_TRY_ASSIGN(decl, ...) \
    FRAMEWORK_TRY_ASSIGN_AT_(FRAMEWORK_TRY_NAME_(__LINE__), decl, __VA_ARGS__)
#define FRAMEWORK_TRY_ASSIGN_AT_(result, decl, ...)                   \
    auto&& result = (__VA_ARGS__);                                    \
    if (!result) return ::framework::fail(std::move(result.error())); \
    decl = *std::move(result)
