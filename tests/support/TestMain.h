// A QtTest main that runs the test object under the game's own application object.
#pragma once

#include "GameIdentity.h"
#include "TApplication.h"

#include <QTest>

// QTEST_MAIN would make a plain QApplication; the game's windows need a TApplication.
#define ROZDILY_TEST_MAIN(TestObject)                                                                                  \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        TApplication application(argc, argv, GameIdentity());                                                          \
        application.Initialize();                                                                                      \
        TestObject test;                                                                                               \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
