#include "IrcSession.h"

#include <QList>

#include <algorithm>
#include <string_view>
#include <utility>

namespace rinkle::host {

namespace {

QByteArray upper(QByteArrayView v) {
    QByteArray out = v.toByteArray();
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        }
    }
    return out;
}

// An event text: fields separated by single spaces, each field decoded on its
// own (exactly as TextCodec::decode gives it) straight into one string. Plain
// ASCII, nearly everything on the wire, is widened here without a string of
// its own; anything else is decoded by the codec and copied in.
class EventText {
public:
    // Room for about this many characters; the text grows when it needs more.
    EventText(const TextCodec& codec, qsizetype room)
        : codec_(codec), text_(room, Qt::Uninitialized) {}
    // Starts a field: a space unless it is the first.
    EventText& field() {
        if (fields_++ > 0) {
            add(u' ');
        }
        return *this;
    }
    EventText& field(QByteArrayView bytes) { return field().add(bytes); }
    EventText& field(QStringView text) { return field().add(text); }
    // Adds to the current field.
    EventText& add(QByteArrayView bytes) {
        QChar* out = room(bytes.size());
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            if (!codec_.readsAsLatin1(bytes[i])) {
                // Decoded as a whole, over what was widened.
                return add(QStringView(codec_.decode(bytes)));
            }
            out[i] = QChar(uchar(bytes[i]));
        }
        used_ += bytes.size();
        return *this;
    }
    EventText& add(QStringView text) {
        std::copy(text.begin(), text.end(), room(text.size()));
        used_ += text.size();
        return *this;
    }
    EventText& add(QChar c) {
        *room(1) = c;
        ++used_;
        return *this;
    }
    QString take() {
        if (used_ == 0) {
            return QString(); // as a text that nothing was added to
        }
        text_.truncate(used_);
        return std::move(text_);
    }

private:
    QChar* room(qsizetype n) {
        if (used_ + n > text_.size()) {
            text_.resize(std::max(used_ + n, 2 * text_.size()));
        }
        return text_.data() + used_;
    }

    const TextCodec& codec_;
    QString text_; // its first used_ characters are the text
    qsizetype used_ = 0;
    int fields_ = 0;
};

// Room for fields of these sizes: a decoded byte takes at most one character,
// and one more each for the separators and the decoder's margin.
qsizetype roomFor(std::initializer_list<QByteArrayView> fields) {
    qsizetype n = 0;
    for (QByteArrayView f : fields) {
        n += f.size() + 1;
    }
    return n;
}

// Commands that the session acts on, told apart once per line.
enum class Verb {
    Other,
    Batch,
    Ping,
    Privmsg,
    Notice,
    Join,
    Part,
    Quit,
    Kick,
    Nick,
    Mode,
    Topic,
    Invite,
    Cap,
    Authenticate
};

// The command is name (given in capitals: letters only), without regard to case.
bool isVerb(QByteArrayView command, std::string_view name) {
    if (command.size() != qsizetype(name.size())) {
        return false;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = command[qsizetype(i)];
        if (c != name[i] && c != char(name[i] - 'A' + 'a')) {
            return false;
        }
    }
    return true;
}

Verb verbOf(QByteArrayView command) {
    // The most frequent first.
    static constexpr std::pair<std::string_view, Verb> kVerbs[] = {
        {"PRIVMSG", Verb::Privmsg}, {"NOTICE", Verb::Notice},
        {"JOIN", Verb::Join},       {"PART", Verb::Part},
        {"QUIT", Verb::Quit},       {"NICK", Verb::Nick},
        {"MODE", Verb::Mode},       {"PING", Verb::Ping},
        {"KICK", Verb::Kick},       {"TOPIC", Verb::Topic},
        {"INVITE", Verb::Invite},   {"BATCH", Verb::Batch},
        {"CAP", Verb::Cap},         {"AUTHENTICATE", Verb::Authenticate},
    };
    for (const auto& [name, verb] : kVerbs) {
        if (isVerb(command, name)) {
            return verb;
        }
    }
    return Verb::Other;
}

// Splits a space-separated byte list (CAP lists, NAMES) into its non-empty words.
template <class F> void forEachWord(QByteArrayView list, F&& f) {
    qsizetype i = 0;
    const qsizetype n = list.size();
    while (i < n) {
        while (i < n && list[i] == ' ') {
            ++i;
        }
        qsizetype j = i;
        while (j < n && list[j] != ' ') {
            ++j;
        }
        if (j > i) {
            f(list.sliced(i, j - i));
        }
        i = j;
    }
}

bool validTarget(QByteArrayView t) {
    return !t.isEmpty() && !t.startsWith(':') && !t.contains(' ') && IsSafeWireText(t);
}

} // namespace

IrcSession::IrcSession(const ServerSet& set, Delegate& delegate)
    : set_(set), d_(delegate), codec_(set.encoding) {
    for (const QString& k : set_.keywords) {
        if (!k.isEmpty()) {
            keywords_.emplace_back(k);
        }
    }
    for (const QString& c :
         set_.values.value(QStringLiteral("$autochannel")).split(u' ', Qt::SkipEmptyParts)) {
        const QByteArray b = codec_.encode(c);
        if (validTarget(b)) {
            wanted_.append(b);
        }
    }
}

