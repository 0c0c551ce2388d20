// The windows on a screen lower than their layout: cut to the work area, they scroll down, and the evaluation brings
// up no scroll bar across.
#include "WindowProbes.h"
#include "support/GameFixture.h"
#include "support/TestMain.h"

#include <QScreen>
#include <QScrollBar>

using namespace Probes;

class SmallScreenTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void evaluationKeepsTheWidth_data();
    void evaluationKeepsTheWidth();
};

void SmallScreenTest::initTestCase()
{
    // The test's screen (screens/laptop.json): a laptop's 1366 x 768, no frame reported.
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1366, 768));
}

void SmallScreenTest::evaluationKeepsTheWidth_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("found"); // hot spots clicked before the evaluation
    QTest::newRow("Obrázek č. 1, nothing found") << "Form2" << QStringList {};
    QTest::newRow("Obrázek č. 1, two found") << "Form2" << QStringList { "Label8", "Label11" };
    QTest::newRow("Obrázek č. 2, nothing found") << "Form1" << QStringList {};
    QTest::newRow("Obrázek č. 2, all found") << "Form1" << HotSpotNames;
}

void SmallScreenTest::evaluationKeepsTheWidth()
{
    QFETCH(QString, window);
    QFETCH(QStringList, found);
    const GameFixture fixture;
    TForm* form = GameFixture::Window(window);
    QVERIFY(GameFixture::ShowAndActivate(form));
    QCoreApplication::processEvents();
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(form->frameGeometry()));
    // Cut short of the lower drawing's end, the window scrolls down, and nothing else.
    QVERIFY(form->height() < GameFixture::Control(form, "Image2")->geometry().bottom() + 1);
    QVERIFY(form->verticalScrollBar()->isVisible());
    QVERIFY(!form->horizontalScrollBar()->isVisible());

    for (const QString& spot : found)
        GameFixture::Click(form, GameFixture::Control(form, spot)->geometry().center());
    // Enter presses "Hodnocení", which has the focus, wherever the content is scrolled.
    GameFixture::Key(form, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(Captions(form, EvaluationNames),
        (QStringList { "Nalezené rozdíly:", QString::number(found.size()),
            "Nenalezené rozdíly:", QString::number(HotSpotNames.size() - found.size()) }));
    // The evaluation's labels fit beside the vertical bar: the content does not jump sideways.
    int rightmost = 0;
    for (const QString& name : EvaluationNames)
        rightmost = std::max(rightmost, LabelOf(form, name)->geometry().right() + 1);
    QVERIFY2(rightmost <= form->viewport()->width(),
        qPrintable(
            QStringLiteral("labels reach %1, the view is %2 wide").arg(rightmost).arg(form->viewport()->width())));
    QVERIFY(!form->horizontalScrollBar()->isVisible());
    QVERIFY(form->verticalScrollBar()->isVisible());
    QCOMPARE(form->horizontalScrollBar()->value(), 0);
}

ROZDILY_TEST_MAIN(SmallScreenTest)
#include "tst_smallscreen.moc"
