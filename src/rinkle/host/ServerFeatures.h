#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>

namespace rinkle::host {

// What the server announced in RPL_ISUPPORT (005) that the client must apply:
// the member prefixes, the channel types, the case mapping of names and the
// kinds of channel modes. Everything works on wire bytes.
class ServerFeatures {
public:
    enum class CaseMapping { Ascii, Rfc1459, StrictRfc1459 };

    ServerFeatures();

    // Applies one "KEY=value" or "KEY" or "-KEY" token of a 005 line. Returns
    // true when it changed PREFIX or CASEMAPPING (names must be re-keyed).
    bool apply(QByteArrayView token);

    // Lower-cases a nickname or channel name by the server's case mapping.
    QByteArray fold(QByteArrayView name) const;
    char fold(char c) const { return foldTable_[uchar(c)]; }
    bool sameName(QByteArrayView a, QByteArrayView b) const;

    bool isChannel(QByteArrayView target) const;
    // A target such as "@#chan" (STATUSMSG): the channel without the leading
    // prefix symbols; the target itself otherwise.
    QByteArrayView stripStatusPrefix(QByteArrayView target) const;

    // Prefix modes in rank order ("ov") and their symbols ("@+").
    const QByteArray& prefixModes() const { return prefixModes_; }
    const QByteArray& prefixSymbols() const { return prefixSymbols_; }
    // The mode letter of a symbol ('@' -> 'o'), or 0.
    char modeForSymbol(char symbol) const;
    // Rank of a mode letter (0 highest), or -1 when it is not a prefix mode.
    int rankOf(char mode) const;
    // Whether a channel mode letter takes an argument when set (+) or unset (-).
    bool modeTakesArgument(char mode, bool adding) const;

    CaseMapping caseMapping() const { return caseMapping_; }
    int nickLength() const { return nickLen_; }

private:
    bool applyToken(QByteArrayView token);
    void setCaseMapping(CaseMapping m);
    void updateMarks();

    QByteArray prefixModes_;
    QByteArray prefixSymbols_;
    QByteArray chanTypes_;
    QByteArray statusMsg_;
    QByteArray chanModesA_, chanModesB_, chanModesC_, chanModesD_;
    CaseMapping caseMapping_ = CaseMapping::Rfc1459;
    std::array<char, 256> foldTable_{};
    // By byte: starts a channel name (CHANTYPES); marks a message to a
    // channel's members of a rank (STATUSMSG, else the PREFIX symbols).
    std::array<bool, 256> chanType_{};
    std::array<bool, 256> statusMark_{};
    int nickLen_ = 0;
};

// A name folded by the server's case mapping for a lookup. The short names of
// the wire are folded into the object itself, so finding a channel or a member
// allocates nothing; the view lives as long as the object.
class FoldedName {
public:
    FoldedName(const ServerFeatures& features, QByteArrayView name);
    FoldedName(const FoldedName&) = delete;
    FoldedName& operator=(const FoldedName&) = delete;

    QByteArrayView view() const { return view_; }

private:
    std::array<char, 64> inline_;
    QByteArray long_; // a name too long for inline_
    QByteArrayView view_;
};

} // namespace rinkle::host