QString IrcSession::ownNick() const {
    return decode(ownNick_);
}

void IrcSession::send(const QByteArray& line, bool priority) {
    if (line.isEmpty() || line.size() > kMaxLineBytes || !IsSafeWireText(line)) {
        return; // never put an unchecked line on the wire
    }
    d_.sendLine(line, priority);
}

void IrcSession::start() {
    reset();
    features_ = ServerFeatures();
    capsEnabled_.clear();
    capLs_.clear();
    batches_.clear();
    pendingWhois_.clear();
    serverName_ = codec_.encode(set_.host);
    ownNick_ = codec_.encode(set_.nicks.value(0));
    nickAttempt_ = 0;
    capNegotiating_ = true;
    saslInProgress_ = false;
    send("CAP LS 302", true);
    if (!set_.password.isEmpty()) {
        send(BuildIrcLine("PASS", {}, codec_.encode(set_.password), true), true);
    }
    send(BuildIrcLine("NICK", {ownNick_}), true);
    send(BuildIrcLine("USER", {codec_.encode(set_.user), "0", "*"}, codec_.encode(set_.realName),
                      true),
         true);
}

void IrcSession::reset() {
    registered_ = false;
    capNegotiating_ = false;
    saslInProgress_ = false;
    channels_.clear();
    channelOrder_.clear();
    pendingNames_.clear();
}

IrcSession::Source IrcSession::sourceOf(const IrcMessage& m) const {
    if (m.source.isEmpty()) {
        return {serverName_, "*"}; // a line without a source comes from the server
    }
    const QByteArrayView nick = m.sourceNick();
    QByteArrayView address = m.source.sliced(nick.size());
    if (address.startsWith('!')) {
        address = address.sliced(1);
    }
    // "*" holds the place of a missing address; it reads as itself in every encoding.
    return {nick, address.isEmpty() ? QByteArrayView("*") : address};
}

QString IrcSession::joinDecoded(std::initializer_list<QByteArrayView> fields) const {
    EventText text(codec_, roomFor(fields));
    for (QByteArrayView f : fields) {
        text.field(f);
    }
    return text.take();
}

bool IrcSession::isOwn(QByteArrayView nick) const {
    return features_.sameName(nick, ownNick_);
}

bool IrcSession::inHistoryBatch(const IrcMessage& m) const {
    if (batches_.isEmpty() || m.tags.isEmpty()) {
        return false;
    }
    const QByteArray ref = m.tag("batch");
    if (ref.isNull()) {
        return false;
    }
    const QByteArray type = batches_.value(ref);
    return type == "chathistory" || type == "znc.in/playback";
}

void IrcSession::handleLine(QByteArrayView line) {
    IrcMessage m;
    if (!ParseIrcLine(line, m)) {
        return;
    }
    const Verb verb = verbOf(m.command);
    if (verb == Verb::Batch) {
        const QByteArrayView ref = m.param(0);
        if (ref.startsWith('+') && ref.size() > 1 && batches_.size() < 64) {
            batches_.insert(ref.sliced(1).toByteArray(), m.param(1).toByteArray());
        } else if (ref.startsWith('-')) {
            batches_.remove(ref.sliced(1).toByteArray());
        }
        return;
    }
    if (inHistoryBatch(m)) {
        return; // played-back history: nothing of it happens now
    }
    const int numeric = m.numeric();
    if (numeric >= 0) {
        onNumeric(m, numeric);
        return;
    }
    switch (verb) {
    case Verb::Ping: {
        const QByteArrayView token =
            m.paramCount > 0 ? m.param(m.paramCount - 1) : QByteArrayView(serverName_);
        QByteArray pong = BuildIrcLine("PONG", {}, token, true);
        send(pong.isEmpty() ? QByteArray("PONG :") + serverName_ : pong, true);
        break;
    }
    case Verb::Privmsg:
        onText(m, false);
        break;
    case Verb::Notice:
        onText(m, true);
        break;
    case Verb::Join:
        onJoin(m);
        break;
    case Verb::Part:
        onPart(m);
        break;
    case Verb::Quit:
        onQuit(m);
        break;
    case Verb::Kick:
        onKick(m);
        break;
    case Verb::Nick:
        onNick(m);
        break;
    case Verb::Mode:
        onMode(m);
        break;
    case Verb::Topic:
        if (m.paramCount >= 1) {
            const Source from = sourceOf(m);
            QByteArray plain;
            d_.ircEvent(kTopicMessage, joinDecoded({from.nick, from.address, m.param(0),
                                                    StripIrcFormatting(m.param(1), plain)}));
        }
        break;
    case Verb::Invite:
        if (m.paramCount >= 2) {
            const Source from = sourceOf(m);
            d_.ircEvent(kInviteMessage,
                        joinDecoded({from.nick, from.address, m.param(0), m.param(1)}));
        }
        break;
    case Verb::Cap:
        onCap(m);
        break;
    case Verb::Authenticate:
        onAuthenticate(m);
        break;
    case Verb::Batch:
    case Verb::Other:
        break;
    }
}

// ---- registration -------------------------------------------------------

