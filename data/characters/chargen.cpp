// lm2_chargen: builds our own character files from their animation
// descriptions (*.anim beside this file) and the drawings in Painting.cpp.
//
//   lm2_chargen DESCRIPTION.anim OUT.acs
//
// Each frame is drawn as two layers (the figure, and its effects on top),
// turned into palette indices over one palette made for the whole character,
// cropped to its opaque pixels, and shared with every frame that draws the
// same picture. Frames marked "mouths" get the seven speaking mouth shapes as
// overlays.
#include "Pose.h"

#include "agent/acs/Acs.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

using namespace agent::model;

namespace {

using BodyPainter = std::function<void(QPainter&, const chargen::Pose&, QRect*)>;
using FxPainter = std::function<void(QPainter&, const chargen::Pose&)>;

struct FrameSpec {
    chargen::Pose pose;
    quint16 duration = 10;
    qint16 exitFrame = -1;
    QList<Branch> branches;
    bool mouths = false;
    int line = 0;
};

struct AnimSpec {
    QString name;
    Transition transition = Transition::None;
    QString returnAnimation;
    QList<FrameSpec> frames;
};

struct Description {
    QString drawing;
    int width = 128, height = 128;
    QUuid guid;
    QList<LocalizedInfo> info;
    QList<AnimSpec> animations;
    QList<State> states;
    bool balloon = true;
};

[[noreturn]] void die(const QString& message) {
    fprintf(stderr, "lm2_chargen: %s\n", qPrintable(message));
    exit(1);
}

QStringList tokens(const QString& line) {
    QStringList out;
    static const QRegularExpression re(QStringLiteral(R"re("([^"]*)"|(\S+))re"));
    auto it = re.globalMatch(line);
    while (it.hasNext()) {
        auto m = it.next();
        out.append(m.capturedStart(1) >= 0 ? m.captured(1) : m.captured(2));
    }
    return out;
}

Description parse(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        die(QStringLiteral("cannot read %1").arg(path));
    }
    Description d;
    QHash<QString, chargen::Pose> poses;
    QTextStream in(&f);
    int lineNo = 0;
    auto fail = [&](const QString& why) {
        die(QStringLiteral("%1:%2: %3").arg(path).arg(lineNo).arg(why));
    };
    auto applyPose = [&](chargen::Pose& pose, const QStringList& t, int from, FrameSpec* frame) {
        for (int i = from; i < t.size(); ++i) {
            const QString& tok = t[i];
            if (tok.startsWith(QLatin1Char('@'))) {
                auto it = poses.find(tok.mid(1));
                if (it == poses.end()) {
                    fail(QStringLiteral("no pose %1").arg(tok));
                }
                pose = *it;
                continue;
            }
            if (frame && tok == QLatin1String("mouths")) {
                frame->mouths = true;
                continue;
            }
            const int eq = tok.indexOf(QLatin1Char('='));
            if (eq <= 0) {
                fail(QStringLiteral("expected key=value, got %1").arg(tok));
            }
            const QString key = tok.left(eq), value = tok.mid(eq + 1);
            if (frame && key == QLatin1String("exit")) {
                frame->exitFrame = qint16(value.toInt());
            } else if (frame && key == QLatin1String("branch")) {
                const QStringList parts = value.split(QLatin1Char(':'));
                if (parts.size() != 2) {
                    fail(QStringLiteral("branch=FRAME:PERCENT expected"));
                }
                frame->branches.append({quint16(parts[0].toUInt()), quint16(parts[1].toUInt())});
            } else if (!pose.set(key, value)) {
                fail(QStringLiteral("bad setting %1").arg(tok));
            }
        }
    };
    while (!in.atEnd()) {
        QString line = in.readLine();
        ++lineNo;
        const int hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0) {
            line.truncate(hash);
        }
        const QStringList t = tokens(line);
        if (t.isEmpty()) {
            continue;
        }
        const QString& kw = t[0];
        if (kw == QLatin1String("drawing") && t.size() == 2) {
            d.drawing = t[1];
        } else if (kw == QLatin1String("size") && t.size() == 3) {
            d.width = t[1].toInt();
            d.height = t[2].toInt();
        } else if (kw == QLatin1String("guid") && t.size() == 2) {
            d.guid = QUuid(t[1]);
        } else if (kw == QLatin1String("balloon") && t.size() == 2) {
            d.balloon = t[1] == QLatin1String("on");
        } else if (kw == QLatin1String("name") && t.size() == 4) {
            d.info.append({quint16(t[1].toUInt(nullptr, 0)), t[2], t[3], {}});
        } else if (kw == QLatin1String("pose") && t.size() >= 2) {
            chargen::Pose pose;
            applyPose(pose, t, 2, nullptr);
            poses.insert(t[1], pose);
        } else if (kw == QLatin1String("animation") && t.size() >= 2) {
            AnimSpec a;
            a.name = t[1];
            for (int i = 2; i < t.size(); ++i) {
                if (t[i].startsWith(QLatin1String("return="))) {
                    a.transition = Transition::ReturnAnimation;
                    a.returnAnimation = t[i].mid(7);
                } else if (t[i] == QLatin1String("exitbranches")) {
                    a.transition = Transition::ExitBranches;
                } else {
                    fail(QStringLiteral("bad animation option %1").arg(t[i]));
                }
            }
            d.animations.append(a);
        } else if (kw == QLatin1String("frame") && t.size() >= 2) {
            if (d.animations.isEmpty()) {
                fail(QStringLiteral("frame outside an animation"));
            }
            FrameSpec fs;
            fs.line = lineNo;
            fs.duration = quint16(t[1].toUInt());
            applyPose(fs.pose, t, 2, &fs);
            d.animations.back().frames.append(fs);
        } else if (kw == QLatin1String("state") && t.size() >= 3) {
            d.states.append({t[1], t.mid(2)});
        } else {
            fail(QStringLiteral("cannot read this line"));
        }
    }
    for (const AnimSpec& a : d.animations) {
        for (const FrameSpec& fs : a.frames) {
            for (const Branch& b : fs.branches) {
                if (b.frameIndex >= a.frames.size()) {
                    lineNo = fs.line;
                    fail(QStringLiteral("branch to frame %1 of %2")
                             .arg(b.frameIndex)
                             .arg(a.frames.size()));
                }
            }
        }
    }
    return d;
}

// Palette made for all the pictures of a character: median cut over the
// colours of every opaque pixel, index 0 kept for transparency.
class Quantizer {
public:
    void add(const QImage& img) {
        for (int y = 0; y < img.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                if (opaque(row[x])) {
                    ++histogram_[row[x] | 0xFF000000u];
                }
            }
        }
    }

    static bool opaque(QRgb c) { return qAlpha(c) >= 110; }

    void build(int colors) {
        struct Box {
            QList<std::pair<QRgb, quint64>> items;
        };
        QList<Box> boxes(1);
        for (auto it = histogram_.cbegin(); it != histogram_.cend(); ++it) {
            boxes[0].items.append({it.key(), it.value()});
        }
        // The hash's order changes from run to run; sort so that the same
        // drawings always give the same file.
        std::sort(boxes[0].items.begin(), boxes[0].items.end());
        auto channel = [](QRgb c, int ch) {
            return ch == 0 ? qRed(c) : ch == 1 ? qGreen(c) : qBlue(c);
        };
        while (boxes.size() < colors) {
            // split the box with the widest channel range
            int best = -1, bestRange = 0, bestCh = 0;
            for (int i = 0; i < boxes.size(); ++i) {
                if (boxes[i].items.size() < 2) {
                    continue;
                }
                for (int ch = 0; ch < 3; ++ch) {
                    int lo = 255, hi = 0;
                    for (const auto& [c, n] : boxes[i].items) {
                        lo = std::min(lo, channel(c, ch));
                        hi = std::max(hi, channel(c, ch));
                    }
                    if (hi - lo > bestRange) {
                        best = i, bestRange = hi - lo, bestCh = ch;
                    }
                }
            }
            if (best < 0) {
                break;
            }
            auto& items = boxes[best].items;
            std::sort(items.begin(), items.end(), [&](const auto& a, const auto& b) {
                const int ca = channel(a.first, bestCh), cb = channel(b.first, bestCh);
                return ca != cb ? ca < cb : a.first < b.first;
            });
            quint64 total = 0, half = 0;
            for (const auto& it : items) {
                total += it.second;
            }
            qsizetype cut = 1;
            for (qsizetype i = 0; i < items.size() - 1; ++i) {
                half += items[i].second;
                cut = i + 1;
                if (half * 2 >= total) {
                    break;
                }
            }
            Box upper;
            upper.items = items.mid(cut);
            items.resize(cut);
            boxes.append(upper);
        }
        palette_ = {qRgb(255, 0, 255)}; // the transparent index
        for (const Box& b : boxes) {
            // a box's colour: its most frequent colour, so flat fills stay exact
            auto top =
                std::max_element(b.items.begin(), b.items.end(),
                                 [](const auto& x, const auto& y) { return x.second < y.second; });
            palette_.append(top->first | 0xFF000000u);
        }
    }

    const QList<QRgb>& palette() const { return palette_; }

    quint8 index(QRgb c) {
        if (!opaque(c)) {
            return 0;
        }
        c |= 0xFF000000u;
        auto it = cache_.find(c);
        if (it != cache_.end()) {
            return *it;
        }
        int best = 1;
        qint64 bestD = std::numeric_limits<qint64>::max();
        for (int i = 1; i < palette_.size(); ++i) {
            qint64 dr = qRed(c) - qRed(palette_[i]), dg = qGreen(c) - qGreen(palette_[i]),
                   db = qBlue(c) - qBlue(palette_[i]);
            qint64 d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
            if (d < bestD) {
                bestD = d, best = i;
            }
        }
        cache_.insert(c, quint8(best));
        return quint8(best);
    }

private:
    QHash<QRgb, quint64> histogram_;
    QList<QRgb> palette_;
    QHash<QRgb, quint8> cache_;
};

struct Canvas {
    QImage img;
    QRect mouth;
};

class Builder {
public:
    Builder(const Description& d, BodyPainter body, FxPainter fx)
        : d_(d), body_(std::move(body)), fx_(std::move(fx)) {}

