#include "ServerFeatures.h"

#include <QList>

namespace rinkle::host {

ServerFeatures::ServerFeatures()
    : prefixModes_("ov"), prefixSymbols_("@+"), chanTypes_("#&"), statusMsg_(), chanModesA_("beI"),
      chanModesB_("k"), chanModesC_("l"), chanModesD_("imnpst") {
    setCaseMapping(CaseMapping::Rfc1459);
    updateMarks();
}

void ServerFeatures::updateMarks() {
    chanType_.fill(false);
    for (char c : std::as_const(chanTypes_)) {
        chanType_[uchar(c)] = true;
    }
    statusMark_.fill(false);
    const QByteArray& marks = statusMsg_.isEmpty() ? prefixSymbols_ : statusMsg_;
    for (char c : marks) {
        statusMark_[uchar(c)] = true;
    }
}

void ServerFeatures::setCaseMapping(CaseMapping m) {
    caseMapping_ = m;
    for (int i = 0; i < 256; ++i) {
        foldTable_[i] = char(i);
    }
    for (int c = 'A'; c <= 'Z'; ++c) {
        foldTable_[c] = char(c - 'A' + 'a');
    }
    if (m != CaseMapping::Ascii) {
        foldTable_[uchar('[')] = '{';
        foldTable_[uchar(']')] = '}';
        foldTable_[uchar('\\')] = '|';
        if (m == CaseMapping::Rfc1459) {
            foldTable_[uchar('~')] = '^';
        }
    }
}

bool ServerFeatures::apply(QByteArrayView token) {
    const bool changed = applyToken(token);
    updateMarks();
    return changed;
}

bool ServerFeatures::applyToken(QByteArrayView token) {
    const bool negate = token.startsWith('-');
    if (negate) {
        token = token.sliced(1);
    }
    const qsizetype eq = token.indexOf('=');
    const QByteArrayView key = eq < 0 ? token : token.first(eq);
    const QByteArrayView value = eq < 0 ? QByteArrayView() : token.sliced(eq + 1);

    if (key == "PREFIX") {
        QByteArray modes, symbols;
        bool wellFormed = false;
        if (!negate && value.startsWith('(')) {
            const qsizetype close = value.indexOf(')');
            if (close > 0) {
                wellFormed = true;
                modes = value.sliced(1, close - 1).toByteArray();
                symbols = value.sliced(close + 1).toByteArray();
            }
        }
        if (!wellFormed || modes.size() != symbols.size()) {
            modes = "ov";
            symbols = "@+";
        }
        if (modes.contains(' ') || symbols.contains(' ')) {
            return false;
        }
        const bool changed = modes != prefixModes_ || symbols != prefixSymbols_;
        prefixModes_ = modes;
        prefixSymbols_ = symbols;
        return changed;
    }
    if (key == "CHANTYPES") {
        chanTypes_ = negate ? QByteArray("#&") : value.toByteArray();
        return false;
    }
    if (key == "STATUSMSG") {
        statusMsg_ = negate ? QByteArray() : value.toByteArray();
        return false;
    }
    if (key == "CHANMODES") {
        QList<QByteArray> kinds = value.toByteArray().split(',');
        while (kinds.size() < 4) {
            kinds.append(QByteArray());
        }
        if (negate) {
            kinds = {"beI", "k", "l", "imnpst"};
        }
        chanModesA_ = kinds[0];
        chanModesB_ = kinds[1];
        chanModesC_ = kinds[2];
        chanModesD_ = kinds[3];
        return false;
    }
    if (key == "NICKLEN") {
        bool ok = false;
        const int n = value.toByteArray().toInt(&ok);
        nickLen_ = ok && n > 0 && n < 1000 ? n : 0;
        return false;
    }
    if (key == "CASEMAPPING") {
        CaseMapping m = CaseMapping::Rfc1459;
        if (!negate && value == "ascii") {
            m = CaseMapping::Ascii;
        } else if (!negate && value == "strict-rfc1459") {
            m = CaseMapping::StrictRfc1459;
        }
        const bool changed = m != caseMapping_;
        setCaseMapping(m);
        return changed;
    }
    return false;
}

QByteArray ServerFeatures::fold(QByteArrayView name) const {
    QByteArray out(name.size(), Qt::Uninitialized);
    char* d = out.data();
    for (qsizetype i = 0; i < name.size(); ++i) {
        d[i] = foldTable_[uchar(name[i])];
    }
    return out;
}

FoldedName::FoldedName(const ServerFeatures& features, QByteArrayView name) {
    if (name.size() > qsizetype(inline_.size())) {
        long_ = features.fold(name);
        view_ = long_;
        return;
    }
    for (qsizetype i = 0; i < name.size(); ++i) {
        inline_[i] = features.fold(name[i]);
    }
    view_ = QByteArrayView(inline_.data(), name.size());
}

bool ServerFeatures::sameName(QByteArrayView a, QByteArrayView b) const {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (foldTable_[uchar(a[i])] != foldTable_[uchar(b[i])]) {
            return false;
        }
    }
    return true;
}

bool ServerFeatures::isChannel(QByteArrayView target) const {
    return !target.isEmpty() && chanType_[uchar(target[0])];
}

QByteArrayView ServerFeatures::stripStatusPrefix(QByteArrayView target) const {
    qsizetype i = 0;
    while (i < target.size() && statusMark_[uchar(target[i])]) {
        ++i;
    }
    if (i > 0 && isChannel(target.sliced(i))) {
        return target.sliced(i);
    }
    return target;
}

char ServerFeatures::modeForSymbol(char symbol) const {
    const qsizetype i = prefixSymbols_.indexOf(symbol);
    return i < 0 ? 0 : prefixModes_[i];
}

int ServerFeatures::rankOf(char mode) const {
    return int(prefixModes_.indexOf(mode));
}

bool ServerFeatures::modeTakesArgument(char mode, bool adding) const {
    if (prefixModes_.contains(mode) || chanModesA_.contains(mode) || chanModesB_.contains(mode)) {
        return true;
    }
    if (chanModesC_.contains(mode)) {
        return adding;
    }
    return false;
}

} // namespace rinkle::host