void IrcSession::onCap(const IrcMessage& m) {
    const QByteArray sub = upper(m.param(1));
    if (sub == "LS") {
        const bool more = m.paramCount >= 4 && m.param(2) == "*";
        capLs_ += ' ';
        capLs_ += m.param(m.paramCount - 1).toByteArray();
        if (more || !capNegotiating_) {
            return;
        }
        QList<QByteArray> wanted = {"multi-prefix", "echo-message", "server-time", "batch",
                                    "znc.in/self-message"};
        if (!set_.saslAccount.isEmpty()) {
            wanted.append("sasl");
        }
        QByteArray request;
        forEachWord(capLs_, [&](QByteArrayView cap) {
            const qsizetype eq = cap.indexOf('=');
            const QByteArray name = (eq < 0 ? cap : cap.first(eq)).toByteArray();
            if (wanted.contains(name) && !request.contains(name + ' ')) {
                request += name + ' ';
            }
        });
        capLs_.clear();
        if (request.isEmpty()) {
            send("CAP END", true);
            capNegotiating_ = false;
            return;
        }
        send(BuildIrcLine("CAP", {"REQ"}, request.trimmed(), true), true);
    } else if (sub == "ACK") {
        forEachWord(m.param(m.paramCount - 1), [&](QByteArrayView cap) {
            if (cap.startsWith('-')) {
                capsEnabled_.remove(cap.sliced(1).toByteArray());
            } else {
                capsEnabled_.insert(cap.toByteArray());
            }
        });
        if (!capNegotiating_) {
            return;
        }
        if (capsEnabled_.contains("sasl") && !set_.saslAccount.isEmpty() && !saslInProgress_) {
            saslInProgress_ = true;
            send("AUTHENTICATE PLAIN", true);
            return;
        }
        send("CAP END", true);
        capNegotiating_ = false;
    } else if (sub == "NAK") {
        if (capNegotiating_ && !saslInProgress_) {
            send("CAP END", true);
            capNegotiating_ = false;
        }
    } else if (sub == "DEL") {
        forEachWord(m.param(m.paramCount - 1),
                    [&](QByteArrayView cap) { capsEnabled_.remove(cap.toByteArray()); });
    }
}

void IrcSession::onAuthenticate(const IrcMessage& m) {
    if (!saslInProgress_ || m.param(0) != "+") {
        return;
    }
    QByteArray payload = set_.saslAccount.toUtf8();
    payload += '\0';
    payload += set_.saslAccount.toUtf8();
    payload += '\0';
    payload += set_.saslPassword.toUtf8();
    const QByteArray b64 = payload.toBase64();
    qsizetype i = 0;
    for (; i < b64.size(); i += 400) {
        send("AUTHENTICATE " + b64.mid(i, 400), true);
    }
    if (b64.size() % 400 == 0) {
        send("AUTHENTICATE +", true);
    }
}

void IrcSession::tryNextNick() {
    ++nickAttempt_;
    QByteArray next;
    if (nickAttempt_ < set_.nicks.size()) {
        next = codec_.encode(set_.nicks[nickAttempt_]);
    } else if (nickAttempt_ < set_.nicks.size() + 30) {
        // Out of alternatives: the first nickname with a number, cut so that
        // it still fits a short NICKLEN.
        const QByteArray suffix = QByteArray::number(nickAttempt_ - set_.nicks.size() + 1);
        QByteArray base = codec_.encode(set_.nicks.value(0));
        const int limit = features_.nickLength() > 0 ? features_.nickLength() : 9;
        if (base.size() + suffix.size() + 1 > limit) {
            base.truncate(std::max<qsizetype>(1, limit - suffix.size() - 1));
        }
        next = base + '_' + suffix;
    } else {
        d_.giveUp(QStringLiteral("no nickname was accepted"));
        return;
    }
    ownNick_ = next;
    send(BuildIrcLine("NICK", {next}), true);
}

void IrcSession::joinWanted() {
    QByteArray list;
    for (const QByteArray& c : std::as_const(wanted_)) {
        if (!list.isEmpty() && list.size() + c.size() + 1 > 400) {
            send(BuildIrcLine("JOIN", {list}));
            list.clear();
        }
        if (!list.isEmpty()) {
            list += ',';
        }
        list += c;
    }
    if (!list.isEmpty()) {
        send(BuildIrcLine("JOIN", {list}));
    }
}

// ---- numerics -------------------------------------------------------------

void IrcSession::raiseNumeric(const IrcMessage& m, int numeric) {
    qsizetype room = 1;
    for (int i = 0; i < m.paramCount; ++i) {
        room += m.params[i].size() + 1;
    }
    EventText text(codec_, room);
    for (int i = 0; i < m.paramCount; ++i) {
        text.field();
        if (i == m.paramCount - 1 && (m.paramCount >= 2 || m.hasTrailing)) {
            text.add(u':');
        }
        text.add(m.params[i]);
    }
    d_.numericEvent(numeric, text.take());
}

