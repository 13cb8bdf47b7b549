#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>

namespace rinkle::host {

// One IRC line taken apart on its wire bytes, without decoding any text.
//
//   [ "@" tags SPACE ] [ ":" source SPACE ] command { SPACE param } [ SPACE ":" trailing ]
//
// Every view points into the line that was parsed: the line must outlive the
// message. Splitting happens on bytes so that a multi-byte encoding (ISO-2022-JP,
// CP932) is never cut inside a character by a decoder that guessed wrong.
struct IrcMessage {
    static constexpr int kMaxParams = 32;

    QByteArrayView tags;    // raw tag text without the "@"; empty when none
    QByteArrayView source;  // the prefix without ":"; empty when the line has none
    QByteArrayView command; // as sent (numerics are three digits)
    std::array<QByteArrayView, kMaxParams> params{};
    int paramCount = 0;
    bool hasTrailing = false; // the last parameter was written with ":"

    QByteArrayView param(int i) const {
        return i >= 0 && i < paramCount ? params[i] : QByteArrayView();
    }
    // The numeric value of a three-digit command, or -1.
    int numeric() const;
    bool isCommand(const char* upper) const;
    // Parts of the source "nick!user@host": the nick (or the whole source when
    // it names a server), and what follows the nick without its "!" ("user@host").
    QByteArrayView sourceNick() const;
    QByteArrayView sourceAddress() const;
    // The value of a tag, unescaped (\: ; \s space, \\ backslash, \r, \n), or a
    // null array when the tag is absent.
    QByteArray tag(QByteArrayView key) const;
};

// Parses one line (without its CR LF; a trailing CR or LF is tolerated).
// Refuses (false) an empty line, a line holding NUL, a line without a command
// and a tag or source not followed by anything. Parameters beyond kMaxParams are
// folded into the last one, as written.
bool ParseIrcLine(QByteArrayView line, IrcMessage& out);

// True when the bytes may be sent as one parameter: no CR, LF, NUL.
bool IsSafeWireText(QByteArrayView text);

// Removes mIRC formatting from a text as it came off the wire: bold \x02,
// colour \x03 with its numbers (\x03N, \x03NN, \x03N,M, \x03NN,MM; a bare
// \x03 ends colouring), hex colour \x04RRGGBB[,RRGGBB], italics \x1D,
// underline \x1F, strike \x1E, monospace \x11, reverse \x16 and reset \x0F.
// A comma after a colour code is its background only when a number follows it
// and a foreground number came before it:
//   "\x0304,01red\x03 \x02b\x02"  ->  "red b"
//   "\x03,5"                        ->  ",5"
//   "\x0312,x"                      ->  ",x"
// Works on the bytes: these are single bytes below 0x20 that no text encoding
// in use (UTF-8, ISO-2022-JP, CP932) puts inside a character. Returns the text
// itself when there is nothing to remove, otherwise the stripped text, held
// in buffer.
QByteArrayView StripIrcFormatting(QByteArrayView text, QByteArray& buffer);

// Builds "COMMAND p1 p2 :last" from parts that were checked: the middle
// parameters must be non-empty, hold no space and not start with ":". Returns
// an empty array when a part is unsafe or the line would exceed maxBytes.
QByteArray BuildIrcLine(QByteArrayView command, std::initializer_list<QByteArrayView> middle,
                        QByteArrayView trailing = {}, bool withTrailing = false,
                        int maxBytes = 510);

} // namespace rinkle::host