    Character build() {
        // Draw everything first, to make the palette from it.
        struct Drawn {
            QImage body, fx;
            QList<std::pair<QImage, QRect>> mouths; // per shape: crop and place
        };
        QList<QList<Drawn>> drawn;
        Quantizer q;
        static const char* shapes[7] = {"flat", "m1", "m2", "m3", "m4", "medium", "narrow"};
        for (const AnimSpec& a : d_.animations) {
            QList<Drawn> frames;
            for (const FrameSpec& fs : a.frames) {
                Drawn dr;
                QRect mouthBox;
                dr.body = draw([&](QPainter& p) { body_(p, fs.pose, &mouthBox); });
                dr.fx = draw([&](QPainter& p) { fx_(p, fs.pose); });
                q.add(dr.body);
                q.add(dr.fx);
                if (fs.mouths) {
                    for (const char* shape : shapes) {
                        chargen::Pose talking = fs.pose;
                        talking.mouth = QString::fromLatin1(shape);
                        QImage full = draw([&](QPainter& p) { body_(p, talking, nullptr); });
                        QRect box = mouthBox.intersected(full.rect());
                        dr.mouths.append({full.copy(box), box});
                        q.add(full.copy(box));
                    }
                }
                frames.append(dr);
            }
            drawn.append(frames);
        }
        q.build(255);

        Character ch;
        ch.guid = d_.guid;
        ch.width = quint16(d_.width);
        ch.height = quint16(d_.height);
        ch.transparentIndex = 0;
        ch.palette = q.palette();
        ch.info = d_.info;
        ch.states = d_.states;
        ch.flags = StandardAnimationSet;
        if (d_.balloon) {
            ch.flags |= BalloonEnabled | BalloonSizeToText | BalloonAutoHide | BalloonAutoPace;
            BalloonStyle b;
            b.lines = 2;
            b.charsPerLine = 28;
            b.fontName = QStringLiteral("Noto Sans CJK JP");
            b.fontHeight = -13;
            ch.balloon = b;
        }
        for (int ai = 0; ai < d_.animations.size(); ++ai) {
            const AnimSpec& a = d_.animations[ai];
            Animation anim;
            anim.name = a.name;
            anim.transition = a.transition;
            anim.returnAnimation = a.returnAnimation;
            for (int fi = 0; fi < a.frames.size(); ++fi) {
                const FrameSpec& fs = a.frames[fi];
                const Drawn& dr = drawn[ai][fi];
                Frame f;
                f.duration = fs.duration;
                f.exitFrame = fs.exitFrame;
                f.branches = fs.branches;
                for (const QImage* layer : {&dr.fx, &dr.body}) {
                    QPoint at;
                    Image img = crop(*layer, q, &at);
                    if (img.width > 0) {
                        f.images.append({intern(ch, img), qint16(at.x()), qint16(at.y())});
                    }
                }
                for (int s = 0; s < dr.mouths.size(); ++s) {
                    const auto& [pic, box] = dr.mouths[s];
                    Image img = convert(pic, q);
                    MouthOverlay m;
                    m.shape = MouthShape(s);
                    m.imageIndex = intern(ch, img);
                    m.x = qint16(box.x());
                    m.y = qint16(box.y());
                    m.width = quint16(box.width());
                    m.height = quint16(box.height());
                    f.mouths.append(m);
                }
                anim.frames.append(f);
            }
            ch.animations.append(anim);
        }
        for (Image& img : ch.images) {
            img.region = agent::acs::ComputeRegion(img, 0);
        }
        return ch;
    }

private:
    QImage draw(const std::function<void(QPainter&)>& paint) const {
        QImage img(d_.width, d_.height, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        paint(p);
        p.end();
        return img;
    }

    static Image convert(const QImage& img, Quantizer& q) {
        Image out;
        out.width = quint16(img.width());
        out.height = quint16(img.height());
        out.pixels.resize(img.width() * img.height());
        for (int y = 0; y < img.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                out.pixels[y * img.width() + x] = char(q.index(row[x]));
            }
        }
        return out;
    }