void IrcSession::onNumeric(const IrcMessage& m, int numeric) {
    switch (numeric) {
    case 1: // RPL_WELCOME
        registered_ = true;
        capNegotiating_ = false;
        saslInProgress_ = false;
        if (!m.param(0).isEmpty() && !m.param(0).contains(' ')) {
            ownNick_ = m.param(0).toByteArray();
        }
        if (!m.source.isEmpty()) {
            serverName_ = m.source.toByteArray();
        }
        raiseNumeric(m, numeric);
        d_.registered();
        joinWanted();
        return;
    case 5: { // RPL_ISUPPORT
        bool rekeyNeeded = false;
        const int last = m.hasTrailing ? m.paramCount - 1 : m.paramCount;
        for (int i = 1; i < last; ++i) {
            rekeyNeeded = features_.apply(m.params[i]) || rekeyNeeded;
        }
        if (rekeyNeeded) {
            rekey();
        }
        break;
    }
    case 303: { // RPL_ISON
        const QByteArrayView list = m.param(m.paramCount - 1);
        EventText text(codec_, list.size() + 1);
        forEachWord(list, [&](QByteArrayView n) { text.field(n); });
        d_.ircEvent(kIsonMessage, text.take());
        break;
    }
    case 311: // RPL_WHOISUSER: me nick user host * :real name
        if (m.paramCount >= 6) {
            const QByteArrayView real = m.params[m.paramCount - 1];
            EventText text(codec_, roomFor({m.params[1], m.params[2], m.params[3], real}));
            text.field(m.params[1]).field(m.params[2]).add(u'@').add(m.params[3]).field(real);
            d_.ircEvent(kWhoisMessage, text.take());
        }
        break;
    case 352: // RPL_WHOREPLY: me channel user host server nick flags :hops real name
        if (m.paramCount >= 8) {
            QByteArrayView real = m.params[7];
            const qsizetype sp = real.indexOf(' ');
            real = sp < 0 ? QByteArrayView() : real.sliced(sp + 1);
            EventText text(codec_, roomFor({m.params[5], m.params[2], m.params[3], m.params[1],
                                            m.params[4], m.params[6], real}));
            text.field(m.params[5]).field(m.params[2]).add(u'@').add(m.params[3]);
            text.field(m.params[1]).field(m.params[4]).field(m.params[6]).field(real);
            d_.ircEvent(kWhoMessage, text.take());
        }
        break;
    case 353: { // RPL_NAMREPLY: me [type] channel :names
        if (m.paramCount < 3) {
            break;
        }
        const QByteArrayView chan = m.params[m.paramCount - 2];
        if (!findChannel(chan)) {
            break; // NAMES of a channel we are not on: nothing to keep
        }
        MemberMap& pending = pendingNames_[features_.fold(chan)];
        const QByteArray& symbols = features_.prefixSymbols();
        forEachWord(m.params[m.paramCount - 1], [&](QByteArrayView entry) {
            QByteArray modes;
            qsizetype i = 0;
            while (i < entry.size() && symbols.contains(entry[i])) {
                modes += features_.modeForSymbol(entry[i]);
                ++i;
            }
            QByteArrayView nick = entry.sliced(i);
            const qsizetype bang = nick.indexOf('!'); // userhost-in-names
            if (bang >= 0) {
                nick = nick.first(bang);
            }
            if (nick.isEmpty()) {
                return;
            }
            QByteArray key = features_.fold(nick);
            auto [it, inserted] = pending.try_emplace(std::move(key));
            if (inserted) {
                it->second.nick = nick.toByteArray();
            }
            for (char mode : std::as_const(modes)) {
                if (!it->second.modes.contains(mode)) {
                    it->second.modes += mode;
                }
            }
        });
        break;
    }
    case 366: { // RPL_ENDOFNAMES: me channel :End
        const QByteArrayView chanName = m.param(1);
        const QByteArray key = features_.fold(chanName);
        auto pending = pendingNames_.find(key);
        Channel* c = findChannel(chanName);
        if (pending == pendingNames_.end() || !c) {
            if (pending != pendingNames_.end()) {
                pendingNames_.erase(pending);
            }
            break;
        }
        c->members = std::move(*pending);
        pendingNames_.erase(pending);
        qsizetype room = c->name.size() + 1;
        for (const auto& [k, member] : c->members) {
            room += member.nick.size() + 2;
        }
        EventText text(codec_, room);
        text.field(c->name);
        const int opRank = operatorRank();
        for (const auto& [k, member] : c->members) {
            text.field();
            if (isOperator(member, opRank)) {
                text.add(u'@');
            }
            text.add(member.nick);
        }
        d_.ircEvent(kNamesMessage, text.take());
        break;
    }
    case 401: // ERR_NOSUCHNICK: for our WHOIS, ask the server's history next
        if (pendingWhois_.contains(features_.fold(m.param(1)))) {
            send(BuildIrcLine("WHOWAS", {m.param(1), "1"}));
        }
        break;
    case 318: // RPL_ENDOFWHOIS
        pendingWhois_.remove(features_.fold(m.param(1)));
        break;
    case 432: // ERR_ERRONEUSNICKNAME
    case 433: // ERR_NICKNAMEINUSE
    case 436: // ERR_NICKCOLLISION
    case 437: // ERR_UNAVAILRESOURCE
        if (!registered_) {
            raiseNumeric(m, numeric);
            tryNextNick();
            return;
        }
        break;
    case 900: // RPL_LOGGEDIN
        break;
    case 902: // ERR_NICKLOCKED
    case 903: // RPL_SASLSUCCESS
    case 904: // ERR_SASLFAIL
    case 905: // ERR_SASLTOOLONG
    case 906: // ERR_SASLABORTED
    case 907: // ERR_SASLALREADY
        if (saslInProgress_) {
            saslInProgress_ = false;
            if (capNegotiating_) {
                capNegotiating_ = false;
                send("CAP END", true);
            }
        }
        break;
    default:
        break;
    }
    raiseNumeric(m, numeric);
}

