// acstool: looks into MS Agent 2.0 character files (.acs) and exports frames
// as PNG pictures.
#include "agent/acs/Acs.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QTextStream>

#include <cstdio>

using namespace agent::model;

namespace {

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}
QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

const char kUsage[] =
    "usage: acstool COMMAND FILE [ARGS]\n"
    "\n"
    "  info FILE                          character info: version, size, palette, balloon,\n"
    "                                     voice, names, counts\n"
    "  states FILE                        states and the animations that play them\n"
    "  animations FILE                    animations with their frame counts\n"
    "  list FILE                          info, states and animations together\n"
    "  frame FILE ANIMATION INDEX OUT.png [--mouth N]\n"
    "                                     one frame as a PNG (N: mouth shape 0..6)\n"
    "  export FILE ANIMATION OUTDIR       every frame as OUTDIR/ANIMATION_NNN.png\n"
    "  strip FILE ANIMATION OUT.png [--columns N] [--scale S]\n"
    "                                     every frame side by side in one PNG\n"
    "\n"
    "Animation names are matched without regard to case. Exit status: 0 done,\n"
    "1 the file or the request failed, 2 wrong usage.\n";

int usage() {
    err() << kUsage;
    return 2;
}

QString transitionName(Transition t) {
    switch (t) {
    case Transition::ReturnAnimation:
        return QStringLiteral("return animation");
    case Transition::ExitBranches:
        return QStringLiteral("exit branches");
    case Transition::None:
        break;
    }
    return QStringLiteral("none");
}

void printInfo(const Character& ch) {
    out() << "format " << ch.formatMajor << "." << ch.formatMinor << "\n";
    out() << "guid " << ch.guid.toString() << "\n";
    out() << "size " << ch.width << " x " << ch.height << "\n";
    out() << "transparent index " << ch.transparentIndex << "\n";
    out() << "flags 0x" << QString::number(ch.flags, 16).rightJustified(8, QLatin1Char('0'))
          << "\n";
    out() << "animation set " << ch.animationSetMajor << "." << ch.animationSetMinor << "\n";
    out() << "palette " << ch.palette.size() << " colours\n";
    if (ch.balloon) {
        const BalloonStyle& b = *ch.balloon;
        out() << "balloon " << b.lines << " lines of " << b.charsPerLine << " characters, font \""
              << b.fontName << "\" height " << b.fontHeight << " weight " << b.fontWeight
              << (b.italic ? " italic" : "") << ", text " << b.foreground.name() << " on "
              << b.background.name() << ", border " << b.border.name() << "\n";
    } else {
        out() << "balloon none\n";
    }
    if (ch.voice) {
        out() << "voice engine " << ch.voice->ttsEngine.toString() << " speed " << ch.voice->speed
              << " pitch " << ch.voice->pitch << "\n";
    } else {
        out() << "voice none\n";
    }
    out() << "tray icon " << (ch.trayIconColor ? "yes" : "no") << "\n";
    for (const LocalizedInfo& info : ch.info) {
        out() << "name 0x"
              << QString::number(info.languageId, 16).rightJustified(4, QLatin1Char('0')) << " \""
              << info.name << "\": " << info.description << "\n";
    }
    int layers = 0, frames = 0;
    for (const Animation& a : ch.animations) {
        frames += a.frames.size();
        for (const Frame& f : a.frames) {
            layers += f.images.size();
        }
    }
    out() << "images " << ch.images.size() << ", sounds " << ch.sounds.size() << ", states "
          << ch.states.size() << ", animations " << ch.animations.size() << " (" << frames
          << " frames, " << layers << " image layers)\n";
}

void printStates(const Character& ch) {
    for (const State& s : ch.states) {
        out() << s.name << ": " << s.animations.join(QStringLiteral(", ")) << "\n";
    }
}

void printAnimations(const Character& ch) {
    for (const Animation& a : ch.animations) {
        int hundredths = 0;
        bool branches = false, mouths = false, sounds = false;
        for (const Frame& f : a.frames) {
            hundredths += f.duration;
            branches = branches || !f.branches.isEmpty();
            mouths = mouths || !f.mouths.isEmpty();
            sounds = sounds || f.soundIndex >= 0;
        }
        out() << a.name << "\t" << a.frames.size() << " frames\t" << hundredths * 10 << " ms\t"
              << transitionName(a.transition);
        if (!a.returnAnimation.isEmpty()) {
            out() << " -> " << a.returnAnimation;
        }
        if (branches) {
            out() << "\tbranches";
        }
        if (mouths) {
            out() << "\tmouths";
        }
        if (sounds) {
            out() << "\tsounds";
        }
        out() << "\n";
    }
}

const Animation* findAnimation(const Character& ch, const QString& name) {
    const Animation* a = ch.animation(name);
    if (!a) {
        err() << "acstool: no animation \"" << name << "\" in the character\n";
    }
    return a;
}

