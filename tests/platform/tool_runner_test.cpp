/*
 * Runs real processes through makeSystemToolRunner. It checks that standard output is captured
 * byte for byte along with the exit code, that standard error is left out, that an unknown program
 * reports it did not start, and that arguments with spaces, quotes and non-ASCII text arrive
 * unchanged.
 */
#include <gtest/gtest.h>

#include "platform/tool_runner.h"

namespace zen {
namespace {

TEST(ToolRunner, CollectsStandardOutputAndExitStatus) {
    auto runner = makeSystemToolRunner();
    // The "\r\n" in the printf output must come back as written, with no line-ending translation.
    const ToolResult r = runner->run("sh", {"-c", "printf 'line one\\r\\nline two\\n'; echo hidden >&2; exit 3"});
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.output, "line one\r\nline two\n");  // bytes as written, stderr not mixed in
}

TEST(ToolRunner, AMissingToolDoesNotStart) {
    auto runner = makeSystemToolRunner();
    const ToolResult r = runner->run("tasklist-that-does-not-exist", {"/FO", "CSV"});
    EXPECT_FALSE(r.started);
    EXPECT_TRUE(r.output.empty());
}

TEST(ToolRunner, PassesArgumentsUnchanged) {
    auto runner = makeSystemToolRunner();
    // printf repeats its "%s|" format for each remaining argument, so the output shows each
    // argument's exact bytes followed by '|'.
    const ToolResult r = runner->run("printf", {"%s|", "IMAGENAME eq StarCraft.exe", "\"quoted\"", "홍길동"});
    EXPECT_EQ(r.output, "IMAGENAME eq StarCraft.exe|\"quoted\"|홍길동|");
}

}  // namespace
}  // namespace zen
