#include "NoticeList.h"

#include "bridge/LM2RINKLE.h"
#include "settings/Registry.h"
#include "settings/StrOps.h"
#include "startup/Global.h"

#include <QList>

namespace NoticeList {

namespace {

QList<ChannelNoticeRec> ChannelNotices;
qint32 ChannelNoticeCount_ = 0;
QList<NickNoticeRec> NickNotices;
qint32 NickNoticeCount_ = 0;

bool MatchChannelRec(const ChannelNoticeRec& a, const QString& SettingNM, const QString& Channel) {
    return StrOps::IsSameName(a.SettingNM, SettingNM) && StrOps::IsSameName(a.Channel, Channel);
}

bool MatchNickRec(const NickNoticeRec& a, const QString& Nick) {
    return StrOps::IsSameName(a.Nick, Nick);
}

bool IsPrintableAscii(QStringView s) {
    for (QChar c : s) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) {
            return false;
        }
    }
    return true;
}

// The nickname that the member rule looks for, prepared once per question.
struct WantedNick {
    explicit WantedNick(const QString& nick)
        : Nick(nick), Ascii(IsPrintableAscii(nick) && nick != u"*"), Lower(nick.toLower()) {}
    const QString& Nick;
    bool Ascii;    // plain ASCII (and not "*"): the fast comparison applies
    QString Lower; // for the fast comparison
};

// IsSameName(Field, Nick) without copying the field in the common case: when
// both are printable ASCII, IsSameName is a case-insensitive comparison of the
// letters, done here in one pass over the field.
bool SameMemberName(QStringView Field, const WantedNick& Wanted) {
    if (Field == u"*") {
        return true;
    }
    if (Wanted.Ascii) {
        bool equal = Field.size() == Wanted.Lower.size();
        bool ascii = true;
        for (qsizetype i = 0; i < Field.size(); ++i) {
            char16_t c = Field[i].unicode();
            if (c < 0x20 || c > 0x7e) {
                ascii = false;
                break;
            }
            if (equal) {
                if (c >= u'A' && c <= u'Z') {
                    c += u'a' - u'A';
                }
                equal = c == Wanted.Lower[i].unicode();
            }
        }
        if (ascii) {
            return equal;
        }
    }
    return StrOps::IsSameName(Field.toString(), Wanted.Nick);
}

void AskMembers(const QString& SettingNM, const QString& Channel, QString& UserList,
                qint32& UserCount) {
    UserList.clear();
    UserCount = 0;
    if (BridgeObj) {
        BridgeObj->ChannelUserList(SettingNM, Channel, UserList, UserCount);
    }
}

// Rule 2: Nick is in the member snapshot of an enabled entry of the set (and,
// when Channel is given, that entry is the channel).
bool IsWatchedMember(const QString& SettingNM, const QString& Channel, const QString& Nick) {
    const WantedNick wanted(Nick);
    for (qint32 i = 0; i < ChannelNoticeCount_; ++i) {
        const ChannelNoticeRec& rec = ChannelNotices[i];
        if (!rec.Enabled || !StrOps::IsSameName(rec.SettingNM, SettingNM)) {
            continue;
        }
        // A match in this entry only counts when the channel matches too.
        if (!Channel.isEmpty() && !StrOps::IsSameName(Channel, rec.Channel)) {
            continue;
        }
        // Fields 1..UserCount as GetToken gives them. Past the last field GetToken
        // repeats a tail of at most two distinct values, so a count larger than
        // the list needs no more than two steps beyond its last field.
        StrOps::TokenWalker walker(rec.UserList, QStringLiteral(" "));
        int tail = 0;
        for (qint32 k = 0; k < rec.UserCount; ++k) {
            QStringView field = walker.next();
            if (field.startsWith(u'@')) {
                field = field.mid(1);
            }
            if (SameMemberName(field, wanted)) {
                return true;
            }
            if (walker.atLast() && ++tail > 2) {
                break;
            }
        }
    }
    return false;
}

} // namespace

void InitNoticeLists() {
    ChannelNoticeCount_ = 0;
    NickNoticeCount_ = 0;
    ChannelNotices.clear();
    NickNotices.clear();
    LoadNoticeLists();
}

void LoadNoticeLists() {
    const qint32 channels = Registry::GetNOFChannelNotice();
    for (qint32 i = 0; i < channels; ++i) {
        QString SettingNM, Channel;
        Registry::GetChannelNotice(i, SettingNM, Channel);
        AddChannelNotice(SettingNM, Channel);
    }
    const qint32 nicks = Registry::GetNOFNickNotice();
    for (qint32 i = 0; i < nicks; ++i) {
        QString Nick;
        Registry::GetNickNotice(i, Nick);
        AddNickNotice(Nick);
    }
}

