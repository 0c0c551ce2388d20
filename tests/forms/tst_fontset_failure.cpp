// Checks that the program starts with Qt's own font handling, and says so once, when its own font set cannot be made.
#include "support/GameFixture.h"

#include "TApplication.h"
#include "TLabel.h"
#include "Unit2.h"
#include "linux/FontconfigCalls.h"

#include <QFontDatabase>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// How the set-up fails in this process: it can be done only once per process.
enum class Refusal { Create, MakeCurrent, NoFace };
Refusal refusal = Refusal::Create;

const QStringList EmbeddedFaces = { QStringLiteral(":/fonts/tahoma.ttf"), QStringLiteral(":/fonts/tahomabd.ttf") };

// Everything written to standard error while it lives.
class CapturedStandardError {
public:
    CapturedStandardError()
    {
        file_.open();
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(file_.handle(), STDERR_FILENO);
    }
    QString Text()
    {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        file_.seek(0);
        return QString::fromLocal8Bit(file_.readAll());
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
};

} // namespace

class FontSetFailureTest : public QObject {
    Q_OBJECT
private slots:
    void startsWithQtsFallback();
};

void FontSetFailureTest::startsWithQtsFallback()
{
    CapturedStandardError captured;
    FontconfigCalls calls = FontconfigCalls::Real();
    QString expected = QStringLiteral("fontconfig could not make the program's own font set");
    QStringList faces = EmbeddedFaces;
    if (refusal == Refusal::Create)
        calls.createConfig = [] { return nullptr; };
    else if (refusal == Refusal::MakeCurrent)
        calls.makeCurrent = [](_FcConfig*) { return false; };
    else {
        faces = { QStringLiteral(":/fonts/no-such-face.ttf") };
        expected = QStringLiteral("none of the program's own fonts could be registered");
    }
    QVERIFY(!PrivateFontSet::Install(faces, calls));
    // The start-up's own registration comes after and changes nothing.
    Application->Initialize();
    bool shown = false;
    QImage grab;
    {
        GameFixture fixture;
        shown = GameFixture::ShowAndActivate(Unit2::Form2);
        grab = Unit2::Form2->Client()->grab(Unit2::Form2->Label1->geometry()).toImage();
    }
    const QString error = captured.Text();
    QVERIFY(shown);
    QCOMPARE(error.count(expected), 1);
    QCOMPARE(error.count(u'\n'), 1);
    QVERIFY2(error.startsWith(QStringLiteral("tst_fontset_failure: ") + expected), qPrintable(error));

    // Qt's own fallback: the system's fonts are listed beside the embedded faces, if these could
    // be registered at all, and the label still shows its text in some face.
    const QStringList families = QFontDatabase::families();
    QVERIFY2(families.contains(QStringLiteral("DejaVu Sans")), qPrintable(families.join(u',')));
    if (refusal != Refusal::NoFace)
        QVERIFY(families.contains(QStringLiteral("Tahoma")));
    const QRgb background = grab.pixel(grab.width() - 1, 0);
    int inked = 0;
    for (int y = 0; y < grab.height(); ++y)
        for (int x = 0; x < grab.width(); ++x)
            inked += grab.pixel(x, y) != background;
    QVERIFY2(inked > 50, qPrintable(QString::number(inked)));
}

// Usage: tst_fontset_failure create|current|faces [QtTest options]
int main(int argc, char** argv)
{
    if (argc < 2
        || (std::strcmp(argv[1], "create") && std::strcmp(argv[1], "current") && std::strcmp(argv[1], "faces"))) {
        std::fprintf(stderr, "usage: %s create|current|faces [QtTest options]\n", argv[0]);
        return 2;
    }
    refusal = !std::strcmp(argv[1], "create") ? Refusal::Create
        : !std::strcmp(argv[1], "current")    ? Refusal::MakeCurrent
                                              : Refusal::NoFace;
    argv[1] = argv[0];
    --argc;
    ++argv;
    TApplication application(argc, argv);
    FontSetFailureTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_fontset_failure.moc"