// ---- channels and members ----------------------------------------------------

IrcSession::Channel* IrcSession::findChannel(QByteArrayView name) {
    const FoldedName key(features_, name);
    auto it = channels_.find(key.view());
    return it == channels_.end() ? nullptr : &it->second;
}

const IrcSession::Channel* IrcSession::findChannel(const QString& name) const {
    const FoldedName key(features_, codec_.encode(name));
    auto it = channels_.find(key.view());
    if (it != channels_.end()) {
        return &it->second;
    }
    // The same name written with other escape sequences (ISO-2022-JP): compare
    // the decoded names.
    for (const auto& [k, c] : channels_) {
        if (decode(c.name).compare(name, Qt::CaseInsensitive) == 0) {
            return &c;
        }
    }
    return nullptr;
}

void IrcSession::addMember(Channel& c, QByteArrayView nick) {
    const FoldedName key(features_, nick);
    auto it = c.members.find(key.view());
    if (it == c.members.end()) {
        it = c.members.try_emplace(key.view().toByteArray()).first;
    }
    if (it->second.nick != nick) {
        it->second.nick = nick.toByteArray(); // as the server writes it now
    }
}

void IrcSession::removeMember(Channel& c, QByteArrayView nick) {
    const FoldedName key(features_, nick);
    auto it = c.members.find(key.view());
    if (it != c.members.end()) {
        c.members.erase(it);
    }
}

int IrcSession::operatorRank() const {
    return features_.rankOf(features_.modeForSymbol('@'));
}

bool IrcSession::isOperator(const Member& m, int opRank) const {
    // Operators and anything ranked above them; the bridge reads no other
    // mark, so voiced and half-op members are listed by name alone.
    if (opRank < 0) {
        return false;
    }
    for (char mode : m.modes) {
        const int r = features_.rankOf(mode);
        if (r >= 0 && r <= opRank) {
            return true;
        }
    }
    return false;
}

QString IrcSession::memberText(const Member& m, int opRank) const {
    return isOperator(m, opRank) ? u'@' + decode(m.nick) : decode(m.nick);
}

void IrcSession::rekey() {
    ChannelMap old = std::move(channels_);
    channels_.clear();
    std::vector<QByteArray> order;
    for (const QByteArray& key : channelOrder_) {
        auto it = old.find(key);
        if (it == old.end()) {
            continue;
        }
        Channel c;
        c.name = it->second.name;
        for (auto& [k, member] : it->second.members) {
            QByteArray modes;
            for (char mode : std::as_const(member.modes)) {
                if (features_.rankOf(mode) >= 0) {
                    modes += mode; // modes that the new PREFIX dropped are gone
                }
            }
            auto [mit, ins] = c.members.try_emplace(features_.fold(member.nick));
            mit->second.nick = member.nick;
            mit->second.modes = modes;
        }
        const QByteArray newKey = features_.fold(c.name);
        if (!channels_.contains(newKey)) {
            order.push_back(newKey);
            channels_.emplace(newKey, std::move(c));
        }
    }
    channelOrder_ = std::move(order);
    pendingNames_.clear();
}

QStringList IrcSession::joinedChannels() const {
    QStringList out;
    for (const QByteArray& key : channelOrder_) {
        auto it = channels_.find(key);
        if (it != channels_.end()) {
            out.append(decode(it->second.name));
        }
    }
    return out;
}

bool IrcSession::channelUsers(const QString& channel, QStringList& users) const {
    users.clear();
    const Channel* c = findChannel(channel);
    if (!c) {
        return false;
    }
    users.reserve(qsizetype(c->members.size()));
    const int opRank = operatorRank();
    for (const auto& [k, member] : c->members) {
        users.append(memberText(member, opRank));
    }
    return true;
}

int IrcSession::memberCount(const QString& channel) const {
    const Channel* c = findChannel(channel);
    return c ? int(c->members.size()) : -1;
}

void IrcSession::onJoin(const IrcMessage& m) {
    if (m.paramCount < 1 || m.param(0).isEmpty()) {
        return;
    }
    const Source from = sourceOf(m);
    const QByteArrayView nick = from.nick;
    const QByteArrayView chan = m.param(0);
    if (isOwn(nick)) {
        const QByteArray key = features_.fold(chan);
        if (!m.sourceAddress().isEmpty()) {
            ownAddress_ = m.sourceAddress().toByteArray();
        }
        if (!channels_.contains(key)) {
            channelOrder_.push_back(key);
        }
        Channel& c = channels_[key];
        c.name = chan.toByteArray();
        c.members.clear();
        addMember(c, nick);
        bool known = false;
        for (const QByteArray& w : std::as_const(wanted_)) {
            known = known || features_.sameName(w, chan);
        }
        if (!known) {
            wanted_.append(chan.toByteArray());
        }
    } else if (Channel* c = findChannel(chan)) {
        addMember(*c, nick);
    }
    d_.ircEvent(kJoinMessage, joinDecoded({nick, from.address, chan}));
}

