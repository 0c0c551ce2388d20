// What both picture windows are: their controls, the five hot-spot handlers and the evaluation.
#pragma once

#include "TForm.h"

#include <cstdint>

class TButton;
class TImage;
class TLabel;

// The base of the two window classes. Each of them adds its layout document, its module-level
// FoundCount and the handler of its second button.
class TPictureWindow : public TForm {
    Q_OBJECT
public:
    TImage* Image1 = nullptr; // the unchanged drawing
    TImage* Image2 = nullptr; // the changed copy
    TLabel* Label1 = nullptr; // Label1 ... Label7: the instruction lines
    TLabel* Label2 = nullptr;
    TLabel* Label3 = nullptr;
    TLabel* Label4 = nullptr;
    TLabel* Label5 = nullptr;
    TLabel* Label6 = nullptr;
    TLabel* Label7 = nullptr;
    TLabel* Label8 = nullptr; // Label8 ... Label12: the hot spots, one over each difference
    TLabel* Label9 = nullptr;
    TLabel* Label10 = nullptr;
    TLabel* Label11 = nullptr;
    TLabel* Label12 = nullptr;
    TButton* Button1 = nullptr; // "Hodnocení"
    TLabel* Label13 = nullptr; // the found caption and number, the not-found caption and number
    TLabel* Label14 = nullptr;
    TLabel* Label15 = nullptr;
    TLabel* Label16 = nullptr;
    TButton* Button2 = nullptr; // moves on or ends: the window class's own handler

public slots:
    // Marks the hot spot with "X" and counts it, unless it is marked already.
    void Label8Click(QObject* Sender);
    void Label9Click(QObject* Sender);
    void Label10Click(QObject* Sender);
    void Label11Click(QObject* Sender);
    void Label12Click(QObject* Sender);
    // The evaluation: the two captions and the found and not-found numbers, in this order.
    void Button1Click(QObject* Sender);

protected:
    // foundCount is the module-level count of the window class's unit. A new window has no
    // hot spot marked, so the count starts again at 0 with it.
    explicit TPictureWindow(std::int32_t& foundCount);

    // Builds the window from its layout document and finds its controls. Call it from the
    // constructor of the window class, whose handlers the document's click events name.
    // Throws LayoutError, or JpegError for a picture whose header cannot be read.
    void LoadPictureWindow(const QByteArray& layout, const QString& windowName);

private:
    void MarkFound(TLabel* hotSpot);

    std::int32_t& foundCount_;
};
