// libFuzzer target: IRC lines from a hostile server through the parser, the
// session's state and event building, and the host's command lines. Every line
// that the session wants to send is checked: no CR, LF or NUL, at most 510 bytes.
// The keyword search on ASCII bytes must find what the case-insensitive
// QStringMatcher finds in the same text. Message and CTCP texts hold no
// formatting codes.
#include "rinkle/CommandLine.h"
#include "rinkle/host/IrcMessage.h"
#include "rinkle/host/IrcSession.h"
#include "rinkle/host/KeywordMatcher.h"

#include <QStringList>
#include <QStringMatcher>

#include <cstdlib>

using namespace rinkle::host;

namespace {

void check(const QByteArray& line) {
    if (line.isEmpty() || line.size() > IrcSession::kMaxLineBytes || !IsSafeWireText(line)) {
        std::abort();
    }
}

// Texts that are shown hold no formatting codes.
void checkShown(const QString& text) {
    for (QChar c : text) {
        switch (c.unicode()) {
        case 0x02:
        case 0x03:
        case 0x04:
        case 0x0F:
        case 0x11:
        case 0x16:
        case 0x1D:
        case 0x1E:
        case 0x1F:
            std::abort();
        default:
            break;
        }
    }
}

class Sink : public IrcSession::Delegate {
public:
    void sendLine(const QByteArray& line, bool) override { check(line); }
    bool sendCtcpReply(const QByteArray&, const QByteArray& line) override {
        check(line);
        return true;
    }
    void ircEvent(qint32, const QString& text) override { total += text.size(); }
    void messageEvent(const QString& c, const QString& n, const QString& a, qint16,
                      const QString& m) override {
        checkShown(m);
        total += c.size() + n.size() + a.size() + m.size();
    }
    void numericEvent(qint32, const QString& m) override { total += m.size(); }
    void ctcpEvent(const QString& c, const QString& n, const QString& a, qint16,
                   const QString& m) override {
        checkShown(m);
        total += c.size() + n.size() + a.size() + m.size();
    }
    void keywordEvent(const QString& c, const QString& n) override { total += c.size() + n.size(); }
    qsizetype total = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    ServerSet set;
    set.name = QStringLiteral("fuzz");
    set.host = QStringLiteral("irc.test");
    set.nicks = {QStringLiteral("me"), QStringLiteral("me2")};
    set.user = QStringLiteral("u");
    set.realName = QStringLiteral("r");
    set.keywords = {QStringLiteral("key")};
    set.saslAccount = QStringLiteral("a");
    set.saslPassword = QStringLiteral("p");
    const TextCodec::Kind kinds[] = {TextCodec::Kind::Utf8, TextCodec::Kind::Iso2022Jp,
                                     TextCodec::Kind::Cp932};
    set.encoding = kinds[data[0] % 3];
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    Sink sink;
    IrcSession session(set, sink);
    session.start();
    session.handleLine(":irc.test 001 me :Welcome");
    session.handleLine(":me!u@h JOIN #c");
    for (const QByteArray& line : input.split('\n')) {
        IrcMessage m;
        ParseIrcLine(line, m);
        session.handleLine(line);
    }
    // Commands with the same hostile text as arguments.
    const QString text = session.codec().decode(input.left(600));
    session.sendText(QStringLiteral("#c"), text, false);
    session.sendCtcp(QStringLiteral("bob"), text, true);
    session.sendCtcp(text.left(40), QStringLiteral("VERSION"), false);
    session.join(text.left(60));
    session.whois(text.left(30));
    session.part(QStringLiteral("#c"), text);
    session.quit(text);
    QStringList users;
    for (const QString& c : session.joinedChannels()) {
        session.channelUsers(c, users);
    }
    // A keyword from the first line's start, looked for in the input made ASCII.
    const QString keyword = QString::fromUtf8(input.left(input.indexOf('\n')).left(12));
    QByteArray ascii = input;
    for (char& c : ascii) {
        c = char(c & 0x7f);
    }
    const bool found = KeywordMatcher(keyword).foundInAscii(ascii);
    if (found !=
        (QStringMatcher(keyword, Qt::CaseInsensitive).indexIn(QLatin1StringView(ascii)) >= 0)) {
        std::abort();
    }
    const auto cl = rinkle::ParseCommandLine(text);
    if (cl && rinkle::HasLineBreakOrNul(cl->rawArgs)) {
        std::abort();
    }
    session.reset();
    return 0;
}