void IrcSession::onPart(const IrcMessage& m) {
    if (m.paramCount < 1) {
        return;
    }
    const Source from = sourceOf(m);
    const QByteArrayView nick = from.nick;
    const QByteArrayView chan = m.param(0);
    if (isOwn(nick)) {
        const QByteArray key = features_.fold(chan);
        channels_.erase(key);
        channelOrder_.erase(std::remove(channelOrder_.begin(), channelOrder_.end(), key),
                            channelOrder_.end());
        pendingNames_.remove(key);
        wanted_.removeIf([&](const QByteArray& w) { return features_.sameName(w, chan); });
    } else if (Channel* c = findChannel(chan)) {
        removeMember(*c, nick);
    }
    QByteArray plain;
    d_.ircEvent(kPartMessage,
                joinDecoded({nick, from.address, chan, StripIrcFormatting(m.param(1), plain)}));
}

void IrcSession::onQuit(const IrcMessage& m) {
    const Source from = sourceOf(m);
    for (auto& [key, c] : channels_) {
        removeMember(c, from.nick);
    }
    QByteArray plain;
    d_.ircEvent(kQuitMessage,
                joinDecoded({from.nick, from.address, StripIrcFormatting(m.param(0), plain)}));
}

void IrcSession::onKick(const IrcMessage& m) {
    if (m.paramCount < 2) {
        return;
    }
    const QByteArrayView chan = m.param(0);
    const QByteArrayView kicked = m.param(1);
    if (isOwn(kicked)) {
        const QByteArray key = features_.fold(chan);
        channels_.erase(key);
        channelOrder_.erase(std::remove(channelOrder_.begin(), channelOrder_.end(), key),
                            channelOrder_.end());
        pendingNames_.remove(key);
        wanted_.removeIf([&](const QByteArray& w) { return features_.sameName(w, chan); });
    } else if (Channel* c = findChannel(chan)) {
        removeMember(*c, kicked);
    }
    const Source from = sourceOf(m);
    QByteArray plain;
    d_.ircEvent(kKickMessage, joinDecoded({from.nick, from.address, chan, kicked,
                                           StripIrcFormatting(m.param(2), plain)}));
}

void IrcSession::onNick(const IrcMessage& m) {
    if (m.paramCount < 1 || !validTarget(m.param(0))) {
        return;
    }
    const QByteArrayView oldNick = sourceOf(m).nick;
    const QByteArrayView newNick = m.param(0);
    const FoldedName oldKey(features_, oldNick);
    QByteArray newKey; // made for the first channel that has the member
    if (isOwn(oldNick)) {
        ownNick_ = newNick.toByteArray();
    }
    for (auto& [key, c] : channels_) {
        auto it = c.members.find(oldKey.view());
        if (it == c.members.end()) {
            continue;
        }
        Member member = std::move(it->second);
        c.members.erase(it);
        member.nick = newNick.toByteArray();
        if (newKey.isNull()) {
            newKey = features_.fold(newNick);
        }
        c.members[newKey] = std::move(member);
    }
    // Both names view the line (or the server's name), which nothing here changes.
    d_.ircEvent(kNickMessage, joinDecoded({newNick, oldNick}));
}

void IrcSession::onMode(const IrcMessage& m) {
    if (m.paramCount < 2) {
        return;
    }
    const QByteArrayView target = m.param(0);
    if (Channel* c = findChannel(target)) {
        bool adding = true;
        int arg = 2;
        for (char mode : m.param(1)) {
            if (mode == '+' || mode == '-') {
                adding = mode == '+';
                continue;
            }
            if (!features_.modeTakesArgument(mode, adding)) {
                continue;
            }
            const QByteArrayView value = m.param(arg++);
            if (features_.rankOf(mode) < 0 || value.isEmpty()) {
                continue;
            }
            const FoldedName key(features_, value);
            auto it = c->members.find(key.view());
            if (it == c->members.end()) {
                continue;
            }
            QByteArray& modes = it->second.modes;
            if (adding && !modes.contains(mode)) {
                modes += mode;
            } else if (!adding) {
                modes.replace(QByteArray(1, mode), QByteArray());
            }
        }
    }
    const Source from = sourceOf(m);
    qsizetype room = roomFor({from.nick, from.address});
    for (int i = 0; i < m.paramCount; ++i) {
        room += m.params[i].size() + 1;
    }
    EventText text(codec_, room);
    text.field(from.nick).field(from.address);
    for (int i = 0; i < m.paramCount; ++i) {
        text.field(m.params[i]);
    }
    d_.ircEvent(kModeMessage, text.take());
}

// ---- messages ----------------------------------------------------------------

