/*
 * Defines the shared writer and import state, initially zero or empty.
 */
#include "WriterState.h"

qint32 LastLinkLevel = 0;
QString IndentMarks;
QString LastEmitted;
qint32 OpenLists = 0;
