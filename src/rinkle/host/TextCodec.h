#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace rinkle::host {

// Text encodings of a server set: UTF-8 (the default), ISO-2022-JP and CP932.
// Decoding never fails: bytes that do not decode become U+FFFD and the text
// after them is kept. Encoding never fails either: a character the encoding
// cannot hold becomes "?".
//
// ISO-2022-JP is read by our own escape-sequence walker, which hands the
// two-byte runs to the C library's EUC-JP converter one character at a time
// and decodes the half-width katakana set (ESC ( I, and SO/SI) itself, since
// the C library's ISO-2022-JP converter refuses it. A line with 8-bit bytes on
// an ISO-2022-JP set is read as UTF-8 when it is valid UTF-8, else as CP932.
class TextCodec {
public:
    enum class Kind { Utf8, Iso2022Jp, Cp932 };

    explicit TextCodec(Kind kind = Kind::Utf8);
    ~TextCodec();
    TextCodec(const TextCodec&) = delete;
    TextCodec& operator=(const TextCodec&) = delete;

    // "UTF-8", "ISO-2022-JP", "CP932" (also "Shift_JIS", "SJIS", "Windows-31J"),
    // compared without regard to case; nothing for any other name.
    static std::optional<Kind> kindForName(const QString& name);
    static QString nameOf(Kind kind);

    Kind kind() const { return kind_; }
    QString decode(QByteArrayView bytes) const;
    // True when decode() takes each byte for the character of that code
    // (plain ASCII, without the escapes of ISO-2022-JP): a caller may then
    // widen the bytes itself instead of making a string of their own. Bytes
    // read so exactly when each of them does.
    bool readsAsLatin1(QByteArrayView bytes) const;
    bool readsAsLatin1(char c) const { return latin1_[uchar(c)]; }
    QByteArray encode(const QString& text) const;

private:
    struct Converters;
    QString decodeIso2022Jp(QByteArrayView bytes) const;
    QString decodeCp932(QByteArrayView bytes) const;
    QByteArray encodeWith(void* cd, const QString& text, bool stateful) const;

    Kind kind_;
    std::unique_ptr<Converters> conv_;
    std::array<bool, 256> latin1_{}; // by byte: reads as the character of its code
};

} // namespace rinkle::host
