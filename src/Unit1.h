// The second picture window, "Obrázek č. 2": its layout, its second button and its count of differences found.
// In the layout format's words (docs/architecture.md): module Unit1, class TForm1, instance Form1, pictures form1-*.
#pragma once

#include "PictureWindow.h"

#include <cstdint>

namespace Unit1 {

class TForm1 : public TPictureWindow {
    Q_OBJECT
public:
    explicit TForm1(const QByteArray& layout = DefaultLayout());
    static QByteArray DefaultLayout();

public slots:
    void Button2Click(QObject* Sender);
};

extern TForm1* Form1;
// The differences found in this window so far; always the number of marked hot spots.
extern std::int32_t FoundCount;

} // namespace Unit1
