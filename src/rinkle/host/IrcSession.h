#pragma once

#include "IrcMessage.h"
#include "KeywordMatcher.h"
#include "ServerFeatures.h"
#include "ServerSets.h"
#include "TextCodec.h"
#include "WireTextCache.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace rinkle::host {

// Kinds of IRCEvent.
enum IrcEventKind : qint32 {
    kNickMessage = 4,
    kJoinMessage = 5,
    kTopicMessage = 8,
    kNamesMessage = 9,
    kPartMessage = 10,
    kQuitMessage = 11,
    kModeMessage = 12,
    kKickMessage = 14,
    kInviteMessage = 18,
    kActionMessage = 22,
    kIsonMessage = 24,
    kWhoisMessage = 25,
    kWhoMessage = 27,
};

// MessageType of MessageEvent.
enum MessageKind : qint16 { kPrivmsg = 0, kNotice = 1, kAction = 2 };

// The protocol side of one server set's connection: it reads the server's lines,
// keeps the state (registration, own nickname, capabilities, ISUPPORT, channels
// and their members) and turns what happens into the host's events. It never
// touches a socket: lines go out through the delegate, which queues them.
//
// Events are raised after the state they describe has been updated, and a
// handler may call back into the session (or close the connection) while one
// is raised: nothing here holds a reference into the state across an event.
class IrcSession {
public:
    class Delegate {
    public:
        virtual ~Delegate() = default;
        // A checked line (no CR, LF, NUL; at most 510 bytes). Priority lines
        // (registration, PONG, QUIT) go before the queued ones.
        virtual void sendLine(const QByteArray& line, bool priority) = 0;
        // A CTCP reply to the party whose folded nickname is receiverKey; the
        // delegate drops it when the party or everyone asked too often.
        virtual bool sendCtcpReply(const QByteArray& receiverKey, const QByteArray& line) = 0;
        virtual void ircEvent(qint32 kind, const QString& text) = 0;
        virtual void messageEvent(const QString& channel, const QString& nick,
                                  const QString& address, qint16 type, const QString& message) = 0;
        virtual void numericEvent(qint32 numeric, const QString& message) = 0;
        virtual void ctcpEvent(const QString& channel, const QString& nick, const QString& address,
                               qint16 type, const QString& message) = 0;
        virtual void keywordEvent(const QString& channel, const QString& nick) = 0;
        virtual void registered() {}
        // The session cannot go on (no usable nickname): close the connection.
        virtual void giveUp(const QString& why) { Q_UNUSED(why); }
        virtual bool answersVersion() const { return true; }
    };

    static constexpr int kMaxLineBytes = 510;
    static constexpr const char* kVersionText = "lumito2 IRC host 1.1";

    IrcSession(const ServerSet& set, Delegate& delegate);

    // A new connection is up: register. Clears everything of the last one.
    void start();
    // The connection is gone: channels are left, the wanted ones kept.
    void reset();
    void handleLine(QByteArrayView line);

    bool isRegistered() const { return registered_; }
    QString ownNick() const;
    const TextCodec& codec() const { return codec_; }
    const ServerFeatures& features() const { return features_; }
    bool capEnabled(const QByteArray& cap) const { return capsEnabled_.contains(cap); }

    // Channels in the order they were joined, and members as the host lists
    // them: by name, an operator's (or higher) with "@" first.
    QStringList joinedChannels() const;
    bool channelUsers(const QString& channel, QStringList& users) const;
    int memberCount(const QString& channel) const;

