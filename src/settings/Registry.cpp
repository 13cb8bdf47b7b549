#include "Registry.h"

#include "Win32API.h"

namespace Registry {

namespace {

QString load(const QString& name) {
    return Win32API::LoadString(SettingsKey, name);
}
void save(const QString& name, const QString& value) {
    Win32API::SaveString(SettingsKey, name, value);
}

QString loadOr(const QString& name, const QString& fallback) {
    const QString v = load(name);
    return v.isEmpty() ? fallback : v;
}

qint32 loadLong(const QString& name) {
    return TextToLong(load(name));
}
void saveLong(const QString& name, qint32 value) {
    save(name, QString::number(value));
}

QString boolText(bool b) {
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

QString numbered(const char* word, qint32 index) {
    return QLatin1String(word) + QString::number(index);
}

} // namespace

qint32 TextToLong(const QString& Text) {
    bool ok = false;
    const qint32 v = Text.trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

void GetChannelNotice(qint32 Index, QString& SettingNM, QString& Channel) {
    const QString text = load(numbered("ChannelNotice", Index));
    const qsizetype space = text.indexOf(u' ');
    if (space < 0) {
        // No server set part (only after editing by hand): the whole text is the channel.
        Channel = text;
        SettingNM.clear();
        return;
    }
    Channel = text.left(space);
    SettingNM = text.mid(space + 1);
}

void SetChannelNotice(qint32 Index, const QString& SettingNM, const QString& Channel) {
    save(numbered("ChannelNotice", Index), Channel + u' ' + SettingNM);
}

qint32 GetNOFChannelNotice() {
    return loadLong(QStringLiteral("NOFChannelNotice"));
}
void SetNOFChannelNotice(qint32 Count) {
    saveLong(QStringLiteral("NOFChannelNotice"), Count);
}

void GetNickNotice(qint32 Index, QString& Nick) {
    Nick = load(numbered("NickNotice", Index));
}
void SetNickNotice(qint32 Index, const QString& Nick) {
    save(numbered("NickNotice", Index), Nick);
}

qint32 GetNOFNickNotice() {
    return loadLong(QStringLiteral("NOFNickNotice"));
}
void SetNOFNickNotice(qint32 Count) {
    saveLong(QStringLiteral("NOFNickNotice"), Count);
}

QString GetCharFileName() {
    return loadOr(QStringLiteral("CharFileName"), QStringLiteral("tamble.acs"));
}
void SetCharFileName(const QString& Name) {
    save(QStringLiteral("CharFileName"), Name);
}

QString GetNoticeAnimName() {
    return loadOr(QStringLiteral("NoticeAnimName"), QStringLiteral("Announce"));
}
void SetNoticeAnimName(const QString& Name) {
    save(QStringLiteral("NoticeAnimName"), Name);
}

QString GetAnnounceAnimName() {
    return loadOr(QStringLiteral("AnnounceAnimName"), QStringLiteral("Sing_2"));
}
void SetAnnounceAnimName(const QString& Name) {
    save(QStringLiteral("AnnounceAnimName"), Name);
}

bool GetWindowFollow() {
    return load(QStringLiteral("WindowFollow")) != u"False";
}
void SetWindowFollow(bool Follow) {
    save(QStringLiteral("WindowFollow"), boolText(Follow));
}

void GetCharPos(qint32& X, qint32& Y) {
    X = loadLong(QStringLiteral("CharX"));
    Y = loadLong(QStringLiteral("CharY"));
}

void SetCharPos(qint32 X, qint32 Y) {
    saveLong(QStringLiteral("CharX"), X);
    saveLong(QStringLiteral("CharY"), Y);
}

QString GetWhoisHistory() {
    return load(QStringLiteral("WhoisHistory"));
}
void SetWhoisHistory(const QString& History) {
    save(QStringLiteral("WhoisHistory"), History);
}

bool GetPrivAll() {
    return load(QStringLiteral("PrivAll")) == u"True";
}
void SetPrivAll(bool PrivAll) {
    save(QStringLiteral("PrivAll"), boolText(PrivAll));
}

qint32 GetTotalWordCount() {
    return loadLong(QStringLiteral("TotalWordCount"));
}
void SetTotalWordCount(qint32 Count) {
    saveLong(QStringLiteral("TotalWordCount"), Count);
}

QString GetCharName() {
    return load(QStringLiteral("CharName"));
}
void SetCharName(const QString& Name) {
    save(QStringLiteral("CharName"), Name);
}

} // namespace Registry
