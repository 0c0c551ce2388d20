// The first picture window, "Obrázek č. 1": its controls, its handlers and its count of differences found.
#pragma once

#include "TForm.h"

#include <cstdint>

class TButton;
class TImage;
class TLabel;

namespace Unit2 {

class TForm2 : public TForm {
    Q_OBJECT
public:
    explicit TForm2(const QByteArray& layout = DefaultLayout());
    static QByteArray DefaultLayout();

    TImage* Image1 = nullptr;
    TImage* Image2 = nullptr;
    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TLabel* Label3 = nullptr;
    TLabel* Label4 = nullptr;
    TLabel* Label5 = nullptr;
    TLabel* Label6 = nullptr;
    TLabel* Label7 = nullptr;
    TLabel* Label8 = nullptr;
    TLabel* Label9 = nullptr;
    TLabel* Label10 = nullptr;
    TLabel* Label11 = nullptr;
    TLabel* Label12 = nullptr;
    TButton* Button1 = nullptr;
    TLabel* Label13 = nullptr;
    TLabel* Label14 = nullptr;
    TLabel* Label15 = nullptr;
    TLabel* Label16 = nullptr;
    TButton* Button2 = nullptr;

public slots:
    void Label8Click(QObject* Sender);
    void Label9Click(QObject* Sender);
    void Label10Click(QObject* Sender);
    void Label11Click(QObject* Sender);
    void Label12Click(QObject* Sender);
    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);
};

extern TForm2* Form2;
// The differences found in this window so far; always the number of marked hot spots.
extern std::int32_t FoundCount;

} // namespace Unit2