    // Commands. Each returns false when it is refused (not registered where
    // that is needed, a bad argument, a line too long).
    bool join(const QString& channels, const QString& key = QString());
    bool part(const QString& channel, const QString& message);
    bool whois(const QString& nick);
    bool sendText(const QString& target, const QString& text, bool notice);
    bool sendCtcp(const QString& target, const QString& text, bool reply);
    bool changeNick(const QString& nick);
    bool quit(const QString& message);

private:
    struct Member {
        QByteArray nick;
        QByteArray modes; // prefix mode letters, e.g. "o", "ov"
    };
    // By folded name. Both maps are ordered (ChannelUsers lists the members
    // in this order) and are searched by a FoldedName's view.
    using MemberMap = std::map<QByteArray, Member, std::less<>>;
    struct Channel {
        QByteArray name;
        MemberMap members;
    };
    using ChannelMap = std::map<QByteArray, Channel, std::less<>>;
    // The source of a line: its nickname (the server's name when it has no
    // source) and "user@host" ("*" when it has none).
    struct Source {
        QByteArrayView nick;
        QByteArrayView address;
    };
    struct SourceTexts {
        QString nick;
        QString address;
    };

    QString decode(QByteArrayView b) const { return codec_.decode(b); }
    Source sourceOf(const IrcMessage& m) const;
    // Fields decoded one by one, separated by single spaces.
    QString joinDecoded(std::initializer_list<QByteArrayView> fields) const;
    bool isOwn(QByteArrayView nick) const;
    bool inHistoryBatch(const IrcMessage& m) const;
    void send(const QByteArray& line, bool priority = false);
    QByteArray wireTarget(const QString& target) const;
    int textBudget(const QByteArray& command, const QByteArray& target) const;
    Channel* findChannel(QByteArrayView name);
    const Channel* findChannel(const QString& name) const;
    void addMember(Channel& c, QByteArrayView nick);
    void removeMember(Channel& c, QByteArrayView nick);
    int operatorRank() const;
    bool isOperator(const Member& m, int opRank) const;
    QString memberText(const Member& m, int opRank) const;
    void rekey();
    void joinWanted();
    void tryNextNick();

    void onCap(const IrcMessage& m);
    void onAuthenticate(const IrcMessage& m);
    void onNumeric(const IrcMessage& m, int numeric);
    void onJoin(const IrcMessage& m);
    void onPart(const IrcMessage& m);
    void onQuit(const IrcMessage& m);
    void onKick(const IrcMessage& m);
    void onNick(const IrcMessage& m);
    void onMode(const IrcMessage& m);
    void onText(const IrcMessage& m, bool notice);
    void answerCtcp(QByteArrayView nick, QByteArrayView body);
    void raiseNumeric(const IrcMessage& m, int numeric);
    // Whether someone's text (its wire bytes and their decoded text) holds a keyword.
    bool holdsKeyword(QByteArrayView bytes, const QString& text) const;

    ServerSet set_;
    Delegate& d_;
    TextCodec codec_;
    std::vector<KeywordMatcher> keywords_;
    ServerFeatures features_;

    bool registered_ = false;
    bool capNegotiating_ = false;
    bool saslInProgress_ = false;
    QByteArray capLs_;
    QSet<QByteArray> capsEnabled_;
    QByteArray ownNick_;
    QByteArray ownAddress_; // user@host as the server shows it, once known
    QByteArray serverName_;
    int nickAttempt_ = 0;

    ChannelMap channels_;                  // by folded name
    std::vector<QByteArray> channelOrder_; // folded names, in join order
    QHash<QByteArray, MemberMap> pendingNames_;
    QList<QByteArray> wanted_;              // channels to (re)join after registration, wire bytes
    QSet<QByteArray> pendingWhois_;         // folded nicknames of our WHOIS queries
    QHash<QByteArray, QByteArray> batches_; // reference -> type

    // Decoded nicknames and addresses by the source they come from, and
    // decoded targets (channels, our own private messages' receivers), for
    // the messages of a busy channel. Decoding depends on the bytes alone (the
    // set's encoding never changes), so a kept text is what decode() gives.
    WireTextCache<SourceTexts> sourceTexts_{8}; // 512 sources
    WireTextCache<QString> targetTexts_{6};     // 128 targets
};

} // namespace rinkle::host