void IrcSession::onText(const IrcMessage& m, bool notice) {
    if (m.paramCount < 2) {
        return;
    }
    const QByteArrayView target = m.param(0);
    const QByteArrayView wireText = m.param(1);
    // What is shown and searched for keywords is without formatting; a CTCP
    // request is answered from what was sent.
    QByteArray plain;
    const QByteArrayView text = StripIrcFormatting(wireText, plain);
    const Source from = sourceOf(m);
    const QByteArrayView nick = from.nick;
    const bool own = isOwn(nick);
    const QByteArrayView chanTarget = features_.stripStatusPrefix(target);
    const bool toChannel = features_.isChannel(chanTarget);
    // A line without a source has the server's name, which may change: it is
    // not kept by the source's (empty) bytes.
    const SourceTexts fromTexts = sourceTexts_.get(m.source, [&](QByteArrayView) {
        return SourceTexts{decode(from.nick), decode(from.address)};
    });
    const QString& nickText = fromTexts.nick;
    const QString& address = fromTexts.address;
    // The other party of a private message: the receiver of our own, the
    // sender of anyone else's.
    const auto decodeTarget = [this](QByteArrayView t) { return decode(t); };
    const QString channel = toChannel ? targetTexts_.get(chanTarget, decodeTarget)
                            : own     ? targetTexts_.get(target, decodeTarget)
                                      : nickText;

    if (wireText.startsWith('\x01')) {
        const auto ctcpBody = [](QByteArrayView t) {
            QByteArrayView body = t.sliced(1);
            const qsizetype close = body.indexOf('\x01');
            // anything after the closing delimiter is dropped
            return close >= 0 ? body.first(close) : body;
        };
        const QByteArrayView body = ctcpBody(text);
        const qsizetype sp = body.indexOf(' ');
        const QByteArray word = upper(sp < 0 ? body : body.first(sp));
        if (!notice && word == "ACTION") {
            const QByteArrayView actionBytes = sp < 0 ? QByteArrayView() : body.sliced(sp + 1);
            const QString action = decode(actionBytes);
            EventText actionText(codec_, nickText.size() + address.size() + target.size() +
                                             action.size() + 4);
            actionText.field(nickText).field(address).field(target).field(action);
            d_.ircEvent(kActionMessage, actionText.take());
            d_.messageEvent(channel, nickText, address, kAction, action);
            if (!own && holdsKeyword(actionBytes, action)) {
                d_.keywordEvent(toChannel ? channel : QString(), nickText);
            }
            return;
        }
        const QByteArray sender = nick.toByteArray();
        const QByteArray bodyCopy = ctcpBody(wireText).toByteArray();
        d_.ctcpEvent(channel, nickText, address, notice ? 1 : 0, decode(body));
        if (!notice && !own && !m.source.isEmpty()) {
            answerCtcp(sender, bodyCopy);
        }
        return;
    }
    const QString message = decode(text);
    d_.messageEvent(channel, nickText, address, notice ? kNotice : kPrivmsg, message);
    if (!notice && !own && holdsKeyword(text, message)) {
        d_.keywordEvent(toChannel ? channel : QString(), nickText);
    }
}

bool IrcSession::holdsKeyword(QByteArrayView bytes, const QString& text) const {
    if (keywords_.empty()) {
        return false;
    }
    // Plain ASCII reads as itself: the bytes are the text.
    const bool ascii = codec_.readsAsLatin1(bytes);
    for (const KeywordMatcher& k : keywords_) {
        if (ascii ? k.foundInAscii(bytes) : k.foundIn(text)) {
            return true;
        }
    }
    return false;
}

void IrcSession::answerCtcp(QByteArrayView nick, QByteArrayView body) {
    if (!validTarget(nick) || nick.contains(',')) {
        return;
    }
    const qsizetype sp = body.indexOf(' ');
    const QByteArray word = upper(sp < 0 ? body : body.first(sp));
    QByteArray reply;
    if (word == "PING") {
        reply = body.toByteArray();
    } else if (word == "VERSION" && d_.answersVersion()) {
        reply = QByteArray("VERSION ") + kVersionText;
    } else if (word == "CLIENTINFO") {
        reply = d_.answersVersion() ? "CLIENTINFO ACTION CLIENTINFO PING VERSION"
                                    : "CLIENTINFO ACTION CLIENTINFO PING";
    } else {
        return;
    }
    const QByteArray line = BuildIrcLine("NOTICE", {nick}, '\x01' + reply + '\x01', true, 400);
    if (!line.isEmpty()) {
        d_.sendCtcpReply(features_.fold(nick), line);
    }
}

// ---- commands ----------------------------------------------------------------

QByteArray IrcSession::wireTarget(const QString& target) const {
    const QByteArray t = codec_.encode(target);
    return validTarget(t) ? t : QByteArray();
}

int IrcSession::textBudget(const QByteArray& command, const QByteArray& target) const {
    // The server puts ":nick!user@host " in front when it relays the line.
    const int prefix =
        int(1 + ownNick_.size() + 1 + (ownAddress_.isEmpty() ? 74 : ownAddress_.size()) + 1);
    return kMaxLineBytes - prefix - int(command.size() + 1 + target.size() + 2);
}

