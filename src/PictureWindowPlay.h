// The play that both picture windows share: marking a found difference and the evaluation.
#pragma once

#include <cstdint>

class TLabel;

// The number of differences in each picture pair, and of hot spots in each window.
constexpr std::int32_t DifferenceCount = 5;

// Marks a hot spot with "X" and counts it in foundCount, unless it is marked already.
void MarkFound(TLabel* hotSpot, std::int32_t& foundCount);

// Writes the two captions and the found and not-found numbers, in this order.
void ShowEvaluation(
    TLabel* foundCaption, TLabel* found, TLabel* notFoundCaption, TLabel* notFound, std::int32_t foundCount);
