#include "IrcFixtures.h"

#include "fakes/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTcpServer>

#include <sys/stat.h>
#include <unistd.h>

namespace lm2test {

namespace {

bool writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    return f.write(text) == text.size();
}

bool portAccepts(quint16 port, int timeoutMs) {
    return waitUntil(
        [port] {
            QTcpSocket s;
            s.connectToHost(QStringLiteral("127.0.0.1"), port);
            const bool ok = waitUntil(
                                [&] {
                                    return s.state() == QAbstractSocket::ConnectedState ||
                                           s.state() == QAbstractSocket::UnconnectedState;
                                },
                                2000) &&
                            s.state() == QAbstractSocket::ConnectedState;
            s.abort();
            return ok;
        },
        timeoutMs);
}

// Servers refuse to run as root or drop to "nobody" themselves: run them as
// nobody from the start, in a folder that nobody may use.
void prepareForNobody(QProcess& p, const QString& dir) {
    if (::geteuid() != 0) {
        return;
    }
    ::chmod(QFile::encodeName(dir).constData(), 0777);
    QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray path = QFile::encodeName(it.next());
        ::chmod(path.constData(), 0777);
        int rc = ::chown(path.constData(), 65534, 65534);
        Q_UNUSED(rc);
    }
    int rc = ::chown(QFile::encodeName(dir).constData(), 65534, 65534);
    Q_UNUSED(rc);
    const QString program = p.program();
    QStringList args = {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                        QStringLiteral("--clear-groups"), program};
    args += p.arguments();
    p.setProgram(QStringLiteral("setpriv"));
    p.setArguments(args);
}

void stopProcess(std::unique_ptr<QProcess>& p) {
    if (!p) {
        return;
    }
    if (p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!waitUntil([&] { return p->state() == QProcess::NotRunning; }, 10000)) {
            p->kill();
            waitUntil([&] { return p->state() == QProcess::NotRunning; }, 10000);
        }
    }
    p.reset();
}

} // namespace

quint16 freeLoopbackPort() {
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    return s.serverPort();
}

// ---- ngircd ----------------------------------------------------------------

NgircdServer::NgircdServer() = default;
NgircdServer::~NgircdServer() {
    stop();
}

bool NgircdServer::start(bool withTls) {
    tls_ = withTls;
    port_ = freeLoopbackPort();
    tlsPort_ = withTls ? freeLoopbackPort() : 0;
    if (withTls) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), dir_.filePath(QStringLiteral("key.pem")),
                       QStringLiteral("-out"), dir_.filePath(QStringLiteral("cert.pem")),
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
        if (!waitUntil([&] { return openssl.state() == QProcess::NotRunning; }, 60000) ||
            openssl.exitCode() != 0) {
            log_ = QString::fromUtf8(openssl.readAllStandardError());
            return false;
        }
    }
    return launch();
}

bool NgircdServer::launch() {
    QByteArray conf =
        "[Global]\n"
        "Name = irc.test\n"
        "Info = lumito2 test server\n"
        "AdminInfo1 = test\nAdminInfo2 = test\nAdminEMail = test@invalid\n"
        "Listen = 127.0.0.1\n"
        "Ports = " +
        QByteArray::number(port_) +
        "\n"
        "MotdPhrase = hello\n"
        "PidFile = " +
        QFile::encodeName(dir_.filePath(QStringLiteral("ngircd.pid"))) +
        "\n"
        "[Limits]\nMaxNickLength = 30\nMaxJoins = 0\nPingTimeout = 120\nPongTimeout = 60\n"
        "[Options]\nDNS = no\nIdent = no\nPAM = no\nMorePrivacy = no\n";
    if (tls_) {
        conf +=
            "[SSL]\nCertFile = " + QFile::encodeName(dir_.filePath(QStringLiteral("cert.pem"))) +
            "\nKeyFile = " + QFile::encodeName(dir_.filePath(QStringLiteral("key.pem"))) +
            "\nPorts = " + QByteArray::number(tlsPort_) + "\n";
    }
    const QString confPath = dir_.filePath(QStringLiteral("ngircd.conf"));
    if (!writeFile(confPath, conf)) {
        return false;
    }
    proc_ = std::make_unique<QProcess>();
    proc_->setProcessChannelMode(QProcess::MergedChannels);
    proc_->setProgram(QStringLiteral("/usr/sbin/ngircd"));
    proc_->setArguments({QStringLiteral("-n"), QStringLiteral("-f"), confPath});
    prepareForNobody(*proc_, dir_.path());
    proc_->start();
    const bool up = portAccepts(port_, 60000) && (!tls_ || portAccepts(tlsPort_, 60000));
    log_ += QString::fromUtf8(proc_->readAll());
    return up;
}