void SaveNoticeLists() {
    qint32 n = 0;
    for (qint32 i = 0; i < ChannelNoticeCount_; ++i) {
        const ChannelNoticeRec& rec = ChannelNotices[i];
        if (rec.Enabled) {
            Registry::SetChannelNotice(n, rec.SettingNM, rec.Channel);
            ++n;
        }
    }
    Registry::SetNOFChannelNotice(n);
    n = 0;
    for (qint32 i = 0; i < NickNoticeCount_; ++i) {
        const NickNoticeRec& rec = NickNotices[i];
        if (rec.Enabled) {
            Registry::SetNickNotice(n, rec.Nick);
            ++n;
        }
    }
    Registry::SetNOFNickNotice(n);
}

void AddChannelNotice(const QString& SettingNM, const QString& Channel) {
    for (qint32 i = 0; i < ChannelNoticeCount_; ++i) {
        if (MatchChannelRec(ChannelNotices[i], SettingNM, Channel)) {
            ChannelNotices[i].Enabled = true;
            return;
        }
    }
    ChannelNoticeRec rec;
    rec.SettingNM = SettingNM;
    rec.Channel = Channel;
    rec.Enabled = true;
    AskMembers(SettingNM, Channel, rec.UserList, rec.UserCount);
    ChannelNotices.resize(ChannelNoticeCount_);
    ChannelNotices.append(rec);
    ++ChannelNoticeCount_;
}

void RemoveChannelNotice(const QString& SettingNM, const QString& Channel) {
    for (qint32 i = 0; i < ChannelNoticeCount_; ++i) {
        if (MatchChannelRec(ChannelNotices[i], SettingNM, Channel)) {
            ChannelNotices[i].Enabled = false;
        }
    }
}

void AddNickNotice(const QString& Nick) {
    for (qint32 i = 0; i < NickNoticeCount_; ++i) {
        if (MatchNickRec(NickNotices[i], Nick)) {
            NickNotices[i].Enabled = true;
            return;
        }
    }
    NickNotices.resize(NickNoticeCount_);
    NickNotices.append(NickNoticeRec{Nick, true});
    ++NickNoticeCount_;
}

void ClearNickNotices() {
    NickNoticeCount_ = 0;
    NickNotices.clear();
}

QString GetNoticeNickText() {
    QString text;
    for (qint32 i = 0; i < NickNoticeCount_; ++i) {
        if (NickNotices[i].Enabled) {
            text += NickNotices[i].Nick;
            text += QStringLiteral("\r\n");
        }
    }
    return text;
}

void RefreshChannelUsers() {
    for (qint32 i = 0; i < ChannelNoticeCount_; ++i) {
        ChannelNoticeRec& rec = ChannelNotices[i];
        if (rec.Enabled) {
            AskMembers(rec.SettingNM, rec.Channel, rec.UserList, rec.UserCount);
        }
    }
}

bool IsNoticeTarget(const QString& SettingNM, const QString& Channel, const QString& Nick) {
    // 1. A watched channel.
    if (!SettingNM.isEmpty() && !Channel.isEmpty()) {
        for (qint32 i = 0; i < ChannelNoticeCount_; ++i) {
            const ChannelNoticeRec& rec = ChannelNotices[i];
            if (MatchChannelRec(rec, SettingNM, Channel) && rec.Enabled) {
                return true;
            }
        }
    }
    // 2. A member of a watched channel.
    if (!SettingNM.isEmpty() && !Nick.isEmpty() && ChannelNoticeCount_ > 0) {
        if (IsWatchedMember(SettingNM, Channel, Nick)) {
            return true;
        }
    }
    // 3. A watched nickname.
    if (!Nick.isEmpty()) {
        for (qint32 i = 0; i < NickNoticeCount_; ++i) {
            const NickNoticeRec& rec = NickNotices[i];
            if (MatchNickRec(rec, Nick) && rec.Enabled) {
                return true;
            }
        }
    }
    return false;
}

qint32 ChannelNoticeCount() {
    return ChannelNoticeCount_;
}

const ChannelNoticeRec& ChannelNoticeAt(qint32 Index) {
    return ChannelNotices.at(Index);
}

qint32 NickNoticeCount() {
    return NickNoticeCount_;
}

const NickNoticeRec& NickNoticeAt(qint32 Index) {
    return NickNotices.at(Index);
}

} // namespace NoticeList
