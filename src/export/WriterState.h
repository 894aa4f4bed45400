#pragma once

#include <QString>
#include <QtGlobal>

// Process-wide state shared by the bookmark writer and the import.
//
// LastLinkLevel is both the import's running row id and the writer's level of the last node
// without children it handled: a write leaves the next import numbering from that level.
extern qint32 LastLinkLevel;
// One "a" per folder list the writer has opened and not yet closed.
extern QString IndentMarks;
// "DTH" after a folder heading, "DTA" after a node without children, empty before the first.
extern QString LastEmitted;
extern qint32 OpenLists;
