// How the library tells that something failed: one way for every layer.
//
// An operation of a layer that can fail returns a Result<T>: the value it made and, when it
// failed, the FatalError that says why (the message vhpack prints). Where an operation says so,
// a failed result still holds what was read before the failure (a report shows it); otherwise
// the value of a failed result is T's default. Nothing that a layer offers to the layers above
// it raises for bad input.
//
// Inside a layer, code that meets bad input raises with fatal_error (core/messages.h) wherever
// it is, so a decoder reads as one loop; the layer's public operation turns that into its
// Result once, with attempt(). A lower layer's failure that ends work inside a layer goes on
// the same way, with value_or_raise (or raise_failure). The programs decide what a failure
// means: vhpack's run ends at the first one (raise_failure hands it back as the FatalError that
// vhpack's main prints), vhinspect reports it for the file and goes on.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include "core/messages.h"

namespace vh {

template <class T>
class [[nodiscard]] Result {
public:
    Result() = default;
    Result(T value) : value_(std::move(value)) {}  // NOLINT: a value is a successful result
    Result(T value, FatalError failure) : value_(std::move(value)), failure_(std::move(failure)) {}

    // A failed result with T's default value.
    static Result failed(FatalError failure) { return Result(T{}, std::move(failure)); }

    bool ok() const { return !failure_; }
    explicit operator bool() const { return ok(); }
    // Why it failed; only for a result that is not ok.
    const FatalError& failure() const { return *failure_; }
    const std::optional<FatalError>& failure_if_any() const { return failure_; }

    // The value: complete when ok, what the operation says otherwise.
    T& value() & { return value_; }
    const T& value() const& { return value_; }
    T&& value() && { return std::move(value_); }
    T* operator->() { return &value_; }
    const T* operator->() const { return &value_; }
    T& operator*() & { return value_; }
    const T& operator*() const& { return value_; }

    // The adapter back to raising (vhpack's run, the inside of a layer): raises the failure,
    // else hands over the value.
    T value_or_raise() && {
        if (failure_) throw *failure_;
        return std::move(value_);
    }

private:
    T value_{};
    std::optional<FatalError> failure_;
};

// The result of an operation that makes no value.
struct Done {};
using Status = Result<Done>;

inline Status succeeded() { return Status(Done{}); }

// Raises the failure of `result`, if any: for vhpack, whose run ends at the first failure, and
// inside a layer.
template <class T>
void raise_failure(const Result<T>& result) {
    if (!result.ok()) throw result.failure();
}

// Runs `work` and turns a fatal error that it raises into a failed result: the one place where a
// layer's internal fatal errors become its Result. `work` returns the value (or nothing, for a
// Status).
template <class F>
auto attempt(F&& work) {
    using Value = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<Value>) {
        try {
            work();
            return succeeded();
        } catch (const FatalError& error) {
            return Status::failed(error);
        }
    } else {
        try {
            return Result<Value>(work());
        } catch (const FatalError& error) {
            return Result<Value>::failed(error);
        }
    }
}

// Runs `work` on a value that it fills as it reads, and keeps what it filled before a fatal
// error: the result of an operation whose failed result holds what was read before the failure.
template <class T, class F>
Result<T> attempt_filling(F&& work) {
    T value{};
    try {
        work(value);
    } catch (const FatalError& error) {
        return Result<T>(std::move(value), error);
    }
    return Result<T>(std::move(value));
}

}  // namespace vh
