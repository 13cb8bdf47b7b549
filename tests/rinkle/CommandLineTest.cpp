// The command-line grammar from both ends: lines built with QuoteArgument as
// the bridge builds them, read back with ParseCommandLine as the host reads them.
#include "rinkle/CommandLine.h"

#include <gtest/gtest.h>

using namespace rinkle;

namespace {

TEST(CommandLine, QuotedTextsComeBackExactly) {
    const QString texts[] = {
        QStringLiteral("LM2DENGONCHECK"),
        QStringLiteral("LM2DENGON bob see you at 9"),
        QString(),
        QStringLiteral("say \"hi\" now"),
        QStringLiteral("back\\slash and \\\" both"),
        QStringLiteral("trailing backslash\\"),
        QStringLiteral("  spaces  around  "),
        QStringLiteral("日本語のテキスト"),
        QStringLiteral("\""),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QString line =
            QStringLiteral("/ctcp ") + QuoteArgument(text) + QStringLiteral(" nick");
        const auto cl = ParseCommandLine(line);
        ASSERT_TRUE(cl.has_value());
        EXPECT_EQ(cl->command, QStringLiteral("ctcp"));
        ASSERT_EQ(cl->args.size(), 2);
        EXPECT_EQ(cl->args[0], text);
        EXPECT_EQ(cl->args[1], QStringLiteral("nick"));
    }
}

TEST(CommandLine, TheBridgesLines) {
    struct Case {
        QString line;
        QString command;
        QStringList args;
        QString raw;
    };
    const Case cases[] = {
        {"/whois bob\r\n", "whois", {"bob"}, "bob"},
        {"/comresult $me\r\n", "comresult", {"$me"}, "$me"},
        {"/quit\r\n", "quit", {}, ""},
        {"/CTCPREPLY \"LM2IAMPA Tamble\" ca",
         "ctcpreply",
         {"LM2IAMPA Tamble", "ca"},
         "\"LM2IAMPA Tamble\" ca"},
        {"/join   #a   key", "join", {"#a", "key"}, "#a   key"},
        {"/msg #c a \"b c\" d", "msg", {"#c", "a", "b c", "d"}, "#c a \"b c\" d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const auto cl = ParseCommandLine(c.line);
        ASSERT_TRUE(cl.has_value());
        EXPECT_EQ(cl->command, c.command);
        EXPECT_EQ(cl->args, c.args);
        EXPECT_EQ(cl->rawArgs, c.raw);
    }
}

TEST(CommandLine, RefusesLinesThatCouldCarryASecondCommand) {
    const QString bad[] = {
        QStringLiteral("/ctcp \"a\r\nQUIT\" nick"),
        QStringLiteral("/whois bob\nPRIVMSG x :y"),
        QStringLiteral("/whois bob\r"),
        QStringLiteral("/whois bob\r\n\r\n"),
        QString::fromUtf16(u"/whois b\0b", 10),
        QStringLiteral("whois bob"),
        QStringLiteral("/"),
        QStringLiteral("/ bob"),
        QStringLiteral("/ctcp \"unterminated nick"),
        QStringLiteral("/ctcp \"a\"b nick"),
        QString(),
    };
    for (const QString& line : bad) {
        SCOPED_TRACE(line.toStdString());
        QString why;
        EXPECT_FALSE(ParseCommandLine(line, &why).has_value());
        EXPECT_FALSE(why.isEmpty());
    }
    EXPECT_TRUE(HasLineBreakOrNul(QStringLiteral("a\nb")));
    EXPECT_TRUE(HasLineBreakOrNul(QString(1, QChar(0))));
    EXPECT_FALSE(HasLineBreakOrNul(QStringLiteral("a b\t")));
}

TEST(CommandLine, QuotingEscapesOnlyQuotesAndBackslashes) {
    EXPECT_EQ(QuoteArgument(QStringLiteral("a\"b\\c d")), QStringLiteral("\"a\\\"b\\\\c d\""));
    // A backslash before another character stands for itself.
    const auto cl = ParseCommandLine(QStringLiteral("/ctcp \"a\\nb\" x"));
    ASSERT_TRUE(cl.has_value());
    EXPECT_EQ(cl->args[0], QStringLiteral("a\\nb"));
}

} // namespace
