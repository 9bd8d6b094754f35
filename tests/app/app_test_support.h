// Helpers for the root screen tests: the ui tests' offscreen QApplication and the table tests'
// stacked decks.
#pragma once

#include "../poker/table_test_support.h"
#include "../ui/qt_app.h"
#include "poker/cards.h"
#include "ui/style.h"