void NgircdServer::stop() {
    if (proc_) {
        log_ += QString::fromUtf8(proc_->readAll());
    }
    stopProcess(proc_);
}

bool NgircdServer::restart() {
    stop();
    return launch();
}

// ---- ZNC ---------------------------------------------------------------------

ZncBouncer::ZncBouncer() = default;
ZncBouncer::~ZncBouncer() {
    stop();
}

bool ZncBouncer::start(quint16 upstreamPort) {
    port_ = freeLoopbackPort();
    QDir(dir_.path()).mkpath(QStringLiteral("configs"));
    const QByteArray conf =
        "Version = 1.8.2\n"
        "<Listener l>\n\tPort = " +
        QByteArray::number(port_) +
        "\n\tIPv4 = true\n\tIPv6 = false\n\tSSL = false\n\tHost = 127.0.0.1\n</Listener>\n"
        "<User tester>\n"
        "\t<Pass password>\n\t\tMethod = plain\n\t\tHash = secret\n\t</Pass>\n"
        "\tAdmin = true\n\tNick = tester\n\tAltNick = tester_\n\tIdent = tester\n"
        "\tRealName = Tester\n\tMaxNetworks = 1\n"
        "\t<Network test>\n\t\tServer = 127.0.0.1 " +
        QByteArray::number(upstreamPort) +
        "\n\t\t<Chan #znc>\n\t\t</Chan>\n\t</Network>\n"
        "</User>\n";
    if (!writeFile(dir_.filePath(QStringLiteral("configs/znc.conf")), conf)) {
        return false;
    }
    proc_ = std::make_unique<QProcess>();
    proc_->setProcessChannelMode(QProcess::MergedChannels);
    proc_->setProgram(QStringLiteral("/usr/bin/znc"));
    proc_->setArguments({QStringLiteral("--foreground"), QStringLiteral("--datadir"), dir_.path()});
    prepareForNobody(*proc_, dir_.path());
    proc_->start();
    return portAccepts(port_, 60000);
}

void ZncBouncer::stop() {
    stopProcess(proc_);
}

QString ZncBouncer::log() const {
    return proc_ ? QString::fromUtf8(proc_->peek(1 << 16)) : QString();
}

// ---- raw client ----------------------------------------------------------------

RawClient::RawClient() : socket_(std::make_unique<QTcpSocket>()) {
    QObject::connect(socket_.get(), &QTcpSocket::readyRead, [this] { read(); });
}

RawClient::~RawClient() {
    socket_->abort();
}

bool RawClient::connectTo(quint16 port) {
    socket_->connectToHost(QStringLiteral("127.0.0.1"), port);
    return waitUntil([&] { return socket_->state() == QAbstractSocket::ConnectedState; }, 30000);
}

bool RawClient::isConnected() const {
    return socket_->state() == QAbstractSocket::ConnectedState;
}

bool RawClient::registerAs(const QByteArray& nick, const QByteArray& password,
                           const QByteArray& caps) {
    if (!caps.isEmpty()) {
        send("CAP LS 302");
    }
    if (!password.isEmpty()) {
        send("PASS :" + password);
    }
    send("NICK " + nick);
    send("USER " + nick + " 0 * :" + nick);
    if (!caps.isEmpty()) {
        send("CAP REQ :" + caps);
        send("CAP END");
    }
    return !waitFor([](const QByteArray& l) { return l.contains(" 001 "); }, 30000, true).isEmpty();
}

void RawClient::send(const QByteArray& line) {
    socket_->write(line + "\r\n");
}

void RawClient::read() {
    buffer_ += socket_->readAll();
    qsizetype nl;
    while ((nl = buffer_.indexOf('\n')) >= 0) {
        QByteArray line = buffer_.left(nl);
        buffer_.remove(0, nl + 1);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (line.startsWith("PING")) {
            send("PONG" + line.mid(4));
        }
        lines_.append(line);
    }
}

QByteArray RawClient::waitFor(const std::function<bool(const QByteArray&)>& test, int timeoutMs,
                              bool fromStart) {
    qsizetype i = fromStart ? 0 : seen_;
    QByteArray found;
    waitUntil(
        [&] {
            for (; i < lines_.size(); ++i) {
                if (test(lines_[i])) {
                    found = lines_[i];
                    seen_ = i + 1;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

QByteArray RawClient::waitForContaining(const QByteArray& text, int timeoutMs) {
    return waitFor([&](const QByteArray& l) { return l.contains(text); }, timeoutMs);
}

} // namespace lm2test
