#pragma once

#include <QString>

// Typed accessors of the settings shared by Vantor and Kelvane, all under one
// key of the current user's hive. Getters apply each value's default; setters
// store the text at once.
namespace Registry {

inline const QString SettingsKey = QStringLiteral("SOFTWARE\\Torvane\\Lumito2");

void GetChannelNotice(qint32 Index, QString& SettingNM, QString& Channel);
void SetChannelNotice(qint32 Index, const QString& SettingNM, const QString& Channel);
qint32 GetNOFChannelNotice();
void SetNOFChannelNotice(qint32 Count);
void GetNickNotice(qint32 Index, QString& Nick);
void SetNickNotice(qint32 Index, const QString& Nick);
qint32 GetNOFNickNotice();
void SetNOFNickNotice(qint32 Count);

QString GetCharFileName();
void SetCharFileName(const QString& Name);
QString GetNoticeAnimName();
void SetNoticeAnimName(const QString& Name);
QString GetAnnounceAnimName();
void SetAnnounceAnimName(const QString& Name);
bool GetWindowFollow();
void SetWindowFollow(bool Follow);
void GetCharPos(qint32& X, qint32& Y);
void SetCharPos(qint32 X, qint32 Y);
QString GetWhoisHistory();
void SetWhoisHistory(const QString& History);
bool GetPrivAll();
void SetPrivAll(bool PrivAll);
qint32 GetTotalWordCount();
void SetTotalWordCount(qint32 Count);
QString GetCharName();
void SetCharName(const QString& Name);

// Stored numbers: empty text, and text that is not a decimal integer in the
// signed 32-bit range, read as 0.
qint32 TextToLong(const QString& Text);

} // namespace Registry
