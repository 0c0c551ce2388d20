// The rules and texts that both picture windows share.
#pragma once

#include <QString>
#include <cstdint>

// The number of differences in each picture pair, and of hot spots in each window.
constexpr std::int32_t DifferenceCount = 5;

// A found difference's hot spot shows this mark; an unfound one shows nothing.
inline const QString HotSpotMark = QStringLiteral("X");
inline const QString FoundCaption = QStringLiteral("Nalezené rozdíly:");
inline const QString NotFoundCaption = QStringLiteral("Nenalezené rozdíly:");
