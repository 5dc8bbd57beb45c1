// Result, attempt and the adapter back to FatalError.
#include <gtest/gtest.h>

#include <string>

#include "core/messages.h"
#include "core/result.h"

namespace vh {
namespace {

TEST(Result, AttemptKeepsTheValueOrTheFatalErrorRaisedInside) {
    Result<int> good = attempt([] { return 7; });
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, 7);
    // The lambda needs its explicit int return type: its body returns nothing, so the deduced type
    // would be void and not match Result<int>. The argument holds its own %s to show that inserted
    // text is not formatted again.
    Result<int> bad = attempt([]() -> int { fatal_error("file '%s' is bad", "a%s"); });
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.failure().text(), "file 'a%s' is bad");
    // A failed result can still be dereferenced; here it gives a zero int.
    EXPECT_EQ(*bad, 0);
    Status done = attempt([] {});
    EXPECT_TRUE(done.ok());
    Status failed = attempt([] { fatal_error("no"); });
    EXPECT_EQ(failed.failure().text(), "no");
}

TEST(Result, AttemptFillingKeepsWhatWasReadBeforeTheFailure) {
    // The callback writes through a reference, so the text assigned before the throw survives; a
    // return value would be lost.
    Result<std::string> r = attempt_filling<std::string>([](std::string& s) {
        s = "read so far";
        fatal_error("ends here");
    });
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(*r, "read so far");
}

TEST(Result, ValueOrRaiseRaisesTheFailureAndHandsOverTheValue) {
    EXPECT_EQ(Result<std::string>("x").value_or_raise(), "x");
    try {
        (void)Result<std::string>::failed(FatalError("stop")).value_or_raise();
        FAIL();
    } catch (const FatalError& e) {
        EXPECT_EQ(e.text(), "stop");
    }
    EXPECT_THROW(raise_failure(Status::failed(FatalError("stop"))), FatalError);
    EXPECT_NO_THROW(raise_failure(succeeded()));
}

}  // namespace
}  // namespace vh
