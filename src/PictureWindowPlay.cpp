// The play that both picture windows share: marking a found difference and the evaluation.
#include "PictureWindowPlay.h"

#include "TLabel.h"

namespace {

// A hot spot's text is its state: empty is not yet found, the mark is found.
const QString HotSpotMark = QStringLiteral("X");

} // namespace

void MarkFound(TLabel* hotSpot, std::int32_t& foundCount)
{
    if (hotSpot->Caption() == HotSpotMark)
        return;
    hotSpot->SetCaption(HotSpotMark);
    ++foundCount;
}

void ShowEvaluation(
    TLabel* foundCaption, TLabel* found, TLabel* notFoundCaption, TLabel* notFound, std::int32_t foundCount)
{
    foundCaption->SetCaption(QStringLiteral("Nalezené rozdíly:"));
    found->SetCaption(QString::number(foundCount));
    notFoundCaption->SetCaption(QStringLiteral("Nenalezené rozdíly:"));
    notFound->SetCaption(QString::number(DifferenceCount - foundCount));
}