bool save(const QImage& img, const QString& path) {
    if (!img.save(path, "PNG")) {
        err() << "acstool: cannot write " << path << "\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && (args[0] == QLatin1String("-h") || args[0] == QLatin1String("--help"))) {
        out() << kUsage;
        return 0;
    }
    if (args.size() < 2) {
        return usage();
    }
    const QString command = args.takeFirst();
    const QString file = args.takeFirst();
    static const QStringList known = {QStringLiteral("info"),       QStringLiteral("states"),
                                      QStringLiteral("animations"), QStringLiteral("list"),
                                      QStringLiteral("frame"),      QStringLiteral("export"),
                                      QStringLiteral("strip")};
    if (!known.contains(command)) {
        return usage();
    }
    const bool listing = command == QLatin1String("info") || command == QLatin1String("states") ||
                         command == QLatin1String("animations") || command == QLatin1String("list");
    if (listing && !args.isEmpty()) {
        return usage(); // before reading, so that nothing is printed for a wrong command line
    }
    QString error;
    auto ch = agent::acs::ReadAcsFile(file, &error);
    if (!ch) {
        err() << "acstool: " << error << "\n";
        return 1;
    }
    if (command == QLatin1String("info") || command == QLatin1String("list")) {
        printInfo(*ch);
    }
    if (command == QLatin1String("list")) {
        out() << "\nstates:\n";
    }
    if (command == QLatin1String("states") || command == QLatin1String("list")) {
        printStates(*ch);
    }
    if (command == QLatin1String("list")) {
        out() << "\nanimations:\n";
    }
    if (command == QLatin1String("animations") || command == QLatin1String("list")) {
        printAnimations(*ch);
    }
    if (listing) {
        return 0;
    }

    if (command == QLatin1String("frame")) {
        if (args.size() != 3 && !(args.size() == 5 && args[3] == QLatin1String("--mouth"))) {
            return usage();
        }
        const Animation* a = findAnimation(*ch, args[0]);
        if (!a) {
            return 1;
        }
        bool ok = false;
        const int index = args[1].toInt(&ok);
        if (!ok || index < 0 || index >= a->frames.size()) {
            err() << "acstool: " << a->name << " has frames 0 .. " << a->frames.size() - 1 << "\n";
            return 1;
        }
        std::optional<MouthShape> mouth;
        if (args.size() == 5) {
            const int m = args[4].toInt(&ok);
            if (!ok || m < 0 || m > 6) {
                return usage();
            }
            mouth = MouthShape(m);
        }
        return save(agent::acs::RenderFrame(*ch, a->frames[index], mouth), args[2]) ? 0 : 1;
    }
    if (command == QLatin1String("export")) {
        if (args.size() != 2) {
            return usage();
        }
        const Animation* a = findAnimation(*ch, args[0]);
        if (!a) {
            return 1;
        }
        QDir dir(args[1]);
        if (!dir.mkpath(QStringLiteral("."))) {
            err() << "acstool: cannot create " << args[1] << "\n";
            return 1;
        }
        for (int i = 0; i < a->frames.size(); ++i) {
            const QString path = dir.filePath(
                QStringLiteral("%1_%2.png").arg(a->name).arg(i, 3, 10, QLatin1Char('0')));
            if (!save(agent::acs::RenderFrame(*ch, a->frames[i]), path)) {
                return 1;
            }
            out() << path << "\n";
        }
        return 0;
    }
    // strip
    if (args.size() < 2) {
        return usage();
    }
    const Animation* a = findAnimation(*ch, args[0]);
    if (!a) {
        return 1;
    }
    const QString path = args[1];
    int columns = 0;
    double scale = 1.0;
    for (int i = 2; i < args.size(); i += 2) {
        bool ok = i + 1 < args.size();
        if (ok && args[i] == QLatin1String("--columns")) {
            columns = args[i + 1].toInt(&ok);
            ok = ok && columns > 0;
        } else if (ok && args[i] == QLatin1String("--scale")) {
            scale = args[i + 1].toDouble(&ok);
            ok = ok && scale > 0 && scale <= 8;
        } else {
            ok = false;
        }
        if (!ok) {
            return usage();
        }
    }
    const int n = std::max<int>(1, a->frames.size());
    if (columns == 0) {
        columns = n;
    }
    const int rows = (n + columns - 1) / columns;
    const int w = qRound(ch->width * scale), h = qRound(ch->height * scale);
    const int gap = 4;
    QImage strip(std::min(columns, n) * (w + gap) - gap, rows * (h + gap) - gap,
                 QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    {
        QPainter p(&strip);
        p.setRenderHint(QPainter::SmoothPixmapTransform, scale < 1.0);
        for (int i = 0; i < a->frames.size(); ++i) {
            QImage frame = agent::acs::RenderFrame(*ch, a->frames[i]);
            p.drawImage(QRect((i % columns) * (w + gap), (i / columns) * (h + gap), w, h), frame);
        }
    }
    return save(strip, path) ? 0 : 1;
}