bool IrcSession::join(const QString& channels, const QString& key) {
    const QByteArray list = wireTarget(channels);
    if (list.isEmpty()) {
        return false;
    }
    const QByteArray k = key.isEmpty() ? QByteArray() : wireTarget(key);
    if (!key.isEmpty() && k.isEmpty()) {
        return false;
    }
    for (const QByteArray& c : list.split(',')) {
        bool known = false;
        for (const QByteArray& w : std::as_const(wanted_)) {
            known = known || features_.sameName(w, c);
        }
        if (!known && !c.isEmpty() && k.isEmpty()) {
            wanted_.append(c);
        }
    }
    if (!registered_) {
        return true; // joined once registered
    }
    const QByteArray line =
        k.isEmpty() ? BuildIrcLine("JOIN", {list}) : BuildIrcLine("JOIN", {list, k});
    if (line.isEmpty()) {
        return false;
    }
    send(line);
    return true;
}

bool IrcSession::part(const QString& channel, const QString& message) {
    const QByteArray c = wireTarget(channel);
    if (!registered_ || c.isEmpty()) {
        return false;
    }
    const QByteArray line = message.isEmpty()
                                ? BuildIrcLine("PART", {c})
                                : BuildIrcLine("PART", {c}, codec_.encode(message), true);
    if (line.isEmpty()) {
        return false;
    }
    send(line);
    return true;
}

bool IrcSession::whois(const QString& nick) {
    const QByteArray n = wireTarget(nick);
    if (!registered_ || n.isEmpty() || n.contains(',')) {
        return false;
    }
    if (pendingWhois_.size() >= 32) {
        pendingWhois_.clear();
    }
    pendingWhois_.insert(features_.fold(n));
    send(BuildIrcLine("WHOIS", {n}));
    return true;
}

bool IrcSession::sendText(const QString& target, const QString& text, bool notice) {
    const QByteArray t = wireTarget(target);
    if (!registered_ || t.isEmpty()) {
        return false;
    }
    const QByteArray command = notice ? "NOTICE" : "PRIVMSG";
    const int budget = textBudget(command, t);
    // Cut into lines that fit, each encoded on its own so that a stateful
    // encoding starts and ends every line in ASCII.
    QList<QByteArray> lines;
    QStringList parts;
    qsizetype i = 0;
    while (i < text.size()) {
        // The longest piece from i that fits, never ending between the two
        // halves of a surrogate pair.
        qsizetype lo = i + 1, hi = text.size();
        QByteArray best;
        qsizetype bestEnd = i;
        while (lo <= hi) {
            const qsizetype mid = lo + (hi - lo) / 2;
            qsizetype end = mid;
            if (end < text.size() && text[end - 1].isHighSurrogate() &&
                text[end].isLowSurrogate()) {
                ++end;
            }
            const QByteArray enc = codec_.encode(text.mid(i, end - i));
            if (enc.size() <= budget) {
                best = enc;
                bestEnd = end;
                lo = end + 1;
            } else {
                hi = mid - 1;
            }
        }
        if (bestEnd == i) {
            return false; // not even one character fits
        }
        lines.append(BuildIrcLine(command, {t}, best, true));
        parts.append(text.mid(i, bestEnd - i));
        i = bestEnd;
    }
    if (text.isEmpty()) {
        return false;
    }
    for (const QByteArray& l : std::as_const(lines)) {
        if (l.isEmpty()) {
            return false;
        }
    }
    for (const QByteArray& l : std::as_const(lines)) {
        send(l);
    }
    if (!capsEnabled_.contains("echo-message")) {
        // The server will not echo the user's own lines: raise them here.
        const QString own = decode(ownNick_);
        const QString address = ownAddress_.isEmpty() ? QStringLiteral("*") : decode(ownAddress_);
        const QString chan = decode(features_.stripStatusPrefix(t));
        for (const QString& p : std::as_const(parts)) {
            d_.messageEvent(chan, own, address, notice ? kNotice : kPrivmsg, p);
        }
    }
    return true;
}

bool IrcSession::sendCtcp(const QString& target, const QString& text, bool reply) {
    const QByteArray t = wireTarget(target);
    const QByteArray body = codec_.encode(text);
    if (!registered_ || t.isEmpty() || body.contains('\x01') || !IsSafeWireText(body)) {
        return false;
    }
    const QByteArray command = reply ? "NOTICE" : "PRIVMSG";
    if (body.size() + 2 > textBudget(command, t)) {
        return false;
    }
    const QByteArray line = BuildIrcLine(command, {t}, '\x01' + body + '\x01', true);
    if (line.isEmpty()) {
        return false;
    }
    if (reply) {
        return d_.sendCtcpReply(features_.fold(t), line);
    }
    send(line);
    return true;
}

bool IrcSession::changeNick(const QString& nick) {
    const QByteArray n = wireTarget(nick);
    if (n.isEmpty() || n.contains(',') || features_.isChannel(n)) {
        return false;
    }
    if (!registered_) {
        return false;
    }
    send(BuildIrcLine("NICK", {n}));
    return true;
}

bool IrcSession::quit(const QString& message) {
    QByteArray line = BuildIrcLine("QUIT", {}, codec_.encode(message), true);
    if (line.isEmpty()) {
        line = "QUIT";
    }
    send(line, true);
    return true;
}

} // namespace rinkle::host