    static Image crop(const QImage& img, Quantizer& q, QPoint* at) {
        Image full = convert(img, q);
        int x0 = full.width, y0 = full.height, x1 = -1, y1 = -1;
        for (int y = 0; y < full.height; ++y) {
            for (int x = 0; x < full.width; ++x) {
                if (full.pixels[y * full.width + x] != 0) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
            }
        }
        if (x1 < 0) {
            return {};
        }
        *at = QPoint(x0, y0);
        return convert(img.copy(x0, y0, x1 - x0 + 1, y1 - y0 + 1), q);
    }

    quint32 intern(Character& ch, const Image& img) {
        const QByteArray key =
            QByteArray::number(img.width) + 'x' + QByteArray::number(img.height) + ':' + img.pixels;
        auto it = seen_.find(key);
        if (it != seen_.end()) {
            return *it;
        }
        ch.images.append(img);
        seen_.insert(key, quint32(ch.images.size() - 1));
        return quint32(ch.images.size() - 1);
    }

    const Description& d_;
    BodyPainter body_;
    FxPainter fx_;
    QHash<QByteArray, quint32> seen_;
};

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        fprintf(stderr, "usage: lm2_chargen DESCRIPTION.anim OUT.acs\n");
        return 2;
    }
    const Description d = parse(args[1]);
    BodyPainter body;
    FxPainter fx;
    if (d.drawing == QLatin1String("tamble")) {
        body = chargen::DrawTambleBody;
        fx = chargen::DrawTambleFx;
    } else if (d.drawing == QLatin1String("rudi")) {
        body = chargen::DrawRudiBody;
        fx = chargen::DrawRudiFx;
    } else {
        die(QStringLiteral("%1: unknown drawing \"%2\"").arg(args[1], d.drawing));
    }
    const Character ch = Builder(d, body, fx).build();
    QString error;
    const QByteArray bytes = agent::acs::WriteAcs(ch, &error);
    if (bytes.isEmpty()) {
        die(QStringLiteral("%1: %2").arg(args[1], error));
    }
    // Check what was written by reading it back.
    if (!agent::acs::ReadAcs(bytes, &error)) {
        die(QStringLiteral("%1 does not read back: %2").arg(args[2], error));
    }
    QFile out(args[2] + QStringLiteral(".tmp"));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush()) {
        die(QStringLiteral("cannot write %1").arg(args[2]));
    }
    out.close();
    QFile::remove(args[2]);
    if (!out.rename(args[2])) {
        die(QStringLiteral("cannot write %1").arg(args[2]));
    }
    return 0;
}
