// The first picture window, "Obrázek č. 1": its layout, its second button and its count of differences found.
// In the layout format's words (docs/architecture.md): module Unit2, class TForm2, instance Form2, pictures form2-*.
#pragma once

#include "PictureWindow.h"

#include <cstdint>

namespace Unit2 {

class TForm2 : public TPictureWindow {
    Q_OBJECT
public:
    explicit TForm2(const QByteArray& layout = DefaultLayout());
    static QByteArray DefaultLayout();

public slots:
    void Button2Click(QObject* Sender);
};

extern TForm2* Form2;
// The differences found in this window so far; always the number of marked hot spots.
extern std::int32_t FoundCount;

} // namespace Unit2
