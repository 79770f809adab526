/*
 * Tests kit::Format, which fills each %N place from the Nth argument in a single pass, and
 * SetTextTranslator, which installs the function kit messages are passed through along with a
 * context.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "kit/safefile.h"
#include "kit/translate.h"

namespace {

TEST(Translate, FormatFillsEachPlaceOnce) {
    const struct {
        const char *pattern;
        std::vector<std::string> args;
        const char *out;
    } cases[] = {
        {"%1：%2（%3）", {"a.txt", "写入失败", "没有权限"}, "a.txt：写入失败（没有权限）"},
        {"%2 before %1", {"x", "y"}, "y before x"},
        {"%1 and %2", {"%2", "b"}, "%2 and b"},  // an argument is never read again
        {"%1 %3", {"a"}, "a %3"},                // nothing to put there: left as it is
        {"100% of %1%", {"it"}, "100% of it%"},
    };
    for (const auto &c : cases) {
        std::string got;
        // Format takes a brace list, so each argument count has to be written out.
        switch (c.args.size()) {
        case 1: got = kit::Format(c.pattern, {c.args[0]}); break;
        case 2: got = kit::Format(c.pattern, {c.args[0], c.args[1]}); break;
        default: got = kit::Format(c.pattern, {c.args[0], c.args[1], c.args[2]});
        }
        EXPECT_EQ(got, c.out) << c.pattern;
    }
}

std::string Shout(const char *context, const char *text) {
    // Shout translates only SafeFile's joining pattern in that context and one message. Any other
    // text comes back unchanged.
    if (std::strcmp(context, "kit::SafeFile") == 0 && std::strcmp(text, "%1：%2") == 0) return "%1: %2";
    if (std::strcmp(text, "没有文件名") == 0) return "no file name";
    return text;
}

TEST(Translate, MessagesGoThroughTheTranslatorInstalled) {
    // An empty path fails Open. With no translator installed, the joining pattern stays as written
    // and its first place stays empty.
    kit::SafeWriter chinese("");
    EXPECT_FALSE(chinese.Open());
    EXPECT_EQ(chinese.Error(), "：没有文件名");
    kit::SetTextTranslator(&Shout);
    kit::SafeWriter english("");
    EXPECT_FALSE(english.Open());
    // The message was built during Open, so removing the translator before reading Error does not
    // change it.
    kit::SetTextTranslator(nullptr);
    EXPECT_EQ(english.Error(), ": no file name");
}

}  // namespace
